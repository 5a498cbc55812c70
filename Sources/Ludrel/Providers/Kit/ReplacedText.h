#pragma once
// A text file an agent keeps sessions in (a JSON-lines log, a JSON document, a Markdown history)
// whose bytes were replaced in place by bytes that are not text: random bytes of the same size, or
// the run of zeros a crash or a sparse extension leaves. Read as it now is, such a file is a log
// without sessions, as a log cut short is a shorter log, and the sessions it held would vanish
// without a word. It is taken as unreadable instead: the sessions of its last read stay as they
// were (old change stamp, so every scan looks again), and one sentence names it:
// "Could not read <path> (its bytes are not text); its sessions are kept as they were."
//
// Only a file whose previous read gave sessions is judged so; a first read of such bytes yields
// nothing, as any file without a session does. A file that is still text (empty, cut short,
// rewritten) is read as it is.

#include <cstdint>
#include <string>
#include <string_view>

#include "Ludrel/Index/FileScanner.h"

namespace ludrel::ReplacedText {

// How much of a file's start is looked at.
inline constexpr int64_t kSampleBytes = 64 * 1024;

// Whether the bytes read as text: at most an eighth of them NUL or outside any UTF-8 sequence. A
// stray NUL or a few Latin-1 bytes in a history are text; zeros and random bytes are not. A
// sequence cut by the end of the bytes counts as text. No bytes are text.
bool isText(std::string_view bytes);

// Whether the regular file at `path` starts with bytes that are not text. False when it cannot be
// opened or read (its reader says why) and when it is empty.
bool replaced(const std::string& path);

// The failure that keeps `previous` as it was, with the sentence naming `path`, when `previous`
// held sessions and the file's bytes are not text; none otherwise (the file is to be read).
std::optional<FileScanner::ParseOutcome> keep(const std::string& path, const CachedSource* previous);

// `parse` for a reader whose keys are the paths of text files: a key that keep() keeps is not
// parsed. For the readers that read a changed file whole; an incremental log read checks where it
// decides that the log was rewritten (LogScan::parse).
FileScanner::ParseFn keeping(FileScanner::ParseFn parse);

}  // namespace ludrel::ReplacedText

#pragma once
// The driver of every line-parser transcript: reads a JSON-lines log into a `LineTranscriptParser`
// and hands back, beside the transcript, a `TranscriptCursor` that lets the next read of the same
// session go on from where this one stopped.
//
// With a cursor that still fits the file (same path, parser type and inode, not shorter than the
// cursor's offset, its append mark still holding) the saved parser continues from the offset and only
// the appended lines are parsed (taken from the cursor without a copy when the caller's cursor is its
// only holder); with none, or one that no longer fits, a fresh parser from `make`
// reads the file from byte 0. An unfinished last line, which the agent may still be writing, is
// shown when it already parses but not committed: the cursor keeps a copy of the parser as it stood
// before the line, and the read's own parser takes the line and gives its transcript up (moved out
// when the parser has a `transcript() &&`), so the items are copied once, as when the last line is
// whole. The next read reads the line again, finished, so its record is counted once.
//
// Lines that do not decode (blank, malformed, not an object) are skipped and never retried; by
// default a line with bytes that are not UTF-8 is read with them as U+FFFD (JSONL::object). A log
// read from its start in which no line decodes and whose bytes are not text (ReplacedText: random
// bytes or zeros where the log was) is refused rather than shown as an empty transcript, so the
// reader keeps what it showed.

#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Model/TranscriptCursor.h"
#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/JSONL.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace ludrel::ResumableJSONL {

// Turns the bytes of one line into a record, or nothing to skip the line.
using Decode = std::function<std::optional<JSONObject>(std::string_view line)>;

struct Read {
    Transcript transcript;
    TranscriptCursor cursor;
};

namespace detail {
// The inode of the file about to be read, 0 when it cannot be examined.
uint64_t inodeOf(const std::string& path);
// Throws ProviderError::failed with a sentence naming the file when its bytes are not text.
void refuseUnlessText(const std::string& path);
}  // namespace detail

// Reads `path`, resuming from `resuming` when it fits. `decode` of absent means JSONL::object.
// `make` builds a fresh parser and is called only when there is nothing to resume. Throws the
// std::system_error of JSONL::forEachLine when the file cannot be opened, examined or positioned,
// and ProviderError::failed for a log whose bytes are not text; the caller then keeps its previous
// cursor.
template <class Make, class P = std::decay_t<std::invoke_result_t<Make&>>>
    requires LineTranscriptParser<P>
Read transcript(const std::string& path, const std::optional<TranscriptCursor>& resuming, const Decode& decode,
                Make&& make) {
    // A compressed log is written whole, never appended to: read from its start every time.
    const bool compressed = JSONL::isCompressed(path);
    std::optional<P> resumed;
    if (resuming && !compressed) resumed = resuming->template take<P>(path);
    const bool fresh = !resumed;
    const int64_t start = resumed ? resuming->offset() : 0;
    P parser = resumed ? std::move(*resumed) : make();
    resumed.reset();

    const uint64_t inode = detail::inodeOf(path);

    bool decoded = false;
    auto ingest = [&](std::string_view line) {
        std::optional<JSONObject> record = decode ? decode(line) : JSONL::paddedObject(line);
        if (record) parser.ingest(*record);
        decoded |= record.has_value();
        return true;
    };
    JSONL::ReadResult read = compressed ? JSONL::forEachLineOfWhole(path, ingest) : JSONL::forEachLine(path, start, ingest);

    std::optional<JSONObject> unfinished;
    if (read.trailing) unfinished = decode ? decode(*read.trailing) : JSONL::object(*read.trailing);
    if (fresh && !compressed && !decoded && !unfinished) detail::refuseUnlessText(path);

    if (unfinished) {
        TranscriptCursor cursor(path, read.committedOffset, inode, P(parser));
        parser.ingest(*unfinished);
        return Read{std::move(parser).transcript(), std::move(cursor)};
    }
    Transcript shown = parser.transcript();
    TranscriptCursor cursor(path, read.committedOffset, inode, std::move(parser));
    return Read{std::move(shown), std::move(cursor)};
}

// The same with the default decoding (JSONL::object).
template <class Make, class P = std::decay_t<std::invoke_result_t<Make&>>>
    requires LineTranscriptParser<P>
Read transcript(const std::string& path, const std::optional<TranscriptCursor>& resuming, Make&& make) {
    return transcript(path, resuming, Decode(), std::forward<Make>(make));
}

}  // namespace ludrel::ResumableJSONL

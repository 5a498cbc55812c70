#pragma once
// What the session screen and a rename need of a Qwen Code chat log of the current layout: the
// transcript, resumable from a cursor; the files the session read and wrote through its successful
// tool calls; and the anchors a record appended to the log must repeat.

#include <optional>
#include <string>

#include "Ludrel/Model/Artifact.h"
#include "Ludrel/Model/TranscriptCursor.h"
#include "Ludrel/Providers/Kit/ResumableJSONL.h"

namespace ludrel::QwenReader {

// Throws the line reader's error when the log cannot be read.
ResumableJSONL::Read transcript(const std::string& path, const std::optional<TranscriptCursor>& resuming);
// Calls answered by a result that did not fail, records copied from another session left out;
// relative paths resolved against the record's "cwd", else `cwd`. Throws when the log cannot be read.
ArtifactReport artifacts(const std::string& path, const std::optional<std::string>& cwd);

struct Anchors {
    // The "uuid" of the newest record within the last 1 MiB that has one.
    std::optional<std::string> last;
    // The "cwd" and "version" of the log's first record.
    std::optional<std::string> cwd;
    std::optional<std::string> version;
};
// Never fails: what cannot be read is absent.
Anchors anchors(const std::string& path);

}  // namespace ludrel::QwenReader

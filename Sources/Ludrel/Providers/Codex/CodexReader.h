#pragma once
// The record-level readers of a Codex rollout: the walker that every line-by-line reader starts
// with, the written-files report and the transcript.

#include <optional>
#include <string>
#include <string_view>

#include "Ludrel/Model/Artifact.h"
#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Model/TranscriptCursor.h"
#include "Ludrel/Providers/Codex/CodexReplayGate.h"
#include "Ludrel/Providers/Kit/ResumableJSONL.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel::CodexReader {

// One record handed on by the walker. `payload` points into the line given to accept (the whole
// line in the bare layout) and is valid while that line lives.
struct Record {
    std::string type;
    const JSONObject* payload = nullptr;
    std::optional<double> ts;
};

// Decides the layout of a rollout (envelope {"timestamp","type","payload"} or bare items after an
// "id" header), reads the session header (working folder, parent), arms the replay gate for a
// session with a parent, and hands each remaining record on, skipping the parent's copied history.
struct Walker {
    std::optional<bool> bare;  // absent while undecided
    CodexReplayGate gate;
    bool metaSeen = false;
    std::optional<std::string> cwd;
    std::optional<std::string> parent;

    // Lines in file order. Nothing for headers, state lines, inherited records and lines without the
    // expected keys.
    std::optional<Record> accept(const JSONObject& line);

    bool operator==(const Walker&) const = default;
};

// The files the rollout created, changed, moved or deleted: patch envelopes in tool calls and
// structured change events, of which only those that took effect are replayed, in file order.
// Throws std::system_error when the file cannot be read.
ArtifactReport artifacts(const std::string& path);

// The rollout's transcript, resumed from the cursor when it still fits the file. Throws
// std::system_error when the file cannot be read.
ResumableJSONL::Read transcript(const std::string& path, const std::optional<TranscriptCursor>& resuming);

}  // namespace ludrel::CodexReader

#pragma once
// What a Codex session offers beside its summary: the written-files report and the transcript of a
// rollout. Both read its records through CodexWalker.

#include <optional>
#include <string>

#include "Ludrel/Model/Artifact.h"
#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Model/TranscriptCursor.h"
#include "Ludrel/Providers/Kit/ResumableJSONL.h"

namespace ludrel::CodexReader {

// The files the rollout created, changed, moved or deleted: patch envelopes in tool calls and
// structured change events, of which only those that took effect are replayed, in file order.
// Throws std::system_error when the file cannot be read.
ArtifactReport artifacts(const std::string& path);

// The rollout's transcript, resumed from the cursor when it still fits the file. Throws
// std::system_error when the file cannot be read.
ResumableJSONL::Read transcript(const std::string& path, const std::optional<TranscriptCursor>& resuming);

}  // namespace ludrel::CodexReader

#pragma once
// What the Droid reader shows of one session log on request: its transcript, read on from a cursor,
// and the files its tool calls read, wrote, edited, patched or deleted.

#include <optional>
#include <string>

#include "Ludrel/Model/Artifact.h"
#include "Ludrel/Providers/Kit/ResumableJSONL.h"

namespace ludrel::DroidRender {

// The transcript of the log at `path`, going on from `resuming` when it still fits; `model` is
// shown on the assistant's items. Throws the read error of the log.
ResumableJSONL::Read transcript(const std::string& path, const std::optional<std::string>& model,
                                const std::optional<TranscriptCursor>& resuming);

// Replays the assistant's tool calls of the whole log ("ApplyPatch" envelopes, "Read", "Create",
// "Write", "Edit", "MultiEdit"), paths resolved against `cwd`; whether a call succeeded is not
// consulted. Throws the read error of the log.
ArtifactReport artifacts(const std::string& path, const std::optional<std::string>& cwd);

}  // namespace ludrel::DroidRender

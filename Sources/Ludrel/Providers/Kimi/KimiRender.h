#pragma once
// What the session screen shows of a Kimi session besides its summary: the transcript (whole, or
// resumable from a cursor, of the event log or the message log) and the files the session read,
// wrote and edited with Kimi's file tools. All of it reads the log itself, never the summary's
// stored state, and throws the line reader's error when the log cannot be read.

#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Model/Artifact.h"
#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Model/TranscriptCursor.h"
#include "Ludrel/Providers/Kimi/KimiEvents.h"
#include "Ludrel/Providers/Kit/ResumableJSONL.h"

namespace ludrel::KimiRender {

// The events rendered at once: what the wire parser gives for the same log (the fuzz target holds
// the two equal).
Transcript transcript(const std::vector<KimiEvent>& events, const std::optional<std::string>& model);
// The files of the calls whose result came back without an error ("WriteFile" and other writers,
// "StrReplaceFile" and other editors, "ReadFile"; appends as edits), paths resolved against `cwd`.
// A read whose result failed is left out; a write or edit counts only once its result arrived.
ArtifactReport artifacts(const std::vector<KimiEvent>& events, const std::optional<std::string>& cwd);

ResumableJSONL::Read wireTranscript(const std::string& path, const std::optional<std::string>& model,
                                    const std::optional<TranscriptCursor>& resuming);
ResumableJSONL::Read contextTranscript(const std::string& path, const std::optional<std::string>& model,
                                       const std::optional<TranscriptCursor>& resuming);

}  // namespace ludrel::KimiRender

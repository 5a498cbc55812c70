#pragma once
// What the session screen shows of a Pi log besides its summary: the transcript, resumable from a
// cursor, and the files the session read, wrote and edited with Pi's "read", "write" and "edit"
// tools. Both read the log itself, never the summary's stored state, and throw the line reader's
// error when the log cannot be read.

#include <optional>
#include <string>

#include "Ludrel/Model/Artifact.h"
#include "Ludrel/Model/TranscriptCursor.h"
#include "Ludrel/Providers/Kit/ResumableJSONL.h"

namespace ludrel::PiRender {

ResumableJSONL::Read transcript(const std::string& path, const std::optional<TranscriptCursor>& resuming);
// Every tool call of the log, in order, but those whose result failed (wherever the failure stands);
// relative paths resolved against `cwd`.
ArtifactReport artifacts(const std::string& path, const std::optional<std::string>& cwd);

}  // namespace ludrel::PiRender

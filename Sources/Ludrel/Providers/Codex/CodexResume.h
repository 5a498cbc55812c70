#pragma once
// The resume record of one rollout file (see LogResume) and the incremental read of a rollout.

#include <optional>
#include <string>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/Codex/CodexBuilder.h"
#include "Ludrel/Providers/Kit/LogResume.h"

namespace ludrel {

using CodexResume = LogResume<CodexBuilder>;

// One rollout file read (incrementally when `previous` allows) into a cached source (LogScan); a
// compressed one is read whole every time it changes.
FileScanner::ParseOutcome parseRollout(const std::string& path, const std::string& fingerprint,
                                       const CachedSource* previous, bool archived);

}  // namespace ludrel

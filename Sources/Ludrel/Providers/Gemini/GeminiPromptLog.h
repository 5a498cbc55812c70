#pragma once
// The project's prompt log ("logs.json"): every message the user typed, for every session of the
// project, with its session id and time, but no replies. Sessions that have no chat recording are
// listed from it as prompt-only sessions.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Model/AgentID.h"
#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Providers/Gemini/GeminiLayout.h"

namespace ludrel::GeminiPromptLog {

inline constexpr std::string_view note = "This build of the CLI only logged prompts; replies were not saved.";

struct Entry {
    std::string sessionID;
    int64_t messageID = 0;
    std::optional<double> ts;
    std::string text;
    bool operator==(const Entry&) const = default;
};

// The user entries of the file in file order; empty when it is missing, not JSON or not a list.
std::vector<Entry> entries(const std::string& path);
// One record per session with at least one prompt that `skip` does not leave out. Each session's
// size is the file's size shared out over all its sessions (an estimate: the log is shared).
std::vector<SessionSummary> summaries(const std::string& path, const GeminiProjectDir& project, AgentID agent,
                                      const std::function<bool(const std::string& sessionID)>& skip);
// The session's prompts, and its slash commands as system rows.
Transcript transcript(const std::string& path, const std::string& sessionID);

}  // namespace ludrel::GeminiPromptLog

#pragma once
// Chats saved with the CLI's "/chat save <tag>": "checkpoint-<percent-encoded tag>.json" in the
// project's folder, a snapshot of the conversation as the model API sees it (contents with roles
// and parts, no timestamps). Each is listed as a session of its own, source "Saved chat".

#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Model/AgentID.h"
#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Providers/Gemini/GeminiLayout.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel::GeminiCheckpoint {

inline constexpr std::string_view source = "Saved chat";
inline constexpr std::string_view note = "Saved with /chat save — the file keeps no timestamps.";

// The contents of the file: the "history" list of a top-level object, or a top-level list; only
// object elements. Empty when the file cannot be read or has neither shape.
std::vector<JSONObject> history(const std::string& path);
// The history from the first user content that is a real prompt on; the setup context before it
// is left out. Empty when there is no such content.
std::vector<JSONObject> conversation(const std::vector<JSONObject>& history);
// The file name less "checkpoint-" and ".json", percent-decoded (as written when that fails).
std::string tag(const std::string& path);

std::optional<SessionSummary> summary(const std::string& path, const GeminiProjectDir& project, AgentID agent);
Transcript transcript(const std::string& path);

}  // namespace ludrel::GeminiCheckpoint

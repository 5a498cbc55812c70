#pragma once
// The texts and tables Qwen Code's chat records are read by, shared by the summary builder and the
// transcript: which user text is a prompt, when a tool result failed, and what started a session.

#include <optional>
#include <string>
#include <string_view>

#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/JSONView.h"

namespace ludrel::QwenText {

// The prompt a person typed in a user text (GeminiPrompt::clean), unless it opens with one of the
// blocks Qwen Code injects ("<system-reminder>", "<notification>", "<task-notification>",
// "<cron>", "<background_task").
std::optional<std::string> prompt(std::string_view text);
// A "toolCallResult" failed: its "status" is "error" when it has a text status, else its "error" is
// present and not null.
bool failed(const JSONObject* result);
bool failed(const JSONView& result);
// Session sources a program starts ("cron", "sdk", "channel", "workflow", "sub_session",
// "automation", "schedule"), compared exactly.
bool isProgrammatic(const std::optional<std::string>& sourceType);
// "CLI", "VS Code", "ACP", "Web", or the lower-cased type with its first letter upper-cased.
std::string sourceLabel(const std::optional<std::string>& sourceType);
// A user record subtype counted as a prompt besides none: "mid_turn_user_message".
bool isPromptSubtype(std::string_view subtype);

}  // namespace ludrel::QwenText

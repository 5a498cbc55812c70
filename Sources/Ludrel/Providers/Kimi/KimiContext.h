#pragma once
// The summary of a Kimi message log ("context.jsonl", or an older "<id>.jsonl" lying in a work
// folder): the conversation as the model saw it, one chat message a line ("role" user, assistant
// or tool, with "content", "tool_calls" and "tool_call_id"), without times or token usage. It is
// read whole at every change into a KimiBuilder, whose times are then the log's modification time.

#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Providers/Kimi/KimiBuilder.h"
#include "Ludrel/Providers/Kimi/KimiEvents.h"

namespace ludrel::KimiContext {

// The filled builder; none when the log holds no user or assistant message. Throws the
// std::system_error of JSONL::forEachLine when the log cannot be read, so the scan keeps what it
// had and tries again rather than storing "no session" until the log changes.
std::optional<KimiBuilder> builder(const std::string& path, std::string nativeID, std::optional<std::string> parentID,
                                   std::optional<std::string> cwd, std::optional<std::string> model);

// One message into `b`; true when it was a user or assistant message.
bool ingest(KimiBuilder& b, const JSONView& message);

// The log's tool calls and results as events (untimed, results without errors: the log records
// neither), for the files the session wrote. Throws what the line reader throws.
std::vector<KimiEvent> events(const std::string& path);

}  // namespace ludrel::KimiContext

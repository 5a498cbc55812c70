#pragma once
// What the screens show of one Goose session, from its whole messages (GooseStore::FullMessage, read
// from the database or an older log): the transcript, the files it read, wrote and edited, and the
// light message form the summary rule reads (for the database and the older logs alike). Pure
// functions; only the artifact report looks at the disk, to mark files that are gone.
//
// Tools are recognised by their short name, the part after the last "__" (Goose prefixes a tool with
// its extension's name: "developer__text_editor").

#include <optional>
#include <string>

#include "Ludrel/Model/Artifact.h"
#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Providers/Goose/GooseStore.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel::GooseRender {

struct ToolCall {
    std::string name;  // "tool" when the request names none
    JSONObject args;   // an object, or a string holding one; else empty
    std::optional<std::string> error;
};

struct ToolResult {
    std::string text;
    bool isError = false;
};

ToolCall toolCall(const JSONObject& element);
ToolResult toolResult(const JSONObject& element);
// The one-line description: the editor tools by their command ("Read ~/x"), others by ToolSummary.
std::string describe(std::string_view name, const JSONObject& args);

Transcript transcript(const std::vector<GooseStore::FullMessage>& messages,
                      const std::optional<std::string>& sessionModel);
ArtifactReport artifacts(const std::vector<GooseStore::FullMessage>& messages, const std::optional<std::string>& cwd);
GooseStore::Message lightweight(const GooseStore::FullMessage& message);

}  // namespace ludrel::GooseRender

#pragma once
// The chats of the older AI chat panel of VS Code-family editors (Windsurf's, Cursor's), kept in a
// workspace's "state.vscdb" (table ItemTable, key → JSON text) under the keys
// "workbench.panel.aichat.view.aichat.chatdata" and "aiChat.chatdata". A value holds either one
// chat in the sessions form (a "requests" array of objects) or any number of chats in the tabs form
// ("tabs", each with "bubbles"); the form is told by content, not by key.
//
// Reads only: the database is opened read-only (SQLiteDB::openForReading), once per call, and
// nothing is kept between calls. Any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Model/AgentID.h"
#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Providers/Kit/TesselEvent.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel::ChatPanelStore {

struct Chat {
    std::string id;
    std::optional<std::string> title;  // trimmed
    // The user named it (sessions form): the title is the custom title, else the generated one.
    bool titleIsCustom = false;
    std::optional<double> createdAt;
    std::optional<double> updatedAt;
    std::vector<TesselEvent> events;  // user and assistant messages, in stored order
    std::string dbPath;
    std::optional<std::string> cwd;
};

// The keys read, in order; a chat under both is taken from the first.
inline constexpr std::string_view chatKeys[] = {"workbench.panel.aichat.view.aichat.chatdata", "aiChat.chatdata"};

// The chats of a workspace database, with its folder from "workspace.json" beside it; an empty list
// when the database holds no chat data, none when it cannot be opened or read (not a database,
// damaged, busy). `lockedOut`, when given, says whether the database was read past its editor's
// lock on it (SQLiteDB::lockedOut).
std::optional<std::vector<Chat>> chats(const std::string& dbPath, bool* lockedOut = nullptr);
// The chats of one decoded value; `fallbackID` names a sessions-form chat without "sessionId".
std::vector<Chat> parseChatData(const JSONObject& data, const std::string& fallbackID);
// A reply given as text or as a list of parts (texts, {"value"} or {"content": {"value"}}), joined
// without separators and trimmed; none when blank.
std::optional<std::string> responseText(const JSONValue* response);
// The chat's session; none when it holds no user or assistant message.
std::optional<SessionSummary> summary(const Chat& chat, AgentID agent, const std::string& source);
// A workspace folder as written by the editor: a path beginning with "/" as it is, a "file:"
// address as its decoded path; none otherwise.
std::optional<std::string> folderPath(std::string_view text);

}  // namespace ludrel::ChatPanelStore

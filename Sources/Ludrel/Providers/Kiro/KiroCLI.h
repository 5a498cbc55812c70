#pragma once
// The Kiro command-line tool's flat sessions ("<id>.jsonl" events beside "<id>.json" metadata), and
// what it shares with the Kiro IDE in its tool records: the argument object a tool event keeps, the
// file operation of a call and the text of a result's content list.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Providers/Kit/SQLiteSessionScan.h"
#include "Ludrel/Util/SQLite.h"

#include "Ludrel/Providers/Kit/TesselEvent.h"
#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/JSONView.h"

namespace ludrel::KiroCLI {

// The pieces of a result's content list, joined by line feeds: "Text" strings, "Json" values as
// JSON, {"kind": "text"|"json", "data": ...} and plain strings. Anything but a list gives "".
std::string resultText(const JSONValue* content);
// The arguments as a tool event keeps them: a write's "command" shown as "mode", and a "path" taken
// from the first of "operations" when there is none.
JSONObject summaryArgs(std::string_view name, JSONObject arguments);
// The read, write, edit or delete a call made, by the tool's name (and a write tool's command);
// none for other tools or without a path. Paths are made absolute against `cwd`. With
// TesselDetail::summary the texts of the operation (its content, the sides of its hunks) are left
// empty and its kind and path are the same. Arguments read as a view give what their loose object does.
std::optional<TesselFileOp> fileOp(std::string_view name, const JSONObject& arguments, const std::optional<std::string>& cwd,
                                   TesselDetail detail = TesselDetail::full);
std::optional<TesselFileOp> fileOp(std::string_view name, const JSONView& arguments, const std::optional<std::string>& cwd,
                                   TesselDetail detail = TesselDetail::full);

// What a flat session's metadata file says; the defaults when it is missing or not a JSON object.
struct FlatMeta {
    std::optional<std::string> id;
    std::optional<std::string> cwd;
    std::optional<std::string> title;
    std::optional<double> created;
    std::optional<double> updated;
    double credits = 0;
    std::optional<std::string> creditUnit;
    std::vector<std::string> models;  // one per turn that names one, in order
    int64_t requests = 0;
};

FlatMeta flatMeta(const std::string& path);
// The prompts, replies and tool calls of an events file, a last line without a line feed
// included. Throws std::system_error when the file cannot be read.
std::vector<TesselEvent> flatEvents(const std::string& path, const std::optional<std::string>& cwd);
// None when the events hold no prompt, reply or tool call. Throws what flatEvents throws, so that a
// file that could not be read is tried again rather than remembered as empty. The scan reads the
// events with TesselDetail::summary; the summary is the same as from the full reading.
std::optional<SessionSummary> flatSummary(const std::string& jsonl, const std::string& metaPath,
                                          TesselDetail detail = TesselDetail::summary);

// ---- The conversation database "data.sqlite3" (also the Amazon Q command-line tool's) ----
//
// "conversations_v2" holds a conversation in one or more rows, the newest of which counts;
// "conversations", the older layout, one row per folder with its latest conversation, whose row key
// is "k:<folder>". A conversation in both is read from the newer table.

// Whether a row key names a row of the older table: its folder's latest conversation.
inline bool isFolderRow(std::string_view rowKey) { return rowKey.starts_with("k:"); }

// One decoded conversation document.
struct Conversation {
    std::string id;  // "conversation_id"; empty when absent
    std::vector<TesselEvent> events;
    std::optional<std::string> cwd;    // the row's folder, else the first one a prompt names
    std::optional<std::string> model;  // in force at the end
    std::optional<double> firstAt;
    std::optional<double> lastAt;
    bool compacted = false;
    int64_t bytes = 0;
};

Conversation conversation(const JSONObject& json, const std::optional<std::string>& cwdKey, int64_t bytes);
// None for a conversation without a prompt, reply or tool call.
std::optional<SessionSummary> summary(const Conversation& conversation, const std::string& id, const std::string& dbPath,
                                      const std::string& rowKey, const std::string& source, std::optional<double> created,
                                      std::optional<double> updated);
// Every conversation's row key and change stamp; none without either table.
std::vector<SQLiteSessionScan::Listed> list(SQLiteDB& db);
// The summaries of the changed conversations by row key, each from its newest usable row.
std::map<std::string, SessionSummary> build(SQLiteDB& db, const std::string& dbPath, const std::string& source,
                                            const std::vector<SQLiteSessionScan::Listed>& changed);
// One conversation read again. Throws the open's SQLiteError, and ProviderError::notFound ("This
// Kiro conversation is no longer in <~path>.") when its row is gone or unusable.
Conversation loadConversation(const std::string& dbPath, const std::string& rowKey);

}  // namespace ludrel::KiroCLI

#pragma once
// The read side of a Crush project database ("crush.db"): the row records read from it, the cheap
// per-session change keys the incremental scan compares, the batched reads the summaries are built
// from, the full read of one session for its transcript and artifacts, and the summary itself.
//
// Crush's schema has changed over its versions: apart from the columns every version has, each
// column is probed before it is selected (an absent one reads as NULL or 0), and the "messages" and
// "files" tables are probed before they are named, so one query text serves old and new databases.
// A parts column that is not JSON never fails a read: SQL's json_valid turns it into no parts.
//
// Everything here is stateless; each operation uses the connection it is given, one statement at a
// time, except loadFull, which opens its own read-only connection for the call. Operations that
// read throw the SQLiteError of the statement; nothing of a partial read is returned.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Providers/Kit/SQLiteSessionScan.h"
#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/SQLite.h"

namespace ludrel::CrushStore {

// One "sessions" row.
struct SessionRow {
    std::string id;
    std::optional<std::string> parentID;  // trimmed, absent when blank
    std::optional<std::string> title;     // as stored
    int64_t messageCount = 0;
    int64_t promptTokens = 0;
    int64_t completionTokens = 0;
    double cost = 0;
    std::optional<double> created;
    std::optional<double> updated;
    std::optional<std::string> summaryMessageID;
    bool operator==(const SessionRow&) const = default;
};

// One element of a message's parts, as the scan read flattens it.
struct PartRow {
    std::string type;
    std::optional<std::string> text;  // at most the first 4000 characters
    bool hidden = false;
    std::optional<std::string> name;
    std::optional<std::string> callID;
    std::optional<std::string> resultFor;  // the call a tool result answers
    bool isError = false;
    std::optional<std::string> finishReason;
    std::optional<std::string> filePath;  // a tool call's input "file_path", else "path"; trimmed
    bool operator==(const PartRow&) const = default;
};

// One message of the scan read.
struct MessageRow {
    std::string id;
    std::string role;
    std::optional<std::string> model;     // trimmed
    std::optional<std::string> provider;  // trimmed
    std::optional<double> created;
    std::optional<double> updated;
    std::optional<double> finished;
    bool isSummary = false;
    int64_t bytes = 0;  // the parts column's byte length
    std::vector<PartRow> parts;
    bool operator==(const MessageRow&) const = default;
};

// One message of the full read: its parts whole.
struct FullMessage {
    std::string id;
    std::string role;
    std::optional<std::string> model;
    std::optional<double> created;
    bool isSummary = false;
    std::vector<JSONObject> parts;  // the object elements of the parts array, in order
};

// One stored version of a file, as the scan reads it.
struct FileVersion {
    std::string path;
    int64_t version = 0;
    std::optional<double> at;
    bool operator==(const FileVersion&) const = default;
};

// One stored version of a file with its content, as the full read gives it.
struct FileContent {
    std::string path;
    int64_t version = 0;
    std::string content;
    std::optional<double> at;
};

// Part texts are cut to this many characters by the scan read.
inline constexpr int64_t partTextChars = 4000;
// Ids bound per statement.
inline constexpr int64_t chunkSize = 400;

// Titles Crush gives a session before it has a real one.
const std::set<std::string, std::less<>>& defaultTitles();
// The tools whose calls write a file (compared exactly).
const std::set<std::string, std::less<>>& writeTools();

// A stored timestamp: an integer epoch in s/ms/µs/ns by magnitude; NULL, 0 or less gives none.
std::optional<double> date(const SQLiteDB::Row& row, int column);

// The change keys: per session "updated_at|message_count|cost|messages|latest message update|
// finished messages|file versions|latest file update|hash of the title". Empty without a
// "sessions" table. Optional columns are probed, so an older schema still lists its sessions.
std::vector<SQLiteSessionScan::Listed> list(SQLiteDB& db);

// The session rows of the ids that exist, read in chunks.
std::map<std::string, SessionRow> loadSessions(SQLiteDB& db, const std::vector<std::string>& ids);

// The messages of the rows matching `where` (an SQL condition over the alias m, its values bound
// from `params`), each message once with its parts flattened, ordered by session, time and row.
// `cols` is the column set of "messages"; empty (no table) reads nothing.
void loadMessages(SQLiteDB& db, const std::set<std::string>& cols, const std::string& where,
                  const SQLiteDB::Params& params,
                  const std::function<void(const std::string& sessionID, MessageRow&& message)>& body);

// The file versions of the sessions in `ids` (one chunk), by version and time. Nothing without a
// "files" table.
void loadFiles(SQLiteDB& db, const std::vector<std::string>& ids, const std::string& placeholders,
               std::map<std::string, std::vector<FileVersion>>& into);

struct Full {
    std::vector<FullMessage> messages;
    std::vector<FileContent> files;
    bool rowFound = false;  // the "sessions" table holds the session
};

// One whole session from the database at `dbPath`.
Full loadFull(const std::string& dbPath, const std::string& sessionID);

// A message's parts column parsed whole: the object elements of its array, else none.
std::vector<JSONObject> parseParts(std::string_view bytes);
// The same column flattened as the scan reads it: each object element of its array that has a
// "type", with the data fields the summary needs (a field that is no string is read as its JSON
// text, as SQLite's json_extract gives it); none for a column that is not a JSON array.
std::vector<PartRow> flattenParts(std::string_view bytes);

// ---- summaries ----

// One session's summary from its row, its messages in order and its file versions; none for a
// session without messages whose title is missing or a default one.
std::optional<SessionSummary> summary(const SessionRow& session, const std::vector<MessageRow>& messages,
                                      const std::vector<FileVersion>& files, const std::string& dbPath,
                                      const std::optional<std::string>& cwd);

// The build step of the incremental scan: the listed sessions' rows, messages and file versions
// read in chunks, one summary per session that gives one.
std::map<std::string, SessionSummary> build(SQLiteDB& db, const std::string& dbPath,
                                            const std::optional<std::string>& cwd,
                                            const std::vector<SQLiteSessionScan::Listed>& listed);

}  // namespace ludrel::CrushStore

#pragma once
// The read side of Goose's session database ("sessions/sessions.db" in its data folder): the records
// read from it, the cheap per-session change stamps the incremental scan compares, the batched reads
// the summary is built from, and the full read of one session for its transcript and artifacts.
//
// Goose's schema has grown over its versions: apart from a few required columns every column is
// looked up before it is selected (an absent one reads as NULL), and the "messages" and
// "usage_ledger" tables are probed before they are read, so old and new databases read alike.
// Malformed JSON in a row never fails a read: a message whose content does not parse has no elements,
// metadata that does not parse counts as none.
//
// Everything here is stateless; each operation uses the connection it is given, one statement at a
// time, except loadFull, which opens its own read-only connection for the call. Operations that
// read throw the SQLiteError of the statement; nothing of a partial read is returned.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Model/Usage.h"
#include "Ludrel/Providers/Kit/SQLiteSessionScan.h"
#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/SQLite.h"

namespace ludrel::GooseStore {

// One "sessions" row.
struct Session {
    std::string id;
    std::optional<std::string> name;         // trimmed, absent when blank
    std::optional<std::string> description;  // trimmed, absent when blank
    bool userSetName = false;
    std::string type = "user";  // "user" when NULL or blank
    std::optional<std::string> workingDir;
    std::optional<double> created;
    std::optional<double> updated;
    std::optional<std::string> provider;
    std::optional<std::string> model;
    std::optional<double> archived;
    std::optional<std::string> parentID;
    std::optional<std::string> scheduleID;
    std::optional<std::string> recipeTitle;
    std::optional<TokenUsage> accumulated;
    std::optional<double> accumulatedCost;
    bool operator==(const Session&) const = default;
};

// One content element as the scan read flattens it.
struct Item {
    std::string type;
    std::optional<std::string> text;  // at most the first 4000 characters
    std::optional<std::string> toolName;
    std::optional<std::string> toolID;
    std::optional<std::string> path;  // trimmed: the arguments' "path", else "file_path"
    std::optional<std::string> editorCommand;
    bool failed = false;  // a tool response that reports an error
    bool operator==(const Item&) const = default;
};

// One message of the scan read.
struct Message {
    std::string role;
    std::optional<double> created;
    bool visible = true;
    std::optional<TokenUsage> usage;
    std::optional<double> cost;
    std::optional<std::string> model;
    int64_t bytes = 0;  // the stored content's byte length
    std::vector<Item> items;
    bool operator==(const Message&) const = default;
};

// One message of the full read: its content elements whole.
struct FullMessage {
    std::string role;
    std::optional<double> created;
    bool visible = true;
    std::optional<TokenUsage> usage;
    std::optional<std::string> model;
    std::vector<JSONObject> content;
};

// One "usage_ledger" row.
struct LedgerRow {
    std::optional<double> at;
    std::optional<std::string> model;
    TokenUsage tokens;
    std::optional<double> cost;
};

// Elements' texts are cut to this many characters by the scan read.
inline constexpr int64_t itemTextChars = 4000;
// Ids bound per statement.
inline constexpr int64_t chunkSize = 400;

// The token rule: cache counts are taken as they are (negatives as 0) and input is what remains of
// the stored input once both cache counts are taken out (never negative); Goose's input includes
// its cache reads and writes; a figure at or past 9e18 is no count (TokenCount) and reads as 0.
// Absent unless input or output is present.
std::optional<TokenUsage> tokens(std::optional<int64_t> input, std::optional<int64_t> output,
                                 std::optional<int64_t> cacheRead, std::optional<int64_t> cacheWrite);
// A session's running totals by that rule; an accumulated count that is no count (absent, -1 or
// past the bound) is the session's plain count of that kind, where it has one.
// A usage read by those rules, where it holds no split, given its total (the running one where it
// is a count above 0, else the session's own) as input.
std::optional<TokenUsage> withTotal(const std::optional<TokenUsage>& split, std::optional<int64_t> accumulatedTotal,
                                    std::optional<int64_t> plainTotal);
std::optional<TokenUsage> accumulatedOrPlain(std::optional<int64_t> input, std::optional<int64_t> output,
                                             std::optional<int64_t> cacheRead, std::optional<int64_t> cacheWrite,
                                             std::optional<int64_t> plainInput, std::optional<int64_t> plainOutput);

// A stored timestamp: a text of at least 19 bytes holding "-" is ISO-8601 (and nothing else is
// tried); a date alone ("2025-01-02") is that day's midnight UTC; otherwise a positive integer is an
// epoch in s/ms/µs/ns by magnitude. Anything else gives none.
std::optional<double> date(const SQLiteDB::Row& row, int column);

// "Subagent" for a child session, "Scheduled" for a scheduled one, else by type: "Terminal",
// "Gateway", "ACP", "Hidden", or "Goose" for any other type.
std::string sourceLabel(const Session& session);

// The stamp list: per session, "updated_at|hash of name|message count|largest message id|ledger
// row count|accumulated_total_tokens|archived_at". Empty without a "sessions" table.
std::vector<SQLiteSessionScan::Listed> list(SQLiteDB& db);

// The session rows of the ids that exist, read in chunks.
std::map<std::string, Session> loadSessions(SQLiteDB& db, const std::vector<std::string>& ids);

// One "messages" row as stored: its documents' bytes as they are.
struct StoredMessage {
    std::string role;
    std::optional<double> created;
    std::optional<std::string> meta;     // metadata_json
    std::optional<std::string> content;  // content_json
};

// The rows matching `where` (an SQL condition over the alias m, its values bound from `params`), as
// stored, ordered by session, time and id.
void readMessages(SQLiteDB& db, const std::set<std::string>& cols, const std::string& where,
                  const SQLiteDB::Params& params,
                  const std::function<void(const std::string& sessionID, StoredMessage&& message)>& emit);
// The message of a stored row, its elements flattened by GooseRender::lightweight; content that does
// not parse gives no elements, metadata that does not parse counts as none.
Message flatten(const StoredMessage& stored);

// The messages of the rows matching `where` (an SQL condition over the alias m, its values bound
// from `params`), each message once with its elements flattened by GooseRender::lightweight, ordered
// by session, time and id.
// `cols` is the column set of "messages".
void loadMessages(SQLiteDB& db, const std::set<std::string>& cols, const std::string& where,
                  const SQLiteDB::Params& params,
                  const std::function<void(const std::string& sessionID, Message&& message)>& emit);

// The ledger rows of the sessions in `ids` (one chunk), by row id.
void loadLedger(SQLiteDB& db, const std::vector<std::string>& ids, const std::string& placeholders,
                std::map<std::string, std::vector<LedgerRow>>& into);

// One whole session from the database at `dbPath`: its row (absent when gone) and its messages.
std::pair<std::optional<Session>, std::vector<FullMessage>> loadFull(const std::string& dbPath,
                                                                     const std::string& sessionID);

// A full message from its parts (also for the older logs): metadata gives visibility, model and
// usage; content's object elements are kept, anything but an array gives none.
FullMessage fullMessage(std::string role, std::optional<double> created, std::optional<JSONValue> content,
                        const JSONObject* meta);

// ---- summaries ----

// The build step of the incremental scan: the listed sessions' rows, messages and ledger rows read
// in chunks, one summary per session that gives one.
std::map<std::string, SessionSummary> build(SQLiteDB& db, const std::string& dbPath,
                                            const std::vector<SQLiteSessionScan::Listed>& listed);

// One session's summary from its row, its messages in order and its ledger (absent: none kept);
// none for a session without messages, name or description.
std::optional<SessionSummary> summary(const Session& session, const std::vector<Message>& messages,
                                      const std::optional<std::vector<LedgerRow>>& ledger, const StorageRef& storage,
                                      int64_t sizeBytes);

// "write", "edit", "text_editor", "str_replace_editor".
const std::set<std::string, std::less<>>& writeTools();

// The part of a tool name after its last "__", or the whole name.
std::string_view shortName(std::string_view name);

}  // namespace ludrel::GooseStore

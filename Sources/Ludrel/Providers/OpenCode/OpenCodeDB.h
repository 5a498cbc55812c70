#pragma once
// OpenCode's SQLite store, read only.
//
// Two table layouts exist side by side: the old one ("session", "message", "part", with "project",
// "workspace", "event_sequence" and "kv") and the new one ("session_v2", "session_message"). One
// database may hold both, some sessions in both; the "kv" row "migration.v1-v2" says how far the move
// has come, and a session already moved is read from the new layout only.
//
// Everything is a stateless function of the open connection it is given (the caller owns it and
// uses it from one thread at a time). Failing statements throw SQLiteError; the schema probe, the
// activity probe and single malformed rows never fail. The Kilo reader, whose store has this
// layout, uses the same operations.
//
// Scanning is incremental (SQLiteSessionScan): `list` gives a cheap stamp per session computed in
// SQL; `build` rebuilds the changed ones, large old-layout sessions (300 parts or more) from a
// resume record that lets the next build read only rows updated since.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/Kit/SQLiteSessionScan.h"
#include "Ludrel/Providers/OpenCode/OpenCodeRecords.h"
#include "Ludrel/Providers/OpenCode/OpenCodeRender.h"
#include "Ludrel/Util/SQLite.h"

namespace ludrel::OpenCodeDB {

// Which tables and columns a database has.
struct Schema {
    bool v1 = false;                    // "session" has "id"
    bool v2 = false;                    // "session_v2" has "id" and "session_message" exists
    std::set<std::string> sessionCols;  // of "session"
    std::set<std::string> v2Cols;       // of "session_v2"
    bool hasEvents = false;             // "event_sequence"
    bool hasMessage = false;
    bool hasPart = false;
    bool hasProject = false;
    bool hasWorkspace = false;          // "workspace" has "branch"
    // SQL appended to the old-layout session listing so that moved sessions are not listed twice;
    // its parameters (the migration cursor) in `v1FilterParams`.
    std::string v1Filter;
    std::vector<std::string> v1FilterParams;

    // The probe; never fails (anything unreadable counts as absent).
    explicit Schema(SQLiteDB& db);
    Schema() = default;
};

// The sessions of `table` ("session" or "session_v2") with these ids, by id; ids without a row are
// missing. Columns the table lacks read as absent.
std::map<std::string, OCSession> loadSessions(SQLiteDB& db, const Schema& schema, const std::string& table,
                                              const std::vector<std::string>& ids);

// Rows of "message" (session_id, id, time_created, time_updated, data) and "part" (session_id,
// message_id, id, time_created, time_updated, data); never fail. A row whose data is not a JSON
// object reads as an empty one.
OCMessage message(const SQLiteDB::Row& row);
OCPart part(const SQLiteDB::Row& row);
// Reads the message or part rows under the condition and order `tail`, with each row's session id.
std::vector<std::pair<std::string, OCMessage>> messages(SQLiteDB& db, const std::string& tail,
                                                        const SQLiteDB::Params& params);
std::vector<std::pair<std::string, OCPart>> parts(SQLiteDB& db, const std::string& tail,
                                                  const SQLiteDB::Params& params);

// ---- incremental scan ----

// Every session with its stamp: old-layout sessions ("v1|…") first, then new-layout ones ("v2|…").
std::vector<SQLiteSessionScan::Listed> list(SQLiteDB& db);
// Summaries (and resume records) of the changed sessions; `previous` holds their cached sources.
// With `uncounted`, it is set to the usage records among the rows read that held no count.
std::map<std::string, SQLiteSessionScan::Built> build(SQLiteDB& db, const std::string& dbPath,
                                                      const std::vector<SQLiteSessionScan::Listed>& changed,
                                                      const SQLiteSessionScan::Cache& previous,
                                                      int64_t* uncounted = nullptr);

// What the next build of a large old-layout session starts from.
struct Resume {
    static const std::set<std::string>& summaryPartTypes();  // tool, text, patch, file, compaction
    // Resume records are stored only for sessions with at least this many parts.
    static constexpr size_t minParts = 300;
    // Rows updated up to this long before a watermark are read again.
    static constexpr int64_t overlapMs = 2000;

    std::vector<OCMessage> messages;
    std::vector<OCPart> parts;                 // kept for summarising
    std::map<std::string, int64_t> partBytes;  // every part seen, dropped ones too
    int64_t droppedLatestMs = 0;
    int64_t messageWatermark = 0;
    int64_t partWatermark = 0;

    Resume() = default;
    Resume(std::vector<OCMessage> messages, std::vector<OCPart> parts, int64_t messageWatermark,
           int64_t partWatermark);
    // Drops parts the summary does not need (a step-finish part only when its message has one step and
    // usage of its own: tokens and a cost) and shortens assistant texts.
    void compactForStorage();
    int64_t droppedBytes() const;

    bool operator==(const Resume&) const = default;
    void fields(Archive& ar);
};
// Reads the rows of one session updated since the record's watermarks into it. False when the
// rows cannot be summarised from the record: a new step of a reply whose one step the record
// dropped (the reply now counts its steps, the first of which the record no longer holds).
bool mergeUpdates(SQLiteDB& db, const Schema& schema, const std::string& sessionID, Resume& state);

// ---- transcript entries ----

// What one load of a session read, handed back so that the next load reads only changed rows.
struct EntryCache {
    struct Message {
        int64_t created = 0;
        int64_t updated = 0;
        JSONObject info;
    };
    struct Part {
        std::string message;
        int64_t updated = 0;
        JSONObject data;
    };
    struct Row {
        int64_t order = 0;
        int64_t created = 0;
        int64_t updated = 0;
        std::optional<OpenCodeRender::Entry> entry;
    };
    std::map<std::string, Message> messages;
    std::map<std::string, Part> parts;
    std::map<std::string, Row> v2;
    bool isV2 = false;
};

struct LoadedEntries {
    std::optional<OCSession> session;
    std::vector<OpenCodeRender::Entry> entries;
    std::vector<JSONObject> legacyDiffs;
    EntryCache cache;
};
// One session's entries in display order. `isV2` unset: decided from the database. Rows of
// `reusing` whose update stamp is unchanged are not read again. Throws SQLiteError.
LoadedEntries loadEntries(const std::string& dbPath, const std::string& sessionID, std::optional<bool> isV2,
                          const std::optional<EntryCache>& reusing);
// The new-layout entries of a session, reusing and updating `cache.v2`.
std::vector<OpenCodeRender::Entry> loadV2Entries(SQLiteDB& db, const std::string& sessionID, EntryCache& cache);
// By creation time (absent first), then id.
bool messageOrder(const OCMessage& a, const OCMessage& b);

// Reads `table` rows of one session: all of them, or those with the given ids in chunks of 200
// (fewer than 2 ids per stamp needed reads all). Exposed for tests.
void fetchRows(SQLiteDB& db, const std::string& table, const std::string& columns, const std::string& sessionID,
               const std::vector<std::string>& ids, bool all, const SQLiteDB::EachHandler& body);

// ---- activity ----

enum class Activity { busy, settled };
// Whether the session's newest message is an assistant reply whose turn is still open. Never fails.
Activity activity(SQLiteDB& db, const std::string& sessionID, bool isV2);

}  // namespace ludrel::OpenCodeDB

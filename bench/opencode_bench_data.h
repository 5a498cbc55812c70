/*
 * Builds a synthetic SQLite database for benchmarks and turns a scan's output into the cache for a
 * following scan. generate() returns an existing finished database, or creates the schema and
 * fills it through one Writer inside a single transaction. For each session it inserts the session
 * row, then calls addMessage() in ascending message order, which writes the message, its parts and
 * the session's sequence row. Content depends only on the session and message numbers, so equal
 * arguments yield equal rows.
 */
#pragma once
// A generated OpenCode database (the old table layout OpenCode 1.x writes, with "event_sequence"),
// shared by the OpenCode and Kilo benchmarks: `sessions` sessions of `messages` messages each, every
// assistant message with a text, a tool call and a step-finish part. Written once into `folder` +
// "/" + `fileName` and reused while it exists with the same shape.

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <map>
#include <string>

#include "Ludrel/Model/ScanOutput.h"

namespace bench_opencode {

// The sources a scan produced, as the cache the next scan is given.
inline std::map<std::string, ludrel::CachedSource> cacheOf(const ludrel::ScanOutput& out) {
    std::map<std::string, ludrel::CachedSource> cache;
    // Copies each source under its key. emplace() keeps the entry already there, so the first
    // source wins if a key repeats.
    for (const ludrel::CachedSource& s : out.sources) cache.emplace(s.key, s);
    return cache;
}

// Owns the SQLite connection for its lifetime and closes it on destruction. Hand it on by
// reference, as addMessage() does, so that one object closes the handle.
class Writer {
public:
    explicit Writer(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot create " + path);
    }
    ~Writer() { sqlite3_close_v2(db_); }
    void exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            // Copy the message before freeing it: SQLite allocated the buffer, and the exception
            // needs text that outlives it.
            std::string m = err ? err : "?";
            sqlite3_free(err);
            throw std::runtime_error(m);
        }
    }
    // Inserts one row of text and integer columns through a prepared statement.
    void insert(const char* sql, std::initializer_list<std::string> texts, std::initializer_list<int64_t> ints) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db_, sql, -1, &st, nullptr);
        // SQLite numbers parameters from 1. All texts are bound before all integers, so the SQL
        // must put its text placeholders first; that is why callers list data ahead of the time
        // columns, unlike the table definition.
        int i = 1;
        for (const std::string& t : texts) sqlite3_bind_text(st, i++, t.data(), int(t.size()), SQLITE_TRANSIENT);
        for (int64_t v : ints) sqlite3_bind_int64(st, i++, v);
        sqlite3_step(st);
        sqlite3_finalize(st);
    }

private:
    sqlite3* db_ = nullptr;
};

// The statements have no IF NOT EXISTS, so they need an empty database; generate() removes any old
// file first.
inline const char* schema() {
    return "CREATE TABLE project(id TEXT PRIMARY KEY, worktree TEXT);"
           "CREATE TABLE session(id TEXT PRIMARY KEY, project_id TEXT, parent_id TEXT, directory TEXT, title TEXT,"
           " version TEXT, share_url TEXT, summary_diffs TEXT, agent TEXT, model TEXT, time_created INTEGER,"
           " time_updated INTEGER, time_archived INTEGER);"
           "CREATE TABLE message(id TEXT PRIMARY KEY, session_id TEXT, time_created INTEGER, time_updated INTEGER,"
           " data TEXT);"
           "CREATE INDEX message_session_idx ON message(session_id);"
           "CREATE TABLE part(id TEXT PRIMARY KEY, message_id TEXT, session_id TEXT, time_created INTEGER,"
           " time_updated INTEGER, data TEXT);"
           "CREATE INDEX part_session_idx ON part(session_id);"
           "CREATE INDEX part_message_idx ON part(message_id);"
           "CREATE TABLE event_sequence(aggregate_id TEXT PRIMARY KEY, seq INTEGER);";
}

// Zero padding makes text order match numeric order up to 999999: session 7 becomes "ses_000007".
inline std::string sessionID(int s) {
    char id[32];
    std::snprintf(id, sizeof id, "ses_%06d", s);
    return id;
}

// Appends message `m` (with its parts) to session `s`.
inline void addMessage(Writer& w, int s, int m, int64_t t) {
    char mid[48];
    std::snprintf(mid, sizeof mid, "msg_%06d_%06d", s, m);
    const std::string sid = sessionID(s);
    const std::string ts = std::to_string(t);
    // Even numbers are user messages and odd ones assistant messages, so a session opens with the
    // user. With t = 1750000010000 an assistant message completes at 1750000014000, before the
    // next message starts 10000 after t.
    const std::string data =
        m % 2 == 0 ? R"({"role":"user","time":{"created":)" + ts + R"(},"agent":"build"})"
                   : R"({"role":"assistant","modelID":"claude-sonnet-4-5","providerID":"anthropic","mode":"build",)"
                     R"("time":{"created":)" + ts + R"(,"completed":)" + std::to_string(t + 4000) +
                         R"(},"tokens":{"input":1200,"output":300,"reasoning":0,"cache":{"read":50,"write":7}},)"
                         R"("cost":0.012,"finish":"stop"})";
    w.insert("INSERT OR REPLACE INTO message(id, session_id, data, time_created, time_updated) VALUES(?, ?, ?, ?, ?)",
             {mid, sid, data}, {t, t});
    // k distinguishes the parts of one message in both id and time: part 2 of message 1 in session
    // 0 is "prt_000000_000001_2", stamped t + 2.
    auto part = [&](int k, const std::string& body) {
        char pid[64];
        std::snprintf(pid, sizeof pid, "prt_%06d_%06d_%d", s, m, k);
        w.insert("INSERT OR REPLACE INTO part(id, message_id, session_id, data, time_created, time_updated) "
                 "VALUES(?, ?, ?, ?, ?, ?)",
                 {pid, mid, sid, body}, {t + k, t + k});
    };
    // A user message has a single text part and leaves event_sequence untouched.
    if (m % 2 == 0) {
        part(0, R"({"type":"text","text":"Please change the cart total so that it includes tax, number )" +
                    std::to_string(m) + R"("})");
        return;
    }
    part(0, R"({"type":"text","text":"I changed the total and ran the tests; everything passes now."})");
    // The edited path cycles through nine files, cart0.js to cart8.js; message 13 edits cart4.js.
    part(1, R"({"type":"tool","tool":"edit","callID":"toolu_)" + std::to_string(m) +
                R"(","state":{"status":"completed","input":{"filePath":"/home/dev/shop/src/cart)" +
                std::to_string(m % 9) + R"(.js","oldString":"a + b","newString":"a + b + tax"},"output":"ok",)"
                R"("time":{"start":)" + ts + R"(,"end":)" + ts + "}}}");
    // Repeats the token counts and cost of the message row above; change both together to keep
    // them in agreement.
    part(2, R"({"type":"step-finish","reason":"stop","tokens":{"input":1200,"output":300,"reasoning":0,)"
            R"("cache":{"read":50,"write":7}},"cost":0.012})");
    // The session id is the primary key, so each assistant message replaces the previous row.
    // After messages 0 to 3, one row remains with seq 4.
    w.insert("INSERT OR REPLACE INTO event_sequence VALUES(?, ?)", {sid}, {int64_t(m + 1)});
}

// The database path; generated when missing.
inline std::string generate(const std::string& folder, const std::string& fileName, int sessions, int messages) {
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + fileName;
    const std::string done = path + ".complete";
    // Reuse needs both the database and its marker; a database without a marker is deleted and
    // rebuilt.
    if (std::filesystem::exists(done) && std::filesystem::exists(path)) return path;
    std::filesystem::remove(path);
    Writer w(path);
    w.exec(schema());
    // One transaction covers every row, which spares SQLite a commit per insert.
    w.exec("BEGIN");
    w.insert("INSERT INTO project VALUES('prj_1', '/home/dev/shop')", {}, {});
    for (int s = 0; s < sessions; ++s) {
        // Widening before multiplying matters: s * 3600000 would overflow a 32-bit int from
        // session 597. Session 2 starts at 1750007200000, and its message 3 is stamped
        // 1750007230000.
        const int64_t start = 1750000000000 + int64_t(s) * 3600000;
        w.insert("INSERT INTO session(id, project_id, directory, title, version, time_created, time_updated) "
                 "VALUES(?, 'prj_1', '/home/dev/shop', ?, '1.19.5', ?, ?)",
                 {sessionID(s), "Session " + std::to_string(s)}, {start, start});
        for (int m = 0; m < messages; ++m) addMessage(w, s, m, start + int64_t(m) * 10000);
    }
    w.exec("COMMIT");
    // Written after COMMIT, so a first run that throws midway leaves no marker and the next call
    // starts over.
    std::ofstream(done) << "ok";
    return path;
}

}  // namespace bench_opencode

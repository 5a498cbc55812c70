/*
 * Creates the tables of either layout with SQL and fills them row by row. v1 or v2 has to run
 * before the row methods that use its tables, while kv makes its own. The row methods insert or
 * replace, so a second call with the same id rewrites the row, which is how tests edit a message.
 * The free functions make JSON for the data column of messages and parts, and times are in
 * milliseconds throughout.
 */
#pragma once
// OpenCode databases made by the tests: the old layout, the new one, or both with a migration row,
// with a few lines of each table's real JSON shapes.

#include <string>

#include "Ludrel/TestSupport.h"
#include "Support/SQLiteWriter.h"

namespace ludrel::testing {

// Also the plain writer the other SQLite-backed readers' tests build their stores with.
class OpenCodeWriter : public SQLiteWriter {
public:
    using SQLiteWriter::SQLiteWriter;

    // The old layout as OpenCode 1.x writes it.
    void v1(bool events = true) {
        // The columns of message and part have to keep this order, because the inserts below give
        // values by position. There are no foreign keys, so tests may write messages without a
        // session, or delete a message and leave its parts.
        exec("CREATE TABLE project(id TEXT PRIMARY KEY, worktree TEXT);"
             "CREATE TABLE workspace(id TEXT PRIMARY KEY, branch TEXT);"
             "CREATE TABLE session(id TEXT PRIMARY KEY, project_id TEXT, workspace_id TEXT, parent_id TEXT,"
             " directory TEXT, title TEXT, version TEXT, share_url TEXT, summary_diffs TEXT, agent TEXT, model TEXT,"
             " time_created INTEGER, time_updated INTEGER, time_archived INTEGER);"
             "CREATE TABLE message(id TEXT PRIMARY KEY, session_id TEXT, time_created INTEGER, time_updated INTEGER,"
             " data TEXT);"
             "CREATE TABLE part(id TEXT PRIMARY KEY, message_id TEXT, session_id TEXT, time_created INTEGER,"
             " time_updated INTEGER, data TEXT);");
        // The table starts empty: a test that wants a sequence inserts and raises it itself.
        if (events) exec("CREATE TABLE event_sequence(aggregate_id TEXT PRIMARY KEY, seq INTEGER);");
    }
    // The new layout.
    void v2(bool seq = true) {
        exec("CREATE TABLE session_v2(id TEXT PRIMARY KEY, project_id TEXT, parent_id TEXT, directory TEXT,"
             " title TEXT, version TEXT, time_created INTEGER, time_updated INTEGER, time_idle INTEGER);");
        // Without seq the record method cannot be used, as it names that column.
        exec(std::string("CREATE TABLE session_message(id TEXT PRIMARY KEY, session_id TEXT, type TEXT,") +
             (seq ? " seq INTEGER," : "") + " time_created INTEGER, time_updated INTEGER, data TEXT);");
    }
    // The value is stored as it comes, so a test can also put in text that is no JSON. A second
    // call replaces the one migration row.
    void kv(const std::string& value) {
        exec("CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, value TEXT);");
        exec("INSERT OR REPLACE INTO kv VALUES('migration.v1-v2', " + quoted(value) + ");");
    }

    void session(const std::string& id, int64_t created, const std::string& title = "Fix the cart",
                 const std::string& directory = "/home/dev/shop", const std::string& extra = "") {
        // extra is the parent's id. When it is empty the column is left out and stays NULL instead
        // of holding an empty text. The created time also serves as the update time.
        exec("INSERT OR REPLACE INTO session(id, directory, title, version, time_created, time_updated" +
             std::string(extra.empty() ? "" : ", parent_id") + ") VALUES(" + quoted(id) + ", " + quoted(directory) +
             ", " + quoted(title) + ", '1.19.5', " + std::to_string(created) + ", " + std::to_string(created) +
             (extra.empty() ? "" : ", " + quoted(extra)) + ");");
    }
    void message(const std::string& session, const std::string& id, int64_t time, const std::string& data,
                 int64_t updated = -1) {
        // A negative updated means the same time as created, while 0 is stored as 0. Giving an
        // older time here is how tests back-date a row.
        exec("INSERT OR REPLACE INTO message VALUES(" + quoted(id) + ", " + quoted(session) + ", " +
             std::to_string(time) + ", " + std::to_string(updated < 0 ? time : updated) + ", " + quoted(data) + ");");
    }
    void part(const std::string& session, const std::string& message, const std::string& id, int64_t time,
              const std::string& data, int64_t updated = -1) {
        // The arguments run session, message, id, but the table starts with id, message, session;
        // all three are text, so SQLite would not notice a swap.
        exec("INSERT OR REPLACE INTO part VALUES(" + quoted(id) + ", " + quoted(message) + ", " + quoted(session) + ", " +
             std::to_string(time) + ", " + std::to_string(updated < 0 ? time : updated) + ", " + quoted(data) + ");");
    }
    void sessionV2(const std::string& id, int64_t created, const std::string& title = "New layout") {
        exec("INSERT OR REPLACE INTO session_v2(id, directory, title, version, time_created, time_updated) VALUES(" +
             quoted(id) + ", '/home/dev/shop', " + quoted(title) + ", '2.0.0', " + std::to_string(created) + ", " +
             std::to_string(created) + ");");
    }
    void record(const std::string& session, const std::string& id, const std::string& type, int64_t seq,
                int64_t time, const std::string& data) {
        // Columns are named here because v2 can leave seq out, which would shift values given by
        // position.
        exec("INSERT OR REPLACE INTO session_message(id, session_id, type, seq, time_created, time_updated, data) "
             "VALUES(" + quoted(id) + ", " + quoted(session) + ", " + quoted(type) + ", " + std::to_string(seq) + ", " +
             std::to_string(time) + ", " + std::to_string(time) + ", " + quoted(data) + ");");
    }

};

// JSON of the old layout's rows.
inline std::string userMessage(int64_t created) {
    return R"({"role":"user","time":{"created":)" + std::to_string(created) + "}}";
}
inline std::string assistantMessage(int64_t created, int64_t input, int64_t output, const std::string& more = "") {
    // The reply completes one second after created. more goes in before the closing brace as it
    // is, so it has to start with a comma.
    return R"({"role":"assistant","modelID":"claude-sonnet-4-5","providerID":"anthropic","time":{"created":)" +
           std::to_string(created) + R"(,"completed":)" + std::to_string(created + 1000) +
           R"(},"tokens":{"input":)" + std::to_string(input) + R"(,"output":)" + std::to_string(output) +
           R"(,"reasoning":0,"cache":{"read":10,"write":2}},"cost":0.01)" + more + "}";
}
inline std::string textPart(const std::string& text) {
    // The text is not escaped: a quote, a backslash or a line break in it would make the JSON
    // invalid.
    return R"({"type":"text","text":")" + text + R"("})";
}

}  // namespace ludrel::testing

/*
 * Creates the editor's tables when constructed, then adds or removes one row per call. Composers
 * and bubbles share one key-value table and are told apart by key, such as "composerData:c1" and
 * "bubbleId:c1:u1". The JSON is stored as given, so a test can write a broken or empty document
 * too.
 */
#pragma once
// Builds Cursor editor databases for tests: the global "state.vscdb" (cursorDiskKV, optionally
// composerHeaders) and workspace storage folders.

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "Support/SQLiteWriter.h"

namespace ludrel::testing {

class CursorDB : public SQLiteWriter {
public:
    explicit CursorDB(const std::string& path, bool headersTable = true) : SQLiteWriter(path) {
        // REPLACE on conflict lets the plain INSERTs below overwrite a key: SQLite deletes the old
        // row and adds a new one. IF NOT EXISTS lets a test open the same path a second time.
        exec("CREATE TABLE IF NOT EXISTS cursorDiskKV(key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB);"
             "CREATE TABLE IF NOT EXISTS ItemTable(key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB);");
        // header() writes to this table, so it needs a database that has it.
        if (headersTable)
            exec("CREATE TABLE IF NOT EXISTS composerHeaders(composerId TEXT PRIMARY KEY, lastUpdatedAt INTEGER, workspaceId TEXT,"
                 " value TEXT);");
    }

    // A value stored as TEXT, or as a BLOB of the same bytes.
    void kv(const std::string& key, const std::string& json, bool blob = false) {
        exec("INSERT INTO cursorDiskKV VALUES(" + quoted(key) + ", " + (blob ? "CAST(" + quoted(json) + " AS BLOB)" : quoted(json)) + ");");
    }
    void composer(const std::string& id, const std::string& json, bool blob = false) { kv("composerData:" + id, json, blob); }
    void bubble(const std::string& composer, const std::string& id, const std::string& json) {
        kv("bubbleId:" + composer + ":" + id, json);
    }
    void remove(const std::string& key) { exec("DELETE FROM cursorDiskKV WHERE key = " + quoted(key) + ";"); }
    void header(const std::string& id, long long updated, const std::string& workspace, const std::string& value) {
        exec("INSERT OR REPLACE INTO composerHeaders VALUES(" + quoted(id) + ", " + std::to_string(updated) + ", " + quoted(workspace) +
             ", " + quoted(value) + ");");
    }
    void item(const std::string& key, const std::string& json) {
        exec("INSERT INTO ItemTable VALUES(" + quoted(key) + ", " + quoted(json) + ");");
    }
};

inline void writeText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file on return.
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace ludrel::testing

#pragma once
// Builds Cursor editor databases for tests: the global "state.vscdb" (cursorDiskKV, optionally
// composerHeaders) and workspace storage folders.

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace ludrel::testing {

class CursorDB {
public:
    explicit CursorDB(const std::string& path, bool headersTable = true) : path_(path) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot create " + path);
        exec("CREATE TABLE IF NOT EXISTS cursorDiskKV(key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB);"
             "CREATE TABLE IF NOT EXISTS ItemTable(key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB);");
        if (headersTable)
            exec("CREATE TABLE IF NOT EXISTS composerHeaders(composerId TEXT PRIMARY KEY, lastUpdatedAt INTEGER, workspaceId TEXT,"
                 " value TEXT);");
    }
    ~CursorDB() { sqlite3_close_v2(db_); }
    CursorDB(const CursorDB&) = delete;
    CursorDB& operator=(const CursorDB&) = delete;

    void exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::string message = err ? err : "?";
            sqlite3_free(err);
            throw std::runtime_error(message + " in " + sql);
        }
    }

    static std::string quoted(const std::string& text) {
        std::string out = "'";
        for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
        return out + "'";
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

private:
    std::string path_;
    sqlite3* db_ = nullptr;
};

inline void writeText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace ludrel::testing

#pragma once
// Writes the SQLite stores that tests, benchmarks and fuzz targets hand to the readers: the agents'
// own databases, built in a scratch folder. The readers' SQLiteDB never creates or writes a file,
// so this is the one writer of such stores outside the agents themselves.
//
// Failure policy: any error of SQLite (open, a statement, a bind) throws std::runtime_error with
// SQLite's message and the statement, so a fixture that cannot be built stops its test loudly
// instead of leaving a half-written store that the reader would then be blamed for.
//
// Statements given to `run` are prepared once and kept for the writer's life: generators insert
// hundreds of thousands of rows through the same few statements.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace ludrel::testing {

class SQLiteWriter {
public:
    // A parameter bound as a BLOB of these bytes (text parameters are bound as TEXT).
    struct Blob {
        std::string_view bytes;
    };

    // Opens or creates the store, making its folder; `fresh` removes an earlier file first.
    explicit SQLiteWriter(const std::string& path, bool fresh = false) : path_(path) {
        const std::filesystem::path p(path);
        if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
        if (fresh) std::filesystem::remove(p);
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close_v2(db_);
            throw std::runtime_error("cannot create " + path + ": " + message);
        }
    }
    ~SQLiteWriter() {
        for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
        sqlite3_close_v2(db_);
    }
    SQLiteWriter(const SQLiteWriter&) = delete;
    SQLiteWriter& operator=(const SQLiteWriter&) = delete;

    // Runs one or more statements without parameters (schema, pragmas, BEGIN/COMMIT).
    void exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            const std::string message = err ? err : "?";
            sqlite3_free(err);
            throw std::runtime_error(message + " in " + sql);
        }
    }

    // Runs one statement with positional parameters: text (string_view, std::string, const char*),
    // integers, doubles, Blob, or nullptr for NULL.
    template <class... Args>
    void run(const std::string& sql, const Args&... args) {
        sqlite3_stmt* stmt = prepared(sql);
        int index = 0;
        (bind(stmt, ++index, args), ...);
        const int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) fail(sql);
    }

    // A text as an SQL literal, for statements built as text.
    static std::string quoted(std::string_view text) {
        std::string out = "'";
        for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
        return out + "'";
    }

    sqlite3* handle() const { return db_; }
    const std::string& path() const { return path_; }

private:
    sqlite3_stmt* prepared(const std::string& sql) {
        auto it = statements_.find(sql);
        if (it != statements_.end()) return it->second;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) fail(sql);
        return statements_.emplace(sql, stmt).first->second;
    }

    template <class T>
    void bind(sqlite3_stmt* stmt, int index, const T& value) {
        int rc;
        if constexpr (std::is_same_v<T, Blob>)
            rc = sqlite3_bind_blob64(stmt, index, value.bytes.data(), value.bytes.size(), SQLITE_TRANSIENT);
        else if constexpr (std::is_same_v<T, std::nullptr_t>)
            rc = sqlite3_bind_null(stmt, index);
        else if constexpr (std::is_same_v<T, bool> || std::is_integral_v<T>)
            rc = sqlite3_bind_int64(stmt, index, static_cast<sqlite3_int64>(value));
        else if constexpr (std::is_floating_point_v<T>)
            rc = sqlite3_bind_double(stmt, index, static_cast<double>(value));
        else {
            const std::string_view text(value);
            rc = sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        if (rc != SQLITE_OK) fail("binding parameter " + std::to_string(index));
    }

    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in " + what);
    }

    std::string path_;
    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace ludrel::testing

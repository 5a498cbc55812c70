/*
 * Gives a test its own SQLite file to fill through a writer and to read back through a separate
 * reading connection.
 */
#pragma once
// Crush databases made by the tests, in the schema Crush writes, and a few rows of its real shapes.

#include <string>

#include "Ludrel/TestSupport.h"
#include "Support/SQLiteWriter.h"
#include "Ludrel/Util/SQLite.h"

namespace ludrel::testing {

inline constexpr const char* kCrushSchema =
    "CREATE TABLE sessions (id TEXT PRIMARY KEY, parent_session_id TEXT, title TEXT, message_count INTEGER"
    " NOT NULL DEFAULT 0, prompt_tokens INTEGER NOT NULL DEFAULT 0, completion_tokens INTEGER NOT NULL DEFAULT 0,"
    " cost REAL NOT NULL DEFAULT 0.0, updated_at INTEGER, created_at INTEGER, summary_message_id TEXT);"
    "CREATE TABLE files (id TEXT PRIMARY KEY, session_id TEXT NOT NULL, path TEXT, content TEXT,"
    " version INTEGER NOT NULL DEFAULT 0, created_at INTEGER, updated_at INTEGER);"
    "CREATE TABLE messages (id TEXT PRIMARY KEY, session_id TEXT, role TEXT, parts TEXT, model TEXT,"
    " created_at INTEGER, updated_at INTEGER, finished_at INTEGER, provider TEXT,"
    " is_summary_message INTEGER NOT NULL DEFAULT 0);";

// The members depend on their order: the folder comes before the path built from it, and the path
// before the writer that opens it. Destruction runs backwards, so the writer goes before the
// folder.
struct CrushDB {
    TempDir dir;
    std::string path = dir.path() + "/crush.db";
    SQLiteWriter w{path};
    // The writer is already open here; another schema replaces the default one entirely.
    explicit CrushDB(const char* schema = kCrushSchema) { w.exec(schema); }
    SQLiteDB open() const { return SQLiteDB::openForReading(path); }
};

}  // namespace ludrel::testing

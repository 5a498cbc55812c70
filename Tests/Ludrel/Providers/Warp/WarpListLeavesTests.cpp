#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Ludrel/TestSupport.h"
#include "Support/SQLiteWriter.h"
#include "Support/WarpListingText.h"
#include "Ludrel/Providers/Warp/WarpListLeaves.h"
#include "Ludrel/Providers/Warp/WarpStore.h"

namespace warp_list_leaves_tests {

using namespace ludrel;
using namespace ludrel::testing;

namespace {

constexpr const char* kSchema =
    "CREATE TABLE agent_conversations (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, conversation_id TEXT NOT NULL,"
    " conversation_data TEXT NOT NULL, last_modified_at TIMESTAMP NOT NULL);"
    "CREATE TABLE ai_queries (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, exchange_id TEXT NOT NULL, conversation_id TEXT NOT NULL,"
    " start_ts DATETIME NOT NULL, input TEXT NOT NULL, working_directory TEXT, output_status TEXT NOT NULL,"
    " model_id TEXT NOT NULL DEFAULT '');";

std::string conversation(int c) { return "c-" + std::to_string(1000 + c); }

void addQuery(SQLiteWriter& w, int c, int q, size_t inputBytes = 200) {
    const std::string input = "[{\"Query\":{\"text\":\"" + std::string(inputBytes, static_cast<char>('a' + q % 26)) + "\"}}]";
    w.run("INSERT INTO ai_queries (exchange_id, conversation_id, start_ts, input, working_directory, output_status) VALUES (?, ?, ?, ?, '/w', ?)",
          "x" + std::to_string(q), conversation(c), "2025-06-01 10:" + std::to_string(10 + q % 50) + ":00", input,
          q % 4 == 3 ? "\"Failed\"" : "\"Completed\"");
}

void addConversation(SQLiteWriter& w, int c) {
    w.run("INSERT INTO agent_conversations (conversation_id, conversation_data, last_modified_at) VALUES (?, ?, ?)", conversation(c),
          "{\"title\":\"t" + std::to_string(c) + "\"}", "2025-06-01 12:00:00");
}

}  // namespace

// A listing that takes the leaves left unchanged from the last one gives what a listing that reads
// both tables whole gives, after every kind of change a store sees between two scans: a query
// added, one's status or start edited in place (also where the status lies on an overflow page of a
// long input), queries and conversations added or removed, rows deleted all over the table, the
// store vacuumed, and a write-ahead log that holds pages (read whole then) and one checkpointed
// away. A single edit reads no more than the leaves it touched.
TEST(WarpListLeaves, EveryKindOfChangeIsSeenByTheNextListing) {
    TempDir dir;
    const std::string path = dir.path() + "/warp.sqlite";
    SQLiteWriter w(path);
    w.exec(kSchema);
    w.exec("BEGIN");
    for (int c = 0; c < 40; ++c) {
        addConversation(w, c);
        // The queries of a conversation taken up again later lie in two stretches of the table.
        for (int q = 0; q < 12; ++q) addQuery(w, c, q, c % 9 == 4 && q == 5 ? 9000 : 200);
    }
    for (int c = 0; c < 40; c += 3)
        for (int q = 12; q < 15; ++q) addQuery(w, c, q);
    w.exec("COMMIT");
    const std::string longRow = "(SELECT rowid FROM ai_queries WHERE length(input) > 5000 LIMIT 1)";

    struct Step {
        const char* change;
        std::string sql;
        bool fast;         // the listing takes the leaves from the last one
        size_t mostRead;   // leaves read through SQLite at most, when fast
    };
    const std::vector<Step> steps{
        {"first listing", "", true, 10000},
        {"nothing changed", "", true, 0},
        {"a query added",
         "INSERT INTO ai_queries (exchange_id, conversation_id, start_ts, input, output_status) "
         "VALUES ('n1', 'c-1007', '2025-07-01 09:00:00', '[]', '\"Completed\"')",
         true, 2},
        {"a status edited in place", "UPDATE ai_queries SET output_status = '\"Cancelled\"' WHERE rowid = 200", true, 1},
        {"a start edited in place", "UPDATE ai_queries SET start_ts = '2025-06-01 10:59:59' WHERE rowid = 37", true, 1},
        {"a status behind a long input", "UPDATE ai_queries SET output_status = '\"Cancelled\"' WHERE rowid = " + longRow, true, 1},
        {"a conversation's row edited", "UPDATE agent_conversations SET last_modified_at = '2025-06-02 12:00:00' WHERE rowid = 5", true, 1},
        {"a conversation added",
         "INSERT INTO agent_conversations (conversation_id, conversation_data, last_modified_at) VALUES ('c-2000', '{}', '2025-06-03');"
         "INSERT INTO ai_queries (exchange_id, conversation_id, start_ts, input, output_status) "
         "VALUES ('n2', 'c-2000', '2025-06-03 08:00:00', '[]', 'InProgress')",
         true, 3},
        {"a conversation removed", "DELETE FROM agent_conversations WHERE conversation_id = 'c-1012'; DELETE FROM ai_queries WHERE conversation_id = 'c-1012'",
         true, 10000},
        {"rows deleted all over", "DELETE FROM ai_queries WHERE rowid % 7 = 0", true, 10000},
        {"many rows added", "INSERT INTO ai_queries (exchange_id, conversation_id, start_ts, input, output_status) "
                            "SELECT 'm' || rowid, conversation_id, start_ts, input, output_status FROM ai_queries WHERE rowid < 150",
         true, 10000},
        {"vacuumed", "VACUUM", true, 10000},
        {"a log that holds pages", "PRAGMA journal_mode = WAL; UPDATE ai_queries SET start_ts = 5 WHERE rowid = 90", false, 0},
        {"the log checkpointed away", "PRAGMA wal_checkpoint(TRUNCATE)", true, 10000},
        {"an edit after the checkpoint", "PRAGMA wal_checkpoint(TRUNCATE); UPDATE ai_queries SET output_status = 'x' WHERE rowid = 91;"
                                         "PRAGMA wal_checkpoint(TRUNCATE)",
         true, 1},
    };
    WarpStore::ListLeaves kept;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        if (!step.sql.empty()) w.exec(step.sql);
        SQLiteDB whole = SQLiteDB::openForReading(path);
        WarpStore::QueryRows rows;
        const std::string want = warpListingText(WarpStore::list(whole, &rows), rows);
        ASSERT_FALSE(rows.empty());

        SQLiteDB read = SQLiteDB::openForReading(path);
        WarpStore::QueryRows leafRows;
        std::vector<SQLiteSessionScan::Listed> listed = WarpStore::list(read, &leafRows, &kept);
        EXPECT_EQ(kept.current(), step.fast);
        // The tally's function is gone from the connection with the read.
        EXPECT_THROW(read.each("SELECT ludrel_warp_stretches('a', 1, 'Completed', 1)", {}, [](const SQLiteDB::Row&) {}), SQLiteError);
        const std::string got = warpListingText(listed, kept.current() ? kept.queries() : leafRows);
        EXPECT_EQ(got, want);
        if (step.fast) {
            EXPECT_LE(kept.leavesRead(), step.mostRead);
            EXPECT_TRUE(leafRows.empty());
        }
    }
}

// Tables the leaves cannot stand for are read whole: conversations without rowids beside queries
// kept by leaf, and a store whose queries' table is not a tree of pages that hold together (its root
// overwritten), whose stamps are then SQLite's own reading or its error.
TEST(WarpListLeaves, StoresTheLeavesCannotStandForAreReadWhole) {
    TempDir dir;
    {
        const std::string path = dir.path() + "/norowid.sqlite";
        SQLiteWriter w(path);
        w.exec("CREATE TABLE agent_conversations (conversation_id TEXT PRIMARY KEY, conversation_data TEXT, last_modified_at TEXT) WITHOUT ROWID;"
               "CREATE TABLE ai_queries (conversation_id TEXT, start_ts TEXT, output_status TEXT);"
               "INSERT INTO agent_conversations VALUES ('a', '{}', 'm'); INSERT INTO ai_queries VALUES ('a', '2025', 'Completed');");
        SQLiteDB h = SQLiteDB::openForReading(path);
        WarpStore::ListLeaves kept;
        const auto listed = WarpStore::list(h, nullptr, &kept);
        EXPECT_TRUE(kept.current());
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].fingerprint, "m|2|1|2025|1");
    }
    const std::string path = dir.path() + "/warp.sqlite";
    {
        SQLiteWriter w(path);
        w.exec(kSchema);
        w.exec("BEGIN");
        for (int c = 0; c < 10; ++c) {
            addConversation(w, c);
            for (int q = 0; q < 20; ++q) addQuery(w, c, q);
        }
        w.exec("COMMIT");
    }
    int64_t leaf = 0;
    {
        SQLiteDB h = SQLiteDB::openForReading(path);
        leaf = h.scalarInt("SELECT rootpage FROM sqlite_schema WHERE name = 'ai_queries'").value_or(0);
    }
    ASSERT_GT(leaf, 0);
    // Its root, an interior page, made to point at pages that are no leaves of it.
    for (const unsigned char fill : {0x00, 0x05, 0x0D, 0xFF}) {
        SCOPED_TRACE(int(fill));
        {
            FILE* f = std::fopen(path.c_str(), "r+b");
            ASSERT_NE(f, nullptr);
            std::vector<unsigned char> page(4096, fill);
            page[0] = 0x05;
            std::fseek(f, static_cast<long>((leaf - 1) * 4096), SEEK_SET);
            std::fwrite(page.data(), 1, page.size(), f);
            std::fclose(f);
        }
        SQLiteDB h = SQLiteDB::openForReading(path);
        WarpStore::ListLeaves kept;
        std::optional<std::vector<SQLiteSessionScan::Listed>> listed;
        try {
            listed = WarpStore::list(h, nullptr, &kept);
        } catch (const SQLiteError&) {
        }
        EXPECT_FALSE(kept.current());
    }
}

}  // namespace warp_list_leaves_tests

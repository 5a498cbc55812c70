#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "Ludrel/Providers/Crush/CrushProvider.h"
#include "Ludrel/Providers/Cursor/CursorProvider.h"
#include "Ludrel/Providers/Kit/SQLiteSessionScan.h"
#include "Ludrel/Providers/Kiro/KiroProvider.h"
#include "Ludrel/Providers/OpenCode/OpenCodeFixture.h"
#include "Ludrel/Providers/Warp/WarpProvider.h"
#include "Ludrel/Providers/Zed/ZedProvider.h"

namespace database_rescan_tests {

using namespace ludrel;
using namespace ludrel::testing;

namespace {

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::map<std::string, CachedSource> cacheOf(ScanOutput out) {
    std::map<std::string, CachedSource> cache;
    for (CachedSource& s : out.sources) cache.emplace(s.key, std::move(s));
    return cache;
}

}  // namespace

// The database readers of the Kiro command-line tool, Warp and Zed, each over its fixture database:
// a rescan with nothing changed opens no database, and after one conversation's row changed only
// that conversation (and the rows that gave no session yet) is built again, the others kept from the
// cache.
TEST(DatabaseRescan, OnlyTheChangedConversationIsBuiltAgain) {
    struct Case {
        const char* name;
        std::shared_ptr<AgentProvider> reader;
        std::string database;  // under the home, made from the fixture's "<file>.sql"
        std::string change;    // SQL that changes one conversation's row
    };
    const std::vector<Case> cases = {
        {"kiro", std::make_shared<KiroProvider>(), ".local/share/kiro-cli/data.sqlite3",
         "UPDATE conversations_v2 SET updated_at = updated_at + 1000 WHERE conversation_id = 'a1'"},
        {"warp", std::make_shared<WarpProvider>(), ".local/state/warp-terminal/warp.sqlite",
         "UPDATE agent_conversations SET last_modified_at = '2025-07-01 00:00:00' WHERE id = 1"},
        {"zed", std::make_shared<ZedProvider>(), ".local/share/zed/threads/threads.db",
         "UPDATE threads SET updated_at = '2025-07-01T00:00:00Z' WHERE rowid = 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        const std::string db = home.path() + "/" + c.database;
        std::filesystem::create_directories(std::filesystem::path(db).parent_path());
        SQLiteWriter(db).exec(fileText(std::string(TOVARIN_FIXTURES) + "/kiro-warp-zed/home/" + c.database + ".sql"));
        const ProviderContext ctx = homeContext(home.path());

        const ScanOutput first = c.reader->scan(ctx, {});
        ASSERT_TRUE(first.errors.empty());
        ASSERT_GE(first.parsedCount, 2);
        const auto cache = cacheOf(first);

        const ScanOutput again = c.reader->scan(ctx, cache);
        EXPECT_EQ(again.parsedCount, 0);
        EXPECT_EQ(again.sources.size(), first.sources.size());
        {
            // Not even opened: the same size and time over bytes that are no database read as before.
            const std::string stored = fileText(db);
            const auto time = std::filesystem::last_write_time(db);
            std::ofstream(db, std::ios::binary | std::ios::trunc) << std::string(stored.size(), 'x');
            std::filesystem::last_write_time(db, time);
            const ScanOutput unopened = c.reader->scan(ctx, cache);
            EXPECT_TRUE(unopened.errors.empty());
            EXPECT_EQ(unopened.sources, again.sources);
            std::ofstream(db, std::ios::binary | std::ios::trunc) << stored;
            std::filesystem::last_write_time(db, time);
        }

        SQLiteWriter(db).exec(c.change);
        // A later write time, as a write a second later would leave.
        std::filesystem::last_write_time(db, std::filesystem::last_write_time(db) + std::chrono::seconds(2));
        // Rows that gave no session (the fixtures hold some that are not JSON or have no prompt) are
        // tried again at the next few changes of the database; every other row is kept.
        int64_t retried = 0;
        for (const auto& [key, source] : cache) retried += source.fingerprint.starts_with("retry-");
        const ScanOutput changed = c.reader->scan(ctx, cache);
        EXPECT_TRUE(changed.errors.empty());
        EXPECT_EQ(changed.parsedCount, 1 + retried);
        EXPECT_GE(changed.reusedCount, 1);
        EXPECT_EQ(changed.sources.size(), first.sources.size());
    }
}

// A Crush, a Kiro command-line and a Cursor Agent database held by the agent past the busy time-out:
// the scan reads the file as it stands (the sessions are kept, one sentence names the database), and
// the next scan, the lock gone, reads the database again and sees what the agent committed.
TEST(DatabaseRescan, LockedPastTheBusyTimeOutKeepsTheSessionsAndReadsAgain) {
    struct Case {
        const char* name;
        std::shared_ptr<AgentProvider> reader;
        std::string fixture;   // the fixture's "<file>.sql", under Tests/fixtures
        std::string database;  // under the home
        std::string id;        // the session the agent changes while it holds the lock
        std::string change;
        std::string before, after;  // that session's title
    };
    const std::vector<Case> cases = {
        {"crush", std::make_shared<CrushProvider>(), "crush/home/work/shop/.crush/crush.db.sql", "work/shop/.crush/crush.db",
         "0b5c7d1e-cart", "UPDATE sessions SET title = 'Fix the cart sum', updated_at = updated_at + 10 WHERE id = '0b5c7d1e-cart'",
         "Fix the cart total", "Fix the cart sum"},
        {"kiro", std::make_shared<KiroProvider>(), "kiro-warp-zed/home/.local/share/kiro-cli/data.sqlite3.sql",
         ".local/share/kiro-cli/data.sqlite3", "a1",
         "UPDATE conversations_v2 SET updated_at = updated_at + 1000, value = replace(value, 'Add a health check endpoint', "
         "'Add a readiness endpoint') WHERE conversation_id = 'a1'",
         "Add a health check endpoint", "Add a readiness endpoint"},
        {"cursor agent", std::make_shared<CursorProvider>(),
         "cursor/home/.cursor/chats/5e2a9c7d1b3f4e6a8c0d2f4b6a8c0e1f/c2a9e4b1-store-only/store.db.sql",
         ".cursor/chats/5e2a9c7d1b3f4e6a8c0d2f4b6a8c0e1f/c2a9e4b1-store-only/store.db", "c2a9e4b1-store-only",
         "UPDATE meta SET value = replace(value, '\"New Agent\"', '\"Header typo\"') WHERE key = '0'",
         "Fix the typo in the header", "Header typo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        const std::string db = home.path() + "/" + c.database;
        std::filesystem::create_directories(std::filesystem::path(db).parent_path());
        SQLiteWriter(db).exec(fileText(std::string(TOVARIN_FIXTURES) + "/" + c.fixture));
        home.file(".local/share/crush/projects.json", R"({"projects": [{"path": "~/work/shop", "data_dir": "~/work/shop/.crush"}]})");
        const ProviderContext ctx = homeContext(home.path());
        auto titleOf = [&](const ScanOutput& out) {
            for (const SessionSummary& s : out.summaries())
                if (s.nativeID() == c.id) return s.title;
            return std::string("(none)");
        };

        const ScanOutput first = c.reader->scan(ctx, {});
        ASSERT_TRUE(first.errors.empty());
        ASSERT_EQ(titleOf(first), c.before);

        SQLiteWriter agent(db);
        agent.exec("PRAGMA journal_mode = DELETE; BEGIN EXCLUSIVE; " + c.change);
        // The watcher saw a write: the file's time moves on while the agent still holds the lock.
        std::filesystem::last_write_time(db, std::filesystem::last_write_time(db) + std::chrono::seconds(2));
        const ScanOutput locked = c.reader->scan(ctx, cacheOf(first));
        ASSERT_EQ(locked.errors.size(), 1u);
        EXPECT_EQ(locked.errors[0], SQLiteSessionScan::lockedSentence(db));
        EXPECT_EQ(locked.summaries().size(), first.summaries().size());
        EXPECT_EQ(titleOf(locked), c.before);

        agent.exec("COMMIT");
        const ScanOutput next = c.reader->scan(ctx, cacheOf(locked));
        EXPECT_TRUE(next.errors.empty());
        EXPECT_EQ(next.summaries().size(), first.summaries().size());
        EXPECT_EQ(titleOf(next), c.after);
    }
}

}  // namespace database_rescan_tests

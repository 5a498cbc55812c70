#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>

#include "Ludrel/Providers/Antigravity/AntigravityProvider.h"
#include "Ludrel/Providers/Roo/RooProvider.h"
#include "Ludrel/Providers/Codex/CodexProvider.h"
#include "Ludrel/Providers/Copilot/CopilotProvider.h"
#include "Ludrel/Providers/Crush/CrushProvider.h"
#include "Ludrel/Providers/Cursor/CursorProvider.h"
#include "Ludrel/Providers/Kit/SQLiteSessionScan.h"
#include "Ludrel/Providers/Goose/GooseProvider.h"
#include "Ludrel/Providers/Kilo/KiloProvider.h"
#include "Ludrel/Providers/Kiro/KiroProvider.h"
#include "Ludrel/Providers/OpenCode/OpenCodeFixture.h"
#include "Ludrel/Providers/OpenCode/OpenCodeProvider.h"
#include "Ludrel/Providers/Warp/WarpProvider.h"
#include "Ludrel/Providers/Windsurf/WindsurfProvider.h"
#include "Ludrel/Providers/Zed/ZedProvider.h"
#include "Support/HomeWithStores.h"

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

// Every reader's SQLite store held by its agent past the busy time-out (under BEGIN EXCLUSIVE, on a
// connection of the test's own) while a rescan reads it: the scan ends, its sessions are the ones
// the first scan listed, with their figures, and one sentence names the store; the next scan, the
// lock gone, reads the store again and sees what the agent committed, as a scan from nothing does.
// A reader that opens its store only for a changed session is given one (`meanwhile`).
TEST(DatabaseRescan, AStoreLockedPastTheBusyTimeOutKeepsItsSessionsAndIsReadAgain) {
    struct Case {
        const char* name;
        std::shared_ptr<AgentProvider> reader;
        std::string home;      // the fixture home, under Tests/fixtures
        std::string database;  // under the home
        std::string change;    // what the agent commits once it lets go
        // What else changes under the home while the store is held.
        std::function<void(const std::string& home)> meanwhile = {};
        // The store, for a fixture home without it.
        std::function<void(const std::string& home)> made = {};
    };
    auto later = [](const std::string& path) {
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
    };
    const std::vector<Case> cases = {
        {"crush", std::make_shared<CrushProvider>(), "crush/home", "work/shop/.crush/crush.db",
         "UPDATE sessions SET title = 'Fix the cart sum', updated_at = updated_at + 10 WHERE id = '0b5c7d1e-cart'"},
        {"kiro", std::make_shared<KiroProvider>(), "kiro-warp-zed/home", ".local/share/kiro-cli/data.sqlite3",
         "UPDATE conversations_v2 SET updated_at = updated_at + 1000, value = replace(value, 'Add a health check endpoint', "
         "'Add a readiness endpoint') WHERE conversation_id = 'a1'"},
        {"cursor agent", std::make_shared<CursorProvider>(), "cursor/home",
         ".cursor/chats/5e2a9c7d1b3f4e6a8c0d2f4b6a8c0e1f/c2a9e4b1-store-only/store.db",
         "UPDATE meta SET value = replace(value, '\"New Agent\"', '\"Header typo\"') WHERE key = '0'"},
        {"cursor editor", std::make_shared<CursorProvider>(), "cursor/home", ".config/Cursor/User/globalStorage/state.vscdb",
         "UPDATE cursorDiskKV SET value = replace(value, 'Fix the login form', 'Fix the sign-in form') "
         "WHERE key = 'composerData:7f3a9c2e-login'"},
        {"cursor workspace", std::make_shared<CursorProvider>(), "cursor/home", ".config/Cursor/User/workspaceStorage/a71c3e/state.vscdb",
         "UPDATE ItemTable SET value = replace(value, 'Explain the cart reducer', 'Explain the cart store') "
         "WHERE key = 'workbench.panel.aichat.view.aichat.chatdata'"},
        // The editor's composers take their folders from the workspace stores that list them: one composer
        // changed while a workspace store is held reads that store.
        {"cursor editor (a workspace's folders)", std::make_shared<CursorProvider>(), "cursor/home",
         ".config/Cursor/User/workspaceStorage/a71c3e/state.vscdb",
         "UPDATE ItemTable SET value = replace(value, '\"9d00aa11-old\"', '\"9d00aa11-moved\"') WHERE key = 'composer.composerData'",
         [&](const std::string& home) {
             const std::string global = home + "/.config/Cursor/User/globalStorage/state.vscdb";
             SQLiteWriter(global).exec("UPDATE cursorDiskKV SET value = replace(value, '\"name\":', '\"name\": ') "
                                       "WHERE key = 'composerData:9d00aa11-old'");
             later(global);
         }},
        {"opencode", std::make_shared<OpenCodeProvider>(), "opencode/home", ".local/share/opencode/opencode.db",
         "UPDATE session SET title = 'Fix the cart sum', time_updated = time_updated + 10 WHERE id = 'ses_a1'"},
        {"kilo", std::make_shared<KiloProvider>(), "cline-family/home", ".local/share/kilo/kilo.db",
         "UPDATE session SET title = 'Write the release notes', time_updated = time_updated + 10 WHERE id = 'ses_kilo01'"},
        {"goose", std::make_shared<GooseProvider>(), "droid-goose-junie/home", ".local/share/goose/sessions/sessions.db",
         "UPDATE sessions SET name = 'Fix the flaky parser', updated_at = '2025-06-01 10:50:00' WHERE id = '20250601_101500'"},
        {"zed", std::make_shared<ZedProvider>(), "kiro-warp-zed/home", ".local/share/zed/threads/threads.db",
         "UPDATE threads SET summary = 'Quiet flag for the CLI', updated_at = '2025-07-01T00:00:00Z' "
         "WHERE id = '0f9a5c1e-2b7d-4c1a-9d3e-5a6b7c8d9e01'"},
        {"warp", std::make_shared<WarpProvider>(), "kiro-warp-zed/home", ".local/state/warp-terminal/warp.sqlite",
         "UPDATE agent_conversations SET conversation_data = replace(conversation_data, 'Why do the cart tests fail', "
         "'Why the cart tests fail'), last_modified_at = '2025-07-01 00:00:00' WHERE id = 1"},
        {"copilot", std::make_shared<CopilotProvider>(), "copilot/home", ".copilot/session-store.db",
         "INSERT INTO assistant_usage_events (session_id, turn_index, model, input_tokens, output_tokens, cache_read_tokens, "
         "cache_write_tokens, reasoning_tokens, request_multiplier, initiator, created_at) VALUES ('cli-1', 1, "
         "'claude-sonnet-4.5', 500, 7, 0, 0, 0, 1.0, 'user', '2025-11-20T09:00:09.000Z')"},
        {"roo (the task index)", std::make_shared<RooProvider>(), "cline-family/home", ".config/Cursor/User/globalStorage/state.vscdb",
         "UPDATE ItemTable SET value = replace(value, '\"number\": 2', '\"number\": 2, \"tokensIn\": 120, \"tokensOut\": 30') "
         "WHERE key = 'RooVeterinaryInc.roo-cline'",
         [&](const std::string& home) {
             later(home + "/.config/Cursor/User/globalStorage/rooveterinaryinc.roo-code/tasks/1764500600000/claude_messages.json");
         }},
        // Codex's threads take their names from its state database.
        {"codex (the thread names)", std::make_shared<CodexProvider>(), "codex/home", ".codex/state_5.sqlite",
         "UPDATE threads SET name = 'Flaky test hunt' WHERE id = '0199a1b2-f000-7000-8000-0000000001de'", {},
         [](const std::string& home) {
             SQLiteWriter(home + "/.codex/state_5.sqlite")
                 .exec("CREATE TABLE threads (id TEXT PRIMARY KEY, title TEXT, first_user_message TEXT, name TEXT); "
                       "INSERT INTO threads VALUES ('0199a1b2-f000-7000-8000-0000000001de', '', '', 'Flaky tests');");
         }},
        {"windsurf (a trajectory)", std::make_shared<WindsurfProvider>(), "antigravity-windsurf/home", ".codeium/windsurf/cascade/w1.db",
         "INSERT INTO steps SELECT 100, step_type, status, metadata, step_payload FROM steps WHERE idx = 1"},
        {"windsurf (a workspace)", std::make_shared<WindsurfProvider>(), "antigravity-windsurf/home",
         ".config/Windsurf/User/workspaceStorage/9f3c1a/state.vscdb",
         "UPDATE ItemTable SET value = replace(value, 'Regex for dates', 'Regex for times') "
         "WHERE key = 'workbench.panel.aichat.view.aichat.chatdata'"},
        {"antigravity (a trajectory)", std::make_shared<AntigravityProvider>(), "antigravity-windsurf/home",
         ".gemini/antigravity/conversations/a1.db",
         "INSERT INTO steps SELECT 100, step_type, status, metadata, step_payload FROM steps WHERE idx = 1"},
    };
    // What the list shows of each session.
    auto figures = [](const ScanOutput& out) {
        std::map<std::string, std::string> shown;
        for (const SessionSummary& s : out.summaries())
            shown[s.id()] = s.title + " | " + std::to_string(s.tokens.input) + " in, " + std::to_string(s.tokens.output) + " out, " +
                            std::to_string(s.tokens.cacheRead) + " read, " + std::to_string(s.tokens.cacheWrite) + " written | " +
                            std::to_string(s.promptCount) + " prompts, " + std::to_string(s.requests) + " requests | in " +
                            s.cwd.value_or("no folder");
        return shown;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        copyHomeWithStores(std::string(TOVARIN_FIXTURES) + "/" + c.home, home.path());
        if (c.made) c.made(home.path());
        const std::string db = home.path() + "/" + c.database;
        const ProviderContext ctx = homeContext(home.path());

        // What the scans say besides (a fixture home may hold a file no scan reads).
        const ScanOutput first = c.reader->scan(ctx, {});
        ASSERT_FALSE(first.summaries().empty());
        const std::multiset<std::string> said(first.errors.begin(), first.errors.end());

        SQLiteWriter agent(db);
        agent.exec("PRAGMA journal_mode = DELETE; BEGIN EXCLUSIVE; " + c.change);
        // The watcher saw a write: the file's time moves on while the agent still holds the lock.
        later(db);
        if (c.meanwhile) c.meanwhile(home.path());
        const ScanOutput locked = c.reader->scan(ctx, cacheOf(first));
        std::multiset<std::string> lockedSaid(locked.errors.begin(), locked.errors.end());
        EXPECT_EQ(lockedSaid.erase(SQLiteSessionScan::lockedSentence(db)), 1u);
        EXPECT_EQ(lockedSaid, said);
        EXPECT_EQ(figures(locked), figures(first));

        agent.exec("COMMIT");
        const ScanOutput next = c.reader->scan(ctx, cacheOf(locked));
        EXPECT_EQ(std::multiset<std::string>(next.errors.begin(), next.errors.end()), said);
        EXPECT_NE(figures(next), figures(first));
        EXPECT_EQ(figures(next), figures(c.reader->scan(ctx, {})));
    }
}

}  // namespace database_rescan_tests

/*
 * Tests the Goose provider from the outside: which folders it reads, what a scan lists, and how
 * later scans cope with a store that is damaged, locked or half written. The tests that scan build
 * a home folder in a temporary directory and pass its path in through the context. Scans form a
 * chain: the sources of one scan, stored by their key, go back in as the cache of the next, and
 * the checks on kept sessions, read counts and errors rest on that chain.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "Ludrel/Providers/Goose/GooseProvider.h"
#include "Ludrel/TestSupport.h"
#include "Support/FolderState.h"
#include "Support/SQLiteWriter.h"

namespace goose_provider_tests {

using namespace ludrel;
using namespace ludrel::testing;

namespace {

// The clock is fixed so that results do not depend on the day of the run; overrides and
// environment entries are left to the test.
ProviderContext contextFor(const std::string& home) {
    ProviderContext c;
    c.home = home;
    c.now = 1.9e9;
    return c;
}

// Sorting makes the result independent of the order of the sources. Duplicates stay in, so a
// session listed from both the database and a log would show as two equal ids.
std::vector<std::string> ids(const ScanOutput& out) {
    std::vector<std::string> v;
    for (const CachedSource& s : out.sources)
        for (const SessionSummary& summary : *s.summaries) v.push_back(summary.nativeID());
    std::sort(v.begin(), v.end());
    return v;
}

void makeDatabase(const std::string& path) {
    SQLiteWriter w{path};
    w.exec("CREATE TABLE sessions (id TEXT PRIMARY KEY, name TEXT, working_dir TEXT, updated_at TEXT,"
           " parent_session_id TEXT);"
           "CREATE TABLE messages (id INTEGER PRIMARY KEY, session_id TEXT, role TEXT, content_json TEXT,"
           " created_timestamp INTEGER, metadata_json TEXT);"
           "INSERT INTO sessions VALUES ('both', 'From the database', '/home/me/my app', '2025-01-02 03:04:05', NULL),"
           " ('child', 'Child', '/w', '2025-01-02 03:04:05', 'both');");
}

}  // namespace

// An override beats GOOSE_PATH_ROOT, which beats XDG_DATA_HOME, which beats the default under
// home. The same context gains one setting after another, so each expectation rests on what the
// earlier steps left in it.
TEST(GooseProvider, DataFoldersFromOverrideVariableOrDataHome) {
    ProviderContext ctx = contextFor("/home/me");
    EXPECT_EQ(GooseProvider::dataDirs(ctx), std::vector<std::string>{"/home/me/.local/share/goose"});
    ctx.env["GOOSE_PATH_ROOT"] = "  /srv/goose \n";
    EXPECT_EQ(GooseProvider::dataDirs(ctx), std::vector<std::string>{"/srv/goose/data"});
    // A relative root is ignored rather than resolved against some folder, so the lookup falls
    // through to the next choice.
    ctx.env["GOOSE_PATH_ROOT"] = "relative/goose";
    EXPECT_EQ(GooseProvider::dataDirs(ctx), std::vector<std::string>{"/home/me/.local/share/goose"});
    ctx.env["XDG_DATA_HOME"] = "/xdg";
    EXPECT_EQ(GooseProvider::dataDirs(ctx), std::vector<std::string>{"/xdg/goose"});
    // The tilde expands to the context's home, and the override is used as it stands: no "goose"
    // or "data" is appended, as happens to the two variables.
    ctx.overrides[AgentID::goose] = "~/elsewhere";
    ctx.env["GOOSE_PATH_ROOT"] = "/srv/goose";
    EXPECT_EQ(GooseProvider::dataDirs(ctx), std::vector<std::string>{"/home/me/elsewhere"});

    TempDir dir;
    const GooseProvider reader;
    EXPECT_FALSE(reader.detect(contextFor(dir.path())).isInstalled);
    EXPECT_TRUE(reader.scan(contextFor(dir.path()), {}).sources.empty());
    dir.file(".local/share/goose/sessions/sessions.db");
    const AgentInstallation found = reader.detect(contextFor(dir.path()));
    EXPECT_TRUE(found.isInstalled);
    EXPECT_EQ(found.dataPaths, std::vector<std::string>{dir.path() + "/.local/share/goose/sessions"});
}

// The id "both" exists as a row and as a log and must come out once, with the row's title. The
// later steps reuse this first scan, so their order matters.
TEST(GooseProvider, ScanListsASessionInBothStoresOnceAndLeavesTheFilesAlone) {
    TempDir dir;
    const std::string sessions = dir.folder(".local/share/goose/sessions");
    makeDatabase(sessions + "/sessions.db");
    dir.file(".local/share/goose/sessions/both.jsonl", "{\"name\":\"From the log\"}\n");
    dir.file(".local/share/goose/sessions/20240101_000000.jsonl",
             "{\"name\":\"Only a log\",\"working_dir\":\"/w\"}\n"
             "{\"role\":\"user\",\"created\":1704067200,\"content\":[{\"type\":\"text\",\"text\":\"Hello there\"}]}\n");
    // Contents are compared too, so a changed byte is caught as well as an extra file left beside
    // the database by reading it.
    const auto before = ludrel::testing::folderState(dir.path(), {.contents = true});
    const GooseProvider reader;
    const ProviderContext ctx = contextFor(dir.path());
    const ScanOutput out = reader.scan(ctx, {});
    EXPECT_TRUE(out.errors.empty());
    EXPECT_EQ(ids(out), (std::vector<std::string>{"20240101_000000", "both", "child"}));
    EXPECT_EQ(ludrel::testing::folderState(dir.path(), {.contents = true}), before);

    // The three pointers refer to summaries reached through this map, so it has to stay unchanged
    // until the test ends.
    std::map<std::string, CachedSource> cache;
    const SessionSummary* fromDB = nullptr;
    const SessionSummary* child = nullptr;
    const SessionSummary* fromLog = nullptr;
    for (const CachedSource& s : out.sources) cache[s.key] = s;
    for (const auto& [key, s] : cache)
        for (const SessionSummary& summary : *s.summaries) {
            if (summary.nativeID() == "both") fromDB = &summary;
            if (summary.nativeID() == "child") child = &summary;
            if (summary.nativeID() == "20240101_000000") fromLog = &summary;
        }
    ASSERT_TRUE(fromDB && child && fromLog);
    EXPECT_EQ(fromDB->title, "From the database");
    EXPECT_EQ(reader.resumeCommand(*fromDB), "cd '/home/me/my app' && goose session --resume --session-id both");
    EXPECT_FALSE(reader.resumeCommand(*child));
    EXPECT_EQ(reader.transcript(*fromLog, ctx).items.at(0).text, "Hello there");

    // Nothing changed: every source comes back unread.
    const ScanOutput again = reader.scan(ctx, cache);
    EXPECT_EQ(again.parsedCount, 0);
    EXPECT_EQ(ids(again), ids(out));

    // A database that is no longer SQLite: its sessions stay, with one sentence.
    {
        std::ofstream(sessions + "/sessions.db", std::ios::binary | std::ios::trunc) << "this is not a database file at all";
    }
    // No log exists for "child", so with the database unreadable its id can come only from the
    // cache passed in here.
    const ScanOutput broken = reader.scan(ctx, cache);
    EXPECT_EQ(ids(broken), ids(out));
    ASSERT_EQ(broken.errors.size(), 1u);
    EXPECT_NE(broken.errors[0].find("sessions.db"), std::string::npos);

    // The summary outlives its file, but a transcript is read from the path the summary names, so
    // the loss must surface as a typed error.
    std::filesystem::remove(fromLog->storage.path);
    try {
        reader.transcript(*fromLog, ctx);
        ADD_FAILURE() << "a gone log gives a transcript";
    } catch (const ProviderError& e) {
        EXPECT_EQ(std::string(e.what()), "Session file is gone.");
        EXPECT_EQ(e.kind(), ProviderError::Kind::notFound);
    }
}

TEST(GooseProvider, DatabaseHeldByAnotherWriterNeitherHangsNorLosesSessions) {
    TempDir dir;
    const std::string db = dir.folder(".local/share/goose/sessions") + "/sessions.db";
    makeDatabase(db);
    const GooseProvider reader;
    const ProviderContext ctx = contextFor(dir.path());
    auto cacheOf = [](const ScanOutput& out) {
        std::map<std::string, CachedSource> cache;
        for (const CachedSource& s : out.sources) cache[s.key] = s;
        return cache;
    };
    const ScanOutput first = reader.scan(ctx, {});
    ASSERT_EQ(ids(first), (std::vector<std::string>{"both", "child"}));

    // Goose commits a new session, then another of its connections holds the lock mid-change. The
    // scan waits a moment, then reads the file as it stands: the committed rows, nothing of the
    // change, one sentence that says so, and no mark that would spare the database the next scan.
    SQLiteWriter goose{db};
    goose.exec("INSERT INTO sessions VALUES ('new', 'Later', '/w', '2025-01-03 03:04:05', NULL)");
    SQLiteWriter holder{db};
    // There is no COMMIT yet, so the lock lasts through the next scan; holder has to stay in
    // scope, as closing it would roll the change back.
    holder.exec("BEGIN EXCLUSIVE; UPDATE sessions SET name = 'Half written' WHERE id = 'both'");
    const ScanOutput locked = reader.scan(ctx, cacheOf(first));
    EXPECT_EQ(ids(locked), (std::vector<std::string>{"both", "child", "new"}));
    ASSERT_EQ(locked.errors.size(), 1u);
    EXPECT_NE(locked.errors[0].find("sessions.db: another program holds the database locked"), std::string::npos);
    for (const CachedSource& s : locked.sources) {
        // The database path with "#" is the key of the mark. If the locked scan returned it, the
        // next scan could take the database as already read and miss the pending update.
        EXPECT_NE(s.key, db + "#");
        for (const SessionSummary& summary : *s.summaries) EXPECT_NE(summary.title, "Half written");
    }

    holder.exec("COMMIT");
    const ScanOutput freed = reader.scan(ctx, cacheOf(locked));
    EXPECT_EQ(ids(freed), ids(locked));
    EXPECT_GT(freed.parsedCount, 0);
    bool marked = false;
    for (const CachedSource& s : freed.sources) marked = marked || s.key == db + "#";
    EXPECT_TRUE(marked);
}

// Goose writes an older log again from its start at every save: one read during the save, or left
// so by a crash, is empty or holds its first line (the session's description and token totals) cut
// short, and a folder may stand in its place for a while. The session of the last read stays, tokens
// and all, with one sentence naming the file, until the log reads whole again; a log that now
// begins with a message holds no session, as before.
TEST(GooseProvider, OlderLogCaughtInItsRewriteKeepsItsLastRead) {
    // The output count is fixed at 90, so the token sum tells which version of the log was read:
    // 900 gives 990 and 1900 gives 1990.
    const auto log = [](int input) {
        return "{\"name\":\"Log\",\"working_dir\":\"/w\",\"accumulated_input_tokens\":" + std::to_string(input) +
               ",\"accumulated_output_tokens\":90}\n"
               "{\"role\":\"user\",\"created\":1704067200,\"content\":[{\"type\":\"text\",\"text\":\"Hello there\"}]}\n";
    };
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> make;
    };
    // The cut keeps 30 characters and so ends inside the working_dir value: the line is no
    // complete JSON object, and the token counts after it are gone.
    const std::vector<Case> cases{
        {"its first line cut short", [&](const std::string& p) { std::ofstream(p, std::ios::trunc) << log(900).substr(0, 30); }},
        {"emptied for the save", [&](const std::string& p) { std::ofstream(p, std::ios::trunc) << ""; }},
        {"a folder in its place", [&](const std::string& p) {
             std::filesystem::remove(p);
             std::filesystem::create_directory(p);
         }},
    };
    const GooseProvider reader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.folder(".local/share/goose/sessions");
        const std::string path = dir.file(".local/share/goose/sessions/20240101_000000.jsonl", log(900));
        const ProviderContext ctx = contextFor(dir.path());
        std::map<std::string, CachedSource> cache;
        // Each call replaces the cache with just the sources it got back, so a session outlives a
        // second failed read only if the first one handed it on.
        auto scan = [&] {
            ScanOutput out = reader.scan(ctx, cache);
            cache.clear();
            for (const CachedSource& s : out.sources) cache[s.key] = s;
            return out;
        };
        auto tokens = [](const ScanOutput& out) {
            int64_t sum = 0;
            for (const CachedSource& s : out.sources)
                for (const SessionSummary& summary : *s.summaries) sum += summary.tokens.input + summary.tokens.output;
            return sum;
        };
        ASSERT_EQ(tokens(scan()), 990);

        c.make(path);
        // One pass would not show that a kept session can be kept again, since only the first pass
        // starts from a cache made by a whole read.
        for (int pass = 0; pass < 2; ++pass) {
            const ScanOutput kept = scan();
            EXPECT_EQ(ids(kept), std::vector<std::string>{"20240101_000000"});
            EXPECT_EQ(tokens(kept), 990);
            ASSERT_EQ(kept.errors.size(), 1u);
            EXPECT_NE(kept.errors[0].find("20240101_000000.jsonl"), std::string::npos) << kept.errors[0];
        }

        if (std::filesystem::is_directory(path)) std::filesystem::remove(path);
        dir.file(".local/share/goose/sessions/20240101_000000.jsonl", log(1900));
        const ScanOutput back = scan();
        EXPECT_EQ(tokens(back), 1990);
        EXPECT_TRUE(back.errors.empty());

        // This log is whole, so the cached session has to go: a file that reads well and holds no
        // session is a result, not a failed read.
        dir.file(".local/share/goose/sessions/20240101_000000.jsonl",
                 "{\"role\":\"user\",\"created\":1704067200,\"content\":[{\"type\":\"text\",\"text\":\"Hi\"}]}\n");
        const ScanOutput messageFirst = scan();
        EXPECT_TRUE(ids(messageFirst).empty());
        EXPECT_TRUE(messageFirst.errors.empty());
    }
}

}  // namespace goose_provider_tests

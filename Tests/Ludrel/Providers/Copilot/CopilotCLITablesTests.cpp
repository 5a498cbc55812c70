/*
 * Checks how Copilot command-line sessions are found, summarised and taken up again from a cache,
 * mostly against small logs and SQLite databases written to a temporary folder. The scanning tests
 * share one path: scan with an empty cache, turn the output into a cache, change a file or a
 * database row, then scan again with that cache. The counts in the second result tell whether the
 * log was resumed or read from its start. One test needs recorded real files, and the path table
 * touches no file at all.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Ludrel/Providers/Copilot/CopilotCLI.h"
#include "Ludrel/Providers/Copilot/CopilotCLIBuilder.h"
#include "Ludrel/Providers/Copilot/CopilotProvider.h"
#include "Ludrel/Providers/Copilot/CopilotStore.h"
#include "Ludrel/Providers/RealFiles.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Util/SQLite.h"

namespace copilot_cli_tables_tests {

using namespace ludrel;
using ludrel::testing::TempDir;

namespace {

// `data` goes in as raw JSON, so it must be a complete value, while `type` and `ts` land between
// quotes without escaping. The closing newline makes the event a complete line of the log.
std::string event(const std::string& type, const std::string& data, const std::string& ts) {
    return R"({"type":")" + type + R"(","data":)" + data + R"(,"timestamp":")" + ts + "\"}\n";
}

// The text is not escaped: a quote or backslash in it would break the JSON line.
std::string prompt(const std::string& text, const std::string& ts) { return event("user.message", R"({"content":")" + text + "\"}", ts); }

// Uses EXPECT, since ASSERT cannot be used in a function that returns a value. With no session it
// hands back an empty summary, so the caller's checks fail normally instead of calling front() on
// an empty vector.
SessionSummary only(const ScanOutput& out) {
    auto all = out.summaries();
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? SessionSummary(AgentID::copilot, "", {}) : all.front();
}

// Gives the sources of one scan the form the next scan takes as its cache, keyed by the source's
// own key.
std::map<std::string, CachedSource> cacheOf(const ScanOutput& out) {
    std::map<std::string, CachedSource> cache;
    for (const CachedSource& s : out.sources) cache.emplace(s.key, s);
    return cache;
}

}  // namespace

TEST(CopilotCLI, SessionPathsTable) {
    // An events.jsonl takes its id from the folder, other files from their name without the last
    // extension: "a.b.jsonl" gives "a.b", and a bare ".jsonl" stays whole. Lying under
    // session-state is not enough to count as a CLI session, as workspace.yaml shows.
    const struct {
        const char* path;
        const char* id;
        bool cli;
    } cases[] = {
        {"/h/.copilot/session-state/abc/events.jsonl", "abc", true},
        {"/h/.copilot/history-session-state/abc.jsonl", "abc", true},
        {"/h/.copilot/session-state/.hidden.jsonl", ".hidden", true},
        {"/h/.copilot/session-state/.jsonl", ".jsonl", true},
        {"/h/.copilot/session-state/a.b.jsonl", "a.b", true},
        {"/h/.config/Code/User/workspaceStorage/x/chatSessions/abc.jsonl", "abc", false},
        {"/h/.copilot/session-state/abc/workspace.yaml", "workspace", false},
        {"/h/.copilot/jb/abc", "abc", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CopilotCLIBuilder::sessionIDFromPath(c.path), c.id) << c.path;
        EXPECT_EQ(CopilotCLI::isCLISession(SessionSummary(AgentID::copilot, "x", StorageRef::file(c.path))), c.cli) << c.path;
    }
}

// Billing units turn into a recorded cost only for calls from 2026-06-01 (UTC) on.
TEST(CopilotCLI, CreditsArePricedFromTheBillingStart) {
    TempDir dir;
    auto usage = [](const char* ts) {
        return event("session.usage_record",
                     R"({"usage":{"model":"claude-sonnet-4.5","inputTokens":100,"outputTokens":10,"totalNanoAiu":250000000000,"initiator":"user"}})", ts);
    };
    const ProviderContext ctx = ludrel::testing::homeContext(dir.path());
    // The first record falls one second before the start and the second exactly on it, so the
    // boundary itself is priced. All three count as requests, but only two cost: 250000000000
    // nano-units are 250 units, and 2 x 250 = 500 units give 5.0, or 0.01 a unit.
    dir.file(".copilot/session-state/s/events.jsonl",
             prompt("Before and after", "2026-05-31T23:59:00Z") + usage("2026-05-31T23:59:59Z") + usage("2026-06-01T00:00:00Z") +
                 usage("2026-06-02T08:00:00Z"));
    const SessionSummary s = only(CopilotCLI::scan(ctx, {}));
    EXPECT_EQ(s.requests, 3);
    ASSERT_TRUE(s.recordedCost);
    EXPECT_DOUBLE_EQ(*s.recordedCost, 5.0);
}

// A resume record stands only for the very file it was taken from: a log replaced under its name
// (a new inode) or cut and written again is read from its start.
TEST(CopilotCLI, ResumeRecordDroppedForANewFileOrATruncation) {
    TempDir dir;
    const ProviderContext ctx = ludrel::testing::homeContext(dir.path());
    const std::string log = dir.file(".copilot/session-state/s/events.jsonl",
                                     prompt("one", "2026-01-01T10:00:00Z") + prompt("two", "2026-01-01T10:00:01Z"));
    const auto cache = cacheOf(CopilotCLI::scan(ctx, {}));
    // Without a resume record in the cache, the scans below would start from the beginning anyway
    // and prove nothing.
    ASSERT_TRUE(cache.begin()->second.resume);

    // Longer than the log it replaces, so a shrunken size cannot be what gives the change away.
    const std::string replacement = prompt("fresh", "2026-02-01T10:00:00Z") + prompt("file", "2026-02-01T10:00:01Z") +
                                    prompt("longer than before", "2026-02-01T10:00:02Z");
    // Written outside .copilot, then renamed over the log: the path stays the same while the inode
    // becomes that of the new file.
    const std::string aside = dir.file("aside.jsonl", replacement);
    ASSERT_EQ(std::rename(aside.c_str(), log.c_str()), 0);
    const SessionSummary renamed = only(CopilotCLI::scan(ctx, cache));
    EXPECT_EQ(renamed.promptCount, 3);
    EXPECT_EQ(renamed.firstPrompt, "fresh");

    // A fresh scan, so that this cache's resume record belongs to the renamed file and the next
    // step tests truncation alone.
    const auto second = cacheOf(CopilotCLI::scan(ctx, {}));
    // Truncating keeps the inode, and four prompts outgrow the old three, so neither the inode nor
    // a smaller size shows the rewrite. The temporary stream closes at the end of the statement,
    // before the scan reads the log.
    std::ofstream(log, std::ios::trunc | std::ios::binary) << prompt("cut", "2026-03-01T10:00:00Z") << prompt("and grown again past the old end", "2026-03-01T10:00:01Z")
                                                           << prompt("x", "2026-03-01T10:00:02Z") << prompt("y", "2026-03-01T10:00:03Z");
    const SessionSummary rewritten = only(CopilotCLI::scan(ctx, second));
    EXPECT_EQ(rewritten.promptCount, 4);
    EXPECT_EQ(rewritten.firstPrompt, "cut");
}

// New rows in the usage database change the session's stamp: the session is summarised again
// (from its resume point), and the stamps follow the database without a stale memo.
TEST(CopilotCLI, NewUsageRowsAreSummarisedAgain) {
    TOVARIN_NEEDS_REALFILES();
    const ludrel::testing::RealRun real("copilot", "long");
    const std::string home = real.home() + "/.copilot";
    const std::string log = CopilotCLI::sessionFiles(home).at(0);
    std::string kept, line;
    // The stream lives only as long as the loop, so the log is closed before it is truncated and
    // written back without its usage records.
    for (std::ifstream in(log); std::getline(in, line);)
        if (line.find("\"session.usage_record\"") == std::string::npos) kept += line + "\n";
    std::ofstream(log, std::ios::trunc) << kept;
    const std::string id = CopilotCLIBuilder::sessionIDFromPath(log);

    const CopilotProvider p;
    const ScanOutput first = p.scan(real.context(), {});
    const SessionSummary before = only(first);
    const auto stampsBefore = CopilotStore::stamps(home);
    ASSERT_TRUE(stampsBefore.count(id));

    {
        // The block closes the connection before the stamps and the session are read again.
        SQLiteDB db(home + "/session-store.db", SQLiteDB::Mode::readWrite, 1000);
        db.execute("INSERT INTO assistant_usage_events (session_id, model, input_tokens, output_tokens, cache_read_tokens, "
                   "cache_write_tokens, reasoning_tokens, initiator, created_at) VALUES (?, 'claude-sonnet-4.5', 500, 40, 0, 0, 0, "
                   "'agent', '2026-12-16T09:40:00.000Z')",
                   {SQLiteDB::Param(id)});
    }
    EXPECT_NE(CopilotStore::stamps(home).at(id), stampsBefore.at(id));
    const ScanOutput second = p.scan(real.context(), cacheOf(first));
    EXPECT_EQ(second.parsedCount, 1);
    const SessionSummary after = only(second);
    EXPECT_EQ(after.requests, before.requests + 1);
    EXPECT_EQ(after.tokens.output, before.tokens.output + 40);
    // An unchanged prompt count shows that resuming did not count the log's earlier prompts twice.
    EXPECT_EQ(after.promptCount, before.promptCount);
}

namespace {

// A usage database of the CLI's shape in `home` (an empty file is an empty SQLite database).
void usageDatabase(const TempDir& dir, const std::string& home) {
    // `home` is relative to the temporary folder here, whereas `CopilotStore::stamps` is given the
    // full path.
    SQLiteDB db(dir.file(home + "/session-store.db"), SQLiteDB::Mode::readWrite, 1000);
    db.execute("CREATE TABLE assistant_usage_events (id INTEGER PRIMARY KEY, session_id TEXT, model TEXT, input_tokens INTEGER, "
               "output_tokens INTEGER, created_at TEXT)");
}

// Opens and closes its own connection, so the row is in the file by the time the next scan runs.
void addUsageRow(const std::string& database, const std::string& session, int output) {
    SQLiteDB db(database, SQLiteDB::Mode::readWrite, 1000);
    db.execute("INSERT INTO assistant_usage_events (session_id, model, input_tokens, output_tokens, created_at) "
               "VALUES (?, 'gpt-5', 100, ?, '2026-01-01T10:00:30.000Z')",
               {SQLiteDB::Param(session), SQLiteDB::Param(int64_t(output))});
}

}  // namespace

// The stamps of an unchanged database come from the memo: the same size and time give the stamps
// of the last read, whatever the bytes now say; a new time reads the file again.
TEST(CopilotStore, StampsOfAnUnchangedDatabaseAreRemembered) {
    TempDir dir;
    const std::string home = dir.path() + "/.copilot";
    usageDatabase(dir, ".copilot");
    const std::string database = home + "/session-store.db";
    addUsageRow(database, "s", 5);
    addUsageRow(database, "s", 6);
    EXPECT_EQ(CopilotStore::stamps(home), (std::map<std::string, std::string>{{"s", "2@2"}}));

    struct stat st {};
    ASSERT_EQ(::stat(database.c_str(), &st), 0);
    // Same length, but no longer a database: stamps that still come back can only be remembered
    // ones. The size and times were taken beforehand because this write moves the modification
    // time, which is then put back.
    std::ofstream(database, std::ios::binary | std::ios::trunc) << std::string(size_t(st.st_size), 'x');
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, database.c_str(), times, 0), 0);
    EXPECT_EQ(CopilotStore::stamps(home), (std::map<std::string, std::string>{{"s", "2@2"}}));

    const struct timespec later[2] = {st.st_atim, {st.st_mtim.tv_sec + 5, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, database.c_str(), later, 0), 0);
    // The later time forces a real read, and an unreadable database yields no stamps rather than
    // an exception.
    EXPECT_TRUE(CopilotStore::stamps(home).empty());
}

// A grown log and new usage rows are summarised from where the last read stopped: a complete line
// in the middle of the log, changed in place, is not read again (a read from the start sees it).
TEST(CopilotCLI, CompleteLinesAreNotReadAgain) {
    TempDir dir;
    const ProviderContext ctx = ludrel::testing::homeContext(dir.path());
    usageDatabase(dir, ".copilot");
    const std::string database = dir.path() + "/.copilot/session-store.db";
    addUsageRow(database, "s", 7);
    std::string text;
    for (int i = 0; i < 50; ++i) text += prompt("padding prompt " + std::to_string(i), "2026-01-01T10:00:00Z");
    // Byte offset where the marked line starts. The 50 lines before it are 97 or 98 bytes each,
    // 4890 in all, and 1037 bytes follow from here on, which satisfies both size checks below.
    const size_t marked = text.size();
    text += prompt("marked", "2026-01-01T10:00:01Z");
    for (int i = 0; i < 10; ++i) text += prompt("later prompt " + std::to_string(i), "2026-01-01T10:00:02Z");
    // Past the append mark's head and tail hashes, which would notice the change.
    ASSERT_GT(marked, 4096u);
    ASSERT_LT(marked + 512, text.size());
    const std::string log = dir.file(".copilot/session-state/s/events.jsonl", text);

    const CopilotProvider p;
    const ScanOutput first = p.scan(ctx, {});
    // 50 padding prompts, the marked one and 10 later ones; the single request is the database
    // row.
    EXPECT_EQ(only(first).promptCount, 61);
    EXPECT_EQ(only(first).requests, 1);
    {
        // Opening for both reading and writing does not truncate, and the new type is as long as
        // the old, so the file's size and the offsets of later lines stay put. The line remains
        // valid JSON but no longer counts as a prompt.
        std::fstream f(log, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(std::streamoff(text.find("user.message", marked)));
        f << "user.messagX";
    }
    EXPECT_EQ(only(p.scan(ctx, {})).promptCount, 60) << "a read from the start sees the changed line";

    addUsageRow(database, "s", 8);
    const ScanOutput rows = p.scan(ctx, cacheOf(first));
    EXPECT_EQ(rows.parsedCount, 1);
    EXPECT_EQ(only(rows).requests, 2);
    // Still 61, though the file now holds 60 prompts: the marked line's count was carried over
    // from the first scan.
    EXPECT_EQ(only(rows).promptCount, 61);

    std::ofstream(log, std::ios::binary | std::ios::app) << prompt("appended", "2026-01-01T10:01:00Z");
    // Continues from the previous scan's cache, so the appended line adds one to the carried 61.
    const ScanOutput grown = p.scan(ctx, cacheOf(rows));
    EXPECT_EQ(grown.parsedCount, 1);
    EXPECT_EQ(only(grown).promptCount, 62);
    EXPECT_EQ(only(grown).lastPrompt, "appended");
}

}  // namespace copilot_cli_tables_tests

/*
 * Checks the OpenCode provider from finding its stores, through scanning and reading transcripts,
 * to live states and resume commands. Two tests compare results with the expected.json beside real
 * agent homes, working on copies of them; others build small SQLite and JSON stores in a temporary
 * folder and state the exact sums. Control mostly runs one way: write a store, scan it, then look
 * up summaries by native id. The sources of one scan, keyed by their key, are the cache handed to
 * the next, which is how reuse and re-reading are tested. Stored times are in milliseconds, while
 * the context's clock is in seconds.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "Ludrel/Index/ProcessProbe.h"
#include "Ludrel/Providers/OpenCode/OpenCodeFormat.h"
#include "Ludrel/Providers/OpenCode/OpenCodeProvider.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/Text.h"
#include "Ludrel/Providers/OpenCode/OpenCodeFixture.h"
#include "Ludrel/TestSupport.h"
#include "RealFilesFolder.h"
#include "Support/FolderState.h"
#include "Support/TreeCopy.h"

namespace open_code_provider_tests {

using namespace ludrel;
using ludrel::testing::FolderState;
using ludrel::testing::folderState;
using ludrel::testing::OpenCodeWriter;
using ludrel::testing::TempDir;

using ludrel::testing::readText;
namespace fs = std::filesystem;

namespace {

// Text that does not parse to a JSON object ends here as well, so the exception's message covers
// more than an absent file. Throwing stops the calling test before it compares anything with an
// empty expectation.
JSONObject expectedOf(const std::string& run) {
    auto o = JSONText::parseObject(readText(run + "/expected.json"));
    if (!o) throw std::runtime_error("no expected.json in " + run);
    return *o;
}

// The runs of one agent in the shared real files; a missing folder fails.
std::vector<std::string> runs(const std::string& agent) {
    // The macro must expand to a path string, since it is joined to the agent's folder name here.
    const std::string root = std::string(TOVARIN_REALFILES) + "/" + agent;
    std::vector<std::string> out;
    if (fs::is_directory(root))
        for (const auto& e : fs::directory_iterator(root))
            if (e.is_directory()) out.push_back(e.path().string());
    // Directory iteration has no fixed order, so sorting makes the runs, and thus the failures,
    // come in the same order each time.
    std::sort(out.begin(), out.end());
    return out;
}

// A writable copy of a run's home (a reader of a store in WAL mode touches its -shm file).
std::string copyHome(const TempDir& dir, const std::string& run) {
    // The copy lies inside the caller's TempDir, which therefore has to outlive every use of the
    // returned path.
    const std::string home = dir.path() + "/home";
    ludrel::testing::copyTree(run + "/home", home);
    return home;
}

// The clock is passed in rather than read, so results do not depend on the day the tests run. The
// default, 1.9e9 seconds, falls in 2030, later than the times written by the tests here that build
// their own stores.
ProviderContext contextFor(const std::string& home, double now = 1.9e9) {
    ProviderContext c;
    c.home = home;
    c.now = now;
    return c;
}

// The four token counts in the shape the provider reports them, with reasoning already folded into
// output.
struct Sums {
    int64_t input, cacheRead, cacheWrite, output;
};
// Only the "main" part of "usage_sums" is used. Reasoning tokens are added to output, so an output
// of 40 with 10 reasoning tokens is expected as 50, and a run without a reasoning figure counts 0
// for it. The other four numbers have to be present, as they are dereferenced directly.
Sums mainSums(const JSONObject& expected) {
    const JSONObject* main = expected.dict("usage_sums")->dict("main");
    return {*main->int_("uncached_input"), *main->int_("cache_read"), *main->int_("cache_write"),
            *main->int_("output") + main->int_("reasoning").value_or(0)};
}

// Uses EXPECT for each count, so one wrong sum still lets the other three be reported, each with
// the run's path.
void expectTokens(const TokenUsage& got, const JSONObject& expected, const std::string& run) {
    const Sums want = mainSums(expected);
    EXPECT_EQ(got.input, want.input) << run;
    EXPECT_EQ(got.cacheRead, want.cacheRead) << run;
    EXPECT_EQ(got.cacheWrite, want.cacheWrite) << run;
    EXPECT_EQ(got.output, want.output) << run;
}

// Everything under the home but SQLite's shared-memory index.
FolderState agentFiles(const std::string& home) {
    // File contents are part of the compared state, so a rewrite that leaves names unchanged still
    // shows. The shared-memory index is skipped because merely reading a WAL store may change it.
    return folderState(home, {.contents = true, .skip = ludrel::testing::sqliteSharedMemory});
}

}  // namespace

TEST(OpenCodeRealFiles, EveryRunGivesItsSessionPromptsTokensAndFiles) {
    TOVARIN_NEEDS_REALFILES();
    const std::vector<std::string> all = runs("opencode");
    // Without this the loop below would run zero times and the test would pass having checked
    // nothing.
    ASSERT_FALSE(all.empty()) << "no real OpenCode files under " << TOVARIN_REALFILES;
    for (const std::string& run : all) {
        TempDir dir;
        const std::string home = copyHome(dir, run);
        const JSONObject expected = expectedOf(run);
        // Taken before the provider touches the home and compared after the second scan, so it
        // covers scanning, transcript and artifact reading together.
        const FolderState before = agentFiles(home);
        OpenCodeProvider provider;
        const ProviderContext ctx = contextFor(home);
        ScanOutput out = provider.scan(ctx, {});
        EXPECT_TRUE(out.errors.empty()) << run << ": " << (out.errors.empty() ? "" : out.errors.front());
        std::vector<SessionSummary> sessions = out.summaries();
        // An ASSERT, because front() on the next line needs an element; each real run is expected
        // to hold exactly one session.
        ASSERT_EQ(sessions.size(), 1u) << run;
        const SessionSummary& s = sessions.front();
        EXPECT_EQ(s.nativeID(), expected.arr("session_ids_from_agent_output")->front().str().value_or("")) << run;
        expectTokens(s.tokens, expected, run);

        // The user items of the transcript must match the recorded prompts in number, text and
        // order. The summary's first prompt and prompt count are then held to the same list, so
        // scan and transcript cannot drift apart. The list must not be empty, since front() is
        // taken from it.
        std::vector<std::string> prompts;
        for (const JSONValue& p : *expected.arr("user_prompts")) prompts.push_back(*p.str());
        std::vector<std::string> shown;
        for (const TranscriptItem& item : provider.transcript(s, ctx).items)
            if (item.kind == TranscriptItem::Kind::user) shown.push_back(item.text);
        EXPECT_EQ(shown, prompts) << run;
        EXPECT_EQ(s.firstPrompt, prompts.front()) << run;
        EXPECT_EQ(s.promptCount, int64_t(prompts.size())) << run;

        // The recorded names are relative to the working folder, while artifacts carry full paths,
        // so the folder is put in front. A run without "files_written_by_agent" leaves the wanted
        // set empty and must yield no artifacts. The sets ignore order and repeats; the summary's
        // own count is checked separately against the number of distinct files.
        const std::string folder = *expected.str("working_folder");
        std::set<std::string> want, got;
        if (const JSONObject* files = expected.dict("files_written_by_agent"))
            for (const auto& [name, _] : *files) want.insert(folder + "/" + name);
        for (const Artifact& a : provider.artifacts(s, ctx).artifacts) got.insert(a.path);
        EXPECT_EQ(got, want) << run;
        EXPECT_EQ(s.artifactCount, int64_t(want.size())) << run;
        // The folder passes through shell quoting while the id is appended as it is, so this
        // expectation holds for ids that need no quotes.
        EXPECT_EQ(provider.resumeCommand(s),
                  "cd " + ShellQuote::quote(folder) + " && opencode --session " + s.nativeID());

        // A second scan through the same cache reads nothing again.
        std::map<std::string, CachedSource> cache;
        for (const CachedSource& c : out.sources) cache[c.key] = c;
        ScanOutput again = provider.scan(ctx, cache);
        EXPECT_EQ(again.parsedCount, 0) << run;
        EXPECT_EQ(again.summaries(), sessions) << run;
        EXPECT_EQ(agentFiles(home), before) << run;
    }
}

// Calls the database layer directly instead of going through the provider: list() gives the
// session rows, and build() turns those rows into summaries looked up by session id. It guards
// against changes to these operations that would fit OpenCode's databases but break Kilo's.
TEST(OpenCodeRealFiles, KiloStoresReadThroughTheSameDatabaseOperations) {
    TOVARIN_NEEDS_REALFILES();
    const std::vector<std::string> all = runs("kilo");
    ASSERT_FALSE(all.empty()) << "no real Kilo files under " << TOVARIN_REALFILES;
    for (const std::string& run : all) {
        TempDir dir;
        const std::string home = copyHome(dir, run);
        const JSONObject expected = expectedOf(run);
        const std::string path = home + "/.local/share/kilo/kilo.db";
        SQLiteDB db = SQLiteDB::openForReading(path);
        const auto listed = OpenCodeDB::list(db);
        ASSERT_EQ(listed.size(), 1u) << run;
        EXPECT_EQ(listed.front().id, expected.arr("session_ids_from_agent_output")->front().str()) << run;
        const auto built = OpenCodeDB::build(db, path, listed, {});
        // The entry for a session can exist without a summary, so this is checked before it is
        // dereferenced.
        ASSERT_TRUE(built.at(listed.front().id).summary) << run;
        const SessionSummary& s = *built.at(listed.front().id).summary;
        expectTokens(s.tokens, expected, run);
        EXPECT_EQ(s.firstPrompt, expected.arr("user_prompts")->front().str()) << run;
    }
}

// ---------------------------------------------------------------- stores

TEST(OpenCodeProvider, FindsDatabasesByNameRuleAndEnvironment) {
    TempDir dir;
    const std::string data = dir.folder(".local/share/opencode");
    // One letter of text is enough as content, because the paths are chosen without a valid
    // database behind them. Of the four files in the data folder, opencode-next.db and other.db
    // must be left out. The expected order is that of plain bytes, where "-" comes before ".", so
    // opencode-dev.db precedes opencode.db.
    dir.file(".local/share/opencode/opencode.db", "x");
    dir.file(".local/share/opencode/opencode-next.db", "x");
    dir.file(".local/share/opencode/opencode-dev.db", "x");
    dir.file(".local/share/opencode/other.db", "x");
    dir.file("elsewhere/custom.db", "x");
    ProviderContext ctx = contextFor(dir.path());
    EXPECT_EQ(OpenCodeProvider::dbPaths(ctx),
              (std::vector<std::string>{data + "/opencode-dev.db", data + "/opencode.db"}));

    // A database named by the variable comes first, even when it lies outside the data folder and
    // its name would not match the rule.
    ctx.env["OPENCODE_DB"] = dir.path() + "/elsewhere/custom.db";
    EXPECT_EQ(OpenCodeProvider::dbPaths(ctx).front(), dir.path() + "/elsewhere/custom.db");
    ctx.env["OPENCODE_DB"] = "opencode.db";  // relative: in the first data folder, listed once
    EXPECT_EQ(OpenCodeProvider::dbPaths(ctx),
              (std::vector<std::string>{data + "/opencode.db", data + "/opencode-dev.db"}));
    // The surrounding blanks must not hide the special name. An in-memory database has no file to
    // read, so just the two found by name remain, and the same goes for a path that does not
    // exist.
    ctx.env["OPENCODE_DB"] = " :memory: ";
    EXPECT_EQ(OpenCodeProvider::dbPaths(ctx).size(), 2u);
    ctx.env["OPENCODE_DB"] = dir.path() + "/missing.db";
    EXPECT_EQ(OpenCodeProvider::dbPaths(ctx).size(), 2u);

    // An override replaces the default data folders instead of adding to them, and its "~" stands
    // for the context's home, not that of the user running the tests.
    ctx.overrides[AgentID::opencode] = "~/elsewhere";
    EXPECT_EQ(OpenCodeProvider::dataDirs(ctx), std::vector<std::string>{dir.path() + "/elsewhere"});
}

// Two nested desktop folders qualify for different reasons: the inner one holds storage/session,
// the outer one a database file. OpenCodeGo holds neither and is left out. The standard folder is
// listed by dataDirs() although it does not exist here, while watchPaths() drops it.
TEST(OpenCodeProvider, DesktopFoldersCountOnlyWithAStore) {
    TempDir dir;
    dir.folder(".local/share/ai.opencode.desktop/opencode/storage/session");
    dir.file(".local/share/ai.opencode.desktop/opencode.db", "x");
    dir.folder(".local/share/OpenCodeGo/empty");
    const ProviderContext ctx = contextFor(dir.path());
    const std::string base = dir.path() + "/.local/share";
    EXPECT_EQ(OpenCodeProvider::dataDirs(ctx),
              (std::vector<std::string>{base + "/opencode", base + "/ai.opencode.desktop/opencode",
                                        base + "/ai.opencode.desktop"}));
    OpenCodeProvider provider;
    EXPECT_EQ(provider.watchPaths(ctx),
              (std::vector<std::string>{base + "/ai.opencode.desktop/opencode", base + "/ai.opencode.desktop"}));
    EXPECT_TRUE(provider.detect(ctx).isInstalled);
    EXPECT_FALSE(provider.detect(contextFor(dir.path() + "/nobody")).isInstalled);
}

TEST(OpenCodeProvider, ResumeCommandQuotesAndSkipsChildSessions) {
    OpenCodeProvider provider;
    SessionSummary s(AgentID::opencode, "ses_a b'c", {});
    // Inside single quotes an apostrophe cannot be escaped, so the quoting closes them, adds the
    // apostrophe in double quotes and opens them again. With no working folder set there is no
    // "cd" part.
    EXPECT_EQ(provider.resumeCommand(s), "opencode --session 'ses_a b'\"'\"'c'");
    s.cwd = "/home/dev/my shop";
    EXPECT_EQ(provider.resumeCommand(s), "cd '/home/dev/my shop' && opencode --session 'ses_a b'\"'\"'c'");
    // A session with a parent gives no command at all, even though its id and folder are still
    // set.
    s.parentID = "ses_parent";
    EXPECT_EQ(provider.resumeCommand(s), std::nullopt);
}

// ---------------------------------------------------------------- end to end

namespace {

// A temporary home with an empty data folder. The members initialise each other in declaration
// order, dir, data, db, ctx, so they must not be rearranged. The clock stands 90 seconds after
// 1700000000, the base time the tests use for their rows.
struct Store {
    TempDir dir;
    std::string data = dir.folder(".local/share/opencode");
    std::string db = data + "/opencode.db";
    ProviderContext ctx = contextFor(dir.path(), 1700000000 + 90);

    // Writes one session of the JSON store as three files: session, message and part. Parts are
    // filed by message id alone and that id is msg_1 for every call, so a second call in the same
    // store replaces the first one's prompt text.
    void legacy(const std::string& id, int64_t created, const std::string& prompt) {
        dir.file(".local/share/opencode/storage/session/proj/" + id + ".json",
                 R"({"id":")" + id + R"(","title":"Legacy )" + id + R"(","directory":"/home/dev/old","time":{"created":)" +
                     std::to_string(created) + "}}");
        dir.file(".local/share/opencode/storage/message/" + id + "/msg_1.json",
                 R"({"id":"msg_1","role":"user","time":{"created":)" + std::to_string(created) + "}}");
        dir.file(".local/share/opencode/storage/part/msg_1/prt_1.json", ludrel::testing::textPart(prompt));
    }
};

}  // namespace

TEST(OpenCodeProvider, ScansDatabaseThenLegacySessionsNotInIt) {
    Store st;
    {
        // The block ends the writer's life before the provider scans, so the scan meets a finished
        // store.
        OpenCodeWriter w(st.db);
        w.v1();
        w.session("ses_db", 1700000000000);
        w.message("ses_db", "msg_1", 1700000000000, ludrel::testing::userMessage(1700000000000));
        w.part("ses_db", "msg_1", "prt_1", 1700000000000, ludrel::testing::textPart("Fix the cart total"));
        // A reply still being written: no completion time yet.
        w.message("ses_db", "msg_2", 1700000001000, R"({"role":"assistant","modelID":"m","time":{"created":1700000001000}})");
        w.part("ses_db", "msg_2", "prt_2", 1700000001000, ludrel::testing::textPart("Working on it"));
    }
    // The same id as in the database, with an earlier time and another prompt. The database row
    // must win, so two sessions come out, not three, and ses_db keeps the prompt from its row.
    st.legacy("ses_db", 1600000000000, "old copy");
    st.legacy("ses_old", 1600000000000, "Rename the header");

    OpenCodeProvider provider;
    ScanOutput out = provider.scan(st.ctx, {});
    ASSERT_TRUE(out.errors.empty());
    std::map<std::string, SessionSummary> byID;
    for (const SessionSummary& s : out.summaries()) byID[s.nativeID()] = s;
    ASSERT_EQ(byID.size(), 2u);
    EXPECT_EQ(byID["ses_db"].firstPrompt, "Fix the cart total");
    EXPECT_EQ(byID["ses_db"].storage.kind, StorageRef::Kind::sqliteRow);
    EXPECT_EQ(byID["ses_old"].firstPrompt, "Rename the header");
    EXPECT_EQ(byID["ses_old"].storage.kind, StorageRef::Kind::file);

    // The open reply 90 s old makes the session wait; the legacy one keeps the write-time rule.
    const auto states = provider.liveStates(out.summaries(), st.ctx, ProcessSnapshot::empty());
    // A session may be missing from the states; the fallback to idle then gives a readable failure
    // where at() would throw.
    EXPECT_EQ(states.count(byID["ses_db"].id()) ? states.at(byID["ses_db"].id()) : LiveState::idle,
              LiveState::waiting);
    // Moves the clock from 90 to 1300 seconds after the base time. By then the unfinished reply no
    // longer keeps the session live, and it has no entry in the map.
    ProviderContext later = st.ctx;
    later.now += 1300 - 90;
    const auto old = provider.liveStates(out.summaries(), later, ProcessSnapshot::empty());
    EXPECT_FALSE(old.count(byID["ses_db"].id()));

    // The transcript cursor carries the rows read, and a changed row shows on the next read.
    TranscriptRead first = provider.transcriptResuming(byID["ses_db"], st.ctx, std::nullopt);
    ASSERT_TRUE(first.cursor);
    {
        OpenCodeWriter w(st.db);
        // Same session, message and part ids as before with new text and a later last argument, so
        // this changes an existing row rather than adding one. A resumed read that looked only for
        // new rows would miss it.
        w.part("ses_db", "msg_2", "prt_2", 1700000001000, ludrel::testing::textPart("Done now"), 1700000005000);
    }
    TranscriptRead second = provider.transcriptResuming(byID["ses_db"], st.ctx, first.cursor);
    EXPECT_EQ(second.transcript.items.back().text, "Done now");
    // Resuming from a cursor must give the same transcript as reading everything from the start.
    EXPECT_EQ(second.transcript, provider.transcript(byID["ses_db"], st.ctx));
}

TEST(OpenCodeProvider, BadStoresNeverCrashOrLoseSessions) {
    Store st;
    {
        OpenCodeWriter w(st.db);
        w.v1();
        w.session("ses_1", 1700000000000);
        w.message("ses_1", "msg_1", 1700000000000, ludrel::testing::userMessage(1700000000000));
        w.part("ses_1", "msg_1", "prt_1", 1700000000000, ludrel::testing::textPart("Hello there"));
        // Three kinds of damage: a message that is not JSON, one that is JSON with wrong types in
        // its fields, and a part that is an array instead of an object. None may count as a
        // prompt, so the count stays 1, and none may stop the good rows from being read.
        w.message("ses_1", "msg_bad", 1700000001000, "not json at all");
        w.message("ses_1", "msg_typed", 1700000002000, R"({"role":7,"tokens":"many","time":"x"})");
        w.part("ses_1", "msg_1", "prt_bad", 1700000000001, R"([1,2,3])");
    }
    OpenCodeProvider provider;
    ScanOutput out = provider.scan(st.ctx, {});
    ASSERT_EQ(out.summaries().size(), 1u);
    EXPECT_EQ(out.summaries().front().promptCount, 1);
    EXPECT_NO_THROW(provider.transcript(out.summaries().front(), st.ctx));

    std::map<std::string, CachedSource> cache;
    for (const CachedSource& c : out.sources) cache[c.key] = c;
    // A writer holding the lock: the scan keeps what it had.
    {
        OpenCodeWriter w(st.db);
        // The inserted row is never committed, so ses_2 must not show up in the scan made while
        // the transaction is open.
        w.exec("BEGIN EXCLUSIVE; INSERT INTO session(id, time_created, time_updated) VALUES('ses_2', 1, 1);");
        ScanOutput locked = provider.scan(st.ctx, cache);
        EXPECT_EQ(locked.summaries(), out.summaries());
        // Takes ses_2 back out; the later checks on this store still expect the one session.
        w.exec("ROLLBACK;");
    }
    // Not a database at all: one sentence, no crash.
    TempDir other;
    other.file(".local/share/opencode/opencode.db", "this is not SQLite, only text");
    ScanOutput bad = provider.scan(contextFor(other.path()), {});
    EXPECT_TRUE(bad.summaries().empty());
    EXPECT_EQ(bad.errors.size(), 1u);
    // OPENCODE_DB naming a folder.
    ProviderContext folderCtx = st.ctx;
    // The named folder cannot be opened as a database, yet the regular one beside it must still be
    // listed with the same summaries.
    folderCtx.env["OPENCODE_DB"] = st.data;
    ScanOutput withFolder = provider.scan(folderCtx, cache);
    EXPECT_EQ(withFolder.summaries(), out.summaries());
    // A truncated legacy file is passed over.
    st.dir.file(".local/share/opencode/storage/session/proj/ses_cut.json", R"({"id":"ses_cut","title":"Cu)");
    EXPECT_EQ(provider.scan(st.ctx, cache).summaries().size(), 1u);
}

// A fork copies its parent's messages, made before the fork was (OpenCode keeps their times): their
// calls are the parent's. A message or part row written twice is one. Where no message carries
// usage the session's own totals are its usage.
TEST(OpenCodeProvider, EachCallCountsOnceAcrossForksAndRepeatedRows) {
    Store st;
    {
        OpenCodeWriter w(st.db);
        w.v1();
        // Adds the columns for a session's own totals to the table that v1() made. They default to
        // 0, so the parent and the fork carry zero totals and their usage must come from their
        // messages.
        w.exec("ALTER TABLE session ADD COLUMN tokens_input INTEGER DEFAULT 0;"
               "ALTER TABLE session ADD COLUMN tokens_output INTEGER DEFAULT 0;"
               "ALTER TABLE session ADD COLUMN tokens_reasoning INTEGER DEFAULT 0;"
               "ALTER TABLE session ADD COLUMN tokens_cache_read INTEGER DEFAULT 0;"
               "ALTER TABLE session ADD COLUMN tokens_cache_write INTEGER DEFAULT 0;"
               "ALTER TABLE session ADD COLUMN cost REAL DEFAULT 0;");
        const int64_t t = 1700000000000;
        w.session("ses_parent", t, "Fix the cart");
        w.message("ses_parent", "msg_p1", t + 1000, ludrel::testing::userMessage(t + 1000));
        w.part("ses_parent", "msg_p1", "prt_p1", t + 1000, ludrel::testing::textPart("Fix the cart"));
        w.message("ses_parent", "msg_p2", t + 2000, ludrel::testing::assistantMessage(t + 2000, 2000, 100));
        // The fork, an hour later, starts with the copies.
        w.session("ses_fork", t + 3600000, "Fix the cart (fork #1)");
        // The two copied messages keep times about an hour before the fork was created, which
        // marks their calls as the parent's. The fork's own work begins with msg_f3, one second
        // after its creation.
        w.message("ses_fork", "msg_f1", t + 1000, ludrel::testing::userMessage(t + 1000));
        w.part("ses_fork", "msg_f1", "prt_f1", t + 1000, ludrel::testing::textPart("Fix the cart"));
        w.message("ses_fork", "msg_f2", t + 2000, ludrel::testing::assistantMessage(t + 2000, 2000, 100));
        w.message("ses_fork", "msg_f3", t + 3601000, ludrel::testing::userMessage(t + 3601000));
        w.part("ses_fork", "msg_f3", "prt_f3", t + 3601000, ludrel::testing::textPart("Now the tax"));
        w.message("ses_fork", "msg_f4", t + 3602000, ludrel::testing::assistantMessage(t + 3602000, 1150, 40));
        // Rows a store holds twice (no key keeps them apart there).
        w.exec("CREATE TABLE message2 AS SELECT * FROM message; DROP TABLE message;"
               "ALTER TABLE message2 RENAME TO message;"
               "INSERT INTO message SELECT * FROM message WHERE id = 'msg_f4';");
        // A session whose messages carry no usage: its own totals stand.
        w.session("ses_totals", t, "Totals only");
        w.message("ses_totals", "msg_t1", t + 1000, ludrel::testing::userMessage(t + 1000));
        w.part("ses_totals", "msg_t1", "prt_t1", t + 1000, ludrel::testing::textPart("Sum it"));
        // A finished reply without any token fields, so nothing in this session's messages can be
        // summed.
        w.message("ses_totals", "msg_t2", t + 2000, R"({"role":"assistant","modelID":"m","time":{"created":1700000002000,"completed":1700000003000}})");
        w.exec("UPDATE session SET tokens_input = 900, tokens_output = 30, tokens_cache_read = 70, cost = 0.02 WHERE id = 'ses_totals';");
    }
    OpenCodeProvider provider;
    const ScanOutput out = provider.scan(st.ctx, {});
    ASSERT_TRUE(out.errors.empty());
    std::map<std::string, SessionSummary> byID;
    for (const SessionSummary& s : out.summaries()) byID[s.nativeID()] = s;
    ASSERT_EQ(byID.size(), 3u);
    // The values are input, output and cache read first, as the 900, 30 and 70 of ses_totals show;
    // the message helper adds the 10 and the 2 by itself.
    EXPECT_EQ(byID["ses_parent"].tokens, (TokenUsage{2000, 100, 10, 2, 0}));
    // Only msg_f4 counts, and once. With the copied call and the repeated row it would have been
    // 2000 + 1150 + 1150 = 4300 input tokens.
    EXPECT_EQ(byID["ses_fork"].tokens, (TokenUsage{1150, 40, 10, 2, 0}));
    EXPECT_EQ(byID["ses_fork"].requests, 1);
    // Prompts are counted differently from calls: the copied prompt still belongs to the fork, so
    // "Fix the cart" and "Now the tax" make two.
    EXPECT_EQ(byID["ses_fork"].promptCount, 2);
    EXPECT_EQ(byID["ses_totals"].tokens, (TokenUsage{900, 30, 70, 0, 0}));
    ASSERT_TRUE(byID["ses_totals"].recordedCost);
    EXPECT_DOUBLE_EQ(*byID["ses_totals"].recordedCost, 0.02);
}

// The channels' stores ("opencode.db", "opencode-beta.db") may both hold a session: it is listed
// once, as its latest copy has it with the calls only the older copy holds, also after the latest
// copy is read anew, and comes back from the other store when that copy is gone.
TEST(OpenCodeProvider, ASessionInSeveralStoresIsListedOnceWithEachCallOnce) {
    Store st;
    const int64_t t = 1700000000000;
    // Writes one of two copies that share msg_1 and msg_2 and then part ways. The copy not
    // continued gets the extra call msg_side; the continued one gets a second prompt and the call
    // msg_4.
    auto shared = [&](OpenCodeWriter& w, bool continued) {
        w.session("ses_shared", t, "Fix the cart");
        w.message("ses_shared", "msg_1", t + 1000, ludrel::testing::userMessage(t + 1000));
        w.part("ses_shared", "msg_1", "prt_1", t + 1000, ludrel::testing::textPart("Fix the cart"));
        w.message("ses_shared", "msg_2", t + 2000, ludrel::testing::assistantMessage(t + 2000, 2000, 100));
        if (!continued) {
            // A call the other channel's copy never got.
            w.message("ses_shared", "msg_side", t + 3000, ludrel::testing::assistantMessage(t + 3000, 500, 20));
            return;
        }
        w.message("ses_shared", "msg_3", t + 60000, ludrel::testing::userMessage(t + 60000));
        w.part("ses_shared", "msg_3", "prt_3", t + 60000, ludrel::testing::textPart("Now the tax"));
        w.message("ses_shared", "msg_4", t + 61000, ludrel::testing::assistantMessage(t + 61000, 1150, 40));
    };
    {
        OpenCodeWriter w(st.db);
        w.v1();
        shared(w, false);
        w.session("ses_main", t, "Only here");
    }
    const std::string beta = st.data + "/opencode-beta.db";
    {
        OpenCodeWriter w(beta);
        w.v1();
        shared(w, true);
    }
    OpenCodeProvider provider;
    // emplace() reports false for an id already in the map, so a session listed twice fails here
    // instead of silently overwriting the first.
    auto tokensByID = [](const ScanOutput& out) {
        std::map<std::string, std::pair<int64_t, int64_t>> byID;
        for (const SessionSummary& s : out.summaries())
            EXPECT_TRUE(byID.emplace(s.nativeID(), std::pair{s.tokens.input, s.tokens.output}).second) << s.nativeID() << " twice";
        return byID;
    };
    // Each scan below gets the cache made from the scan before it, as a running program would, so
    // errors that build up over repeated scans would show.
    auto cacheOf = [](const ScanOutput& out) {
        std::map<std::string, CachedSource> cache;
        for (const CachedSource& c : out.sources) cache[c.key] = c;
        return cache;
    };
    using Tokens = std::map<std::string, std::pair<int64_t, int64_t>>;
    const ScanOutput first = provider.scan(st.ctx, {});
    ASSERT_TRUE(first.errors.empty());
    // The shared call counts once and each copy adds its own: 2000 + 500 + 1150 = 3650 input and
    // 100 + 20 + 40 = 160 output. ses_main has no messages and stays at zero.
    EXPECT_EQ(tokensByID(first), (Tokens{{"ses_shared", {3650, 160}}, {"ses_main", {0, 0}}}));
    const ScanOutput unchanged = provider.scan(st.ctx, cacheOf(first));
    EXPECT_EQ(tokensByID(unchanged), tokensByID(first));
    EXPECT_EQ(unchanged.parsedCount, 0);

    // The latest copy grows: read anew, it takes the older copy's own call in again.
    {
        OpenCodeWriter w(beta);
        w.message("ses_shared", "msg_5", t + 62000, ludrel::testing::assistantMessage(t + 62000, 300, 10));
    }
    const ScanOutput again = provider.scan(st.ctx, cacheOf(unchanged));
    // The new call adds 300 and 10 to the earlier sums. Had msg_side been lost in re-reading, the
    // input would be 3450 instead of 3950.
    EXPECT_EQ(tokensByID(again), (Tokens{{"ses_shared", {3950, 170}}, {"ses_main", {0, 0}}}));
    // The merged sums must also survive being taken from the cache, neither dropping the side call
    // nor adding it again.
    EXPECT_EQ(tokensByID(provider.scan(st.ctx, cacheOf(again))), tokensByID(again));

    // The latest copy gone from its store: the other store's copy is listed in the same scan.
    {
        OpenCodeWriter w(beta);
        // The database file stays and only its rows go, so the cache still has entries from a
        // store that no longer holds the session.
        w.exec("DELETE FROM part; DELETE FROM message; DELETE FROM session;");
    }
    const ScanOutput gone = provider.scan(st.ctx, cacheOf(again));
    // What is left is the older copy alone: 2000 + 500 input and 100 + 20 output.
    EXPECT_EQ(tokensByID(gone), (Tokens{{"ses_shared", {2500, 120}}, {"ses_main", {0, 0}}}));
}

// A session's own running totals stand for its calls only where no store holds them: the latest
// copy of a session, holding nothing but those totals, counts the calls another store's copy holds.
TEST(OpenCodeProvider, RunningTotalsNeverCountBesideTheCallsOfAnotherStore) {
    Store st;
    const int64_t t = 1700000000000;
    {
        OpenCodeWriter w(st.db);
        w.v1();
        w.session("ses_shared", t, "Fix the cart");
        w.message("ses_shared", "msg_1", t + 1000, ludrel::testing::userMessage(t + 1000));
        w.part("ses_shared", "msg_1", "prt_1", t + 1000, ludrel::testing::textPart("Fix the cart"));
        w.message("ses_shared", "msg_2", t + 2000, ludrel::testing::assistantMessage(t + 2000, 2000, 100));
    }
    {
        // The other channel's copy, updated later, kept the session's totals and none of its messages.
        OpenCodeWriter w(st.data + "/opencode-beta.db");
        w.v1();
        // Only two of the totals columns are added, so the scan must also manage without the
        // others and report no error.
        w.exec("ALTER TABLE session ADD COLUMN tokens_input INTEGER; ALTER TABLE session ADD COLUMN tokens_output INTEGER;");
        w.session("ses_shared", t + 90000, "Fix the cart");
        // No WHERE is needed, as this store holds a single session.
        w.exec("UPDATE session SET tokens_input = 1800, tokens_output = 90;");
    }
    const ScanOutput out = OpenCodeProvider().scan(st.ctx, {});
    // The streamed text is evaluated only when the assertion fails, so front() is not called on an
    // empty list.
    ASSERT_TRUE(out.errors.empty()) << out.errors.front();
    const std::vector<SessionSummary> sessions = out.summaries();
    ASSERT_EQ(sessions.size(), 1u);
    // The call in the first store decides. Taking the totals would give 1800 and 90, and adding
    // both would give 3800 and 190.
    EXPECT_EQ(sessions[0].tokens, (TokenUsage{2000, 100, 10, 2, 0}));
    EXPECT_EQ(sessions[0].requests, 1);
}

// The same where the calls lie in the older JSON store: the database's copy, holding only the
// session's totals, is listed with the calls of the JSON store's copy, once, and stays so.
TEST(OpenCodeProvider, RunningTotalsNeverCountBesideTheCallsOfTheJSONStore) {
    Store st;
    const int64_t t = 1700000000000;
    {
        OpenCodeWriter w(st.db);
        w.v1();
        w.exec("ALTER TABLE session ADD COLUMN tokens_input INTEGER; ALTER TABLE session ADD COLUMN tokens_output INTEGER;");
        w.session("ses_old", t, "Fix the cart");
        w.exec("UPDATE session SET tokens_input = 1800, tokens_output = 90;");
    }
    st.legacy("ses_old", t, "Fix the cart");
    // substr(1) drops the opening brace of the helper's JSON, so its fields join the id and
    // sessionID written before them in one object.
    st.dir.file(".local/share/opencode/storage/message/ses_old/msg_2.json",
                R"({"id":"msg_2","sessionID":"ses_old",)" + ludrel::testing::assistantMessage(t + 2000, 500, 20).substr(1));
    OpenCodeProvider provider;
    std::map<std::string, CachedSource> cache;
    // The first round scans without a cache and the next two with that of the round before. Each
    // must give 500 and 20, not the totals' 1800 and 90 nor the sum of both.
    for (int scan = 0; scan < 3; ++scan) {
        SCOPED_TRACE(scan);
        const ScanOutput out = provider.scan(st.ctx, cache);
        ASSERT_TRUE(out.errors.empty()) << out.errors.front();
        const std::vector<SessionSummary> sessions = out.summaries();
        ASSERT_EQ(sessions.size(), 1u);
        EXPECT_EQ(sessions[0].tokens, (TokenUsage{500, 20, 10, 2, 0}));
        EXPECT_EQ(sessions[0].requests, 1);
        // Emptied before refilling, so a source that the latest scan did not report cannot linger
        // from an earlier round.
        cache.clear();
        for (const CachedSource& c : out.sources) cache[c.key] = c;
    }
}

// The older JSON store without its "session" folder (only the messages and parts kept): each
// message folder is a session, read from its messages.
TEST(OpenCodeProvider, OlderStoreWithoutSessionFilesIsReadFromItsMessages) {
    TempDir dir;
    const ProviderContext ctx = contextFor(dir.path(), 1700000000 + 90);
    const std::string storage = ".local/share/opencode/storage/";
    dir.file(storage + "message/ses_lone/msg_1.json",
             R"({"id":"msg_1","sessionID":"ses_lone","role":"user","time":{"created":1700000000000}})");
    dir.file(storage + "part/msg_1/prt_1.json",
             R"({"id":"prt_1","sessionID":"ses_lone","messageID":"msg_1","type":"text","text":"Fix the header"})");
    // Written without the id and sessionID that the test above puts in by hand; the message's
    // place in the ses_lone folder ties it to the session.
    dir.file(storage + "message/ses_lone/msg_2.json", ludrel::testing::assistantMessage(1700000001000, 500, 20));
    OpenCodeProvider provider;
    // Messages without a session folder must already be enough for detection to report a data
    // path.
    ASSERT_FALSE(provider.detect(ctx).dataPaths.empty());
    const ScanOutput out = provider.scan(ctx, {});
    const std::vector<SessionSummary> sessions = out.summaries();
    ASSERT_EQ(sessions.size(), 1u);
    // With no session file to name it, the session's id is the name of its message folder.
    EXPECT_EQ(sessions[0].nativeID(), "ses_lone");
    EXPECT_EQ(sessions[0].firstPrompt, "Fix the header");
    EXPECT_EQ(sessions[0].tokens, (TokenUsage{500, 20, 10, 2, 0}));
    EXPECT_FALSE(provider.transcript(sessions[0], ctx).items.empty());
    // Unchanged, it is taken from the cache.
    std::map<std::string, CachedSource> cache;
    for (const CachedSource& s : out.sources) cache[s.key] = s;
    // The lone session counts as one reused source, though there is no session file whose state
    // could be compared.
    EXPECT_EQ(provider.scan(ctx, cache).reusedCount, 1);
}

}  // namespace open_code_provider_tests

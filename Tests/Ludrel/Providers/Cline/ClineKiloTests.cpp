/*
 * Builds small agent homes in temporary folders, then checks what the Cline and Kilo providers
 * make of them. Most tests follow one path: write manifests, logs or a database, scan with a
 * context for that home, index the summaries by native ID, and ask the provider for transcripts,
 * commands or live states. Those later calls go back to the files, so changing or ageing a file
 * between two calls is part of several tests. A scan's sources can be handed to the next scan as
 * its cache, which is how the hiding of migrated Kilo sessions is followed over three scans.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>
#include <utime.h>

#include "Ludrel/Index/ProcessProbe.h"
#include "Ludrel/Providers/Cline/ClineProvider.h"
#include "Ludrel/Providers/Cline/ClineSDK.h"
#include "Ludrel/Providers/Kilo/KiloCLI.h"
#include "Ludrel/Providers/Kilo/KiloProvider.h"
#include "Ludrel/Providers/OpenCode/OpenCodeFixture.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Util/Sha1.h"

namespace cline_kilo_tests {

using namespace ludrel;
using ludrel::testing::homeContext;
using ludrel::testing::OpenCodeWriter;
using ludrel::testing::TempDir;

namespace {

// Sets both access and modification time. The cast drops the fraction, so a file can be stamped up
// to a second earlier than asked; callers here use margins of 30 seconds or more.
void setMtime(const std::string& path, double seconds) {
    struct utimbuf t{static_cast<time_t>(seconds), static_cast<time_t>(seconds)};
    ::utime(path.c_str(), &t);
}

// Indexes the summaries by native ID. emplace keeps the first of two summaries that share an ID,
// so the storage kind of the kept one tells which store was listed first.
std::map<std::string, SessionSummary> byID(const ScanOutput& out) {
    std::map<std::string, SessionSummary> m;
    for (const SessionSummary& s : out.summaries()) m.emplace(s.nativeID(), s);
    return m;
}

// Turns one scan's sources into the cache argument of the next scan. Should a key come twice, the
// later source replaces the earlier one.
std::map<std::string, CachedSource> cacheOf(const ScanOutput& out) {
    std::map<std::string, CachedSource> cache;
    for (const CachedSource& c : out.sources) cache[c.key] = c;
    return cache;
}

}  // namespace

// The lengths sit at SHA-1's padding edges. 55 bytes plus the 0x80 byte and the 8-byte length make
// exactly one 64-byte block, while 64 bytes fill a block and push all the padding into a second
// one.
TEST(Sha1, KnownDigests) {
    EXPECT_EQ(Sha1::hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(Sha1::hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Sha1::hex(std::string(55, 'a')), "c1c8bbdc22796e28c0e15163d20899b65621d65a");
    EXPECT_EQ(Sha1::hex(std::string(64, 'a')), "0098ba824b5c16427bd7a1122a5a442a25ec644d");
}

TEST(ClineProvider, TasksBesideSessionsEachIDOnce) {
    TempDir dir;
    const std::string sessions = ".cline/data/sessions/";
    dir.file(sessions + "s1/s1.json", R"({"cwd": "/home/u/app", "status": "completed", "started_at": "2026-01-01T10:00:00Z"})");
    dir.file(sessions + "s1/s1.messages.json",
             R"([{"role": "user", "ts": 1767261600000, "content": [{"type": "text", "text": "Fix it"}]}])");
    // The same ID as the session above, now as a task folder. Only one may be listed, and the file
    // kind expected below shows that it is the session.
    dir.file(".cline/data/tasks/s1/ui_messages.json", R"([{"say": "task", "ts": 1767261600000, "text": "Fix it"}])");
    // A task known only to the editor extension. Its working directory appears nowhere but in the
    // request text, which is JSON held in a string inside JSON, and it has a space so that URL
    // escaping is exercised too.
    dir.file(".config/Code/User/globalStorage/saoudrizwan.claude-dev/tasks/t2/ui_messages.json",
             R"([{"say": "task", "ts": 1767261700000, "text": "Other"},
                 {"say": "api_req_started", "text": "{\"request\": \"# Current Working Directory (/home/u/my app) Files\"}"}])");
    const ClineProvider cline;
    const ProviderContext ctx = homeContext(dir.path());
    const std::map<std::string, SessionSummary> got = byID(cline.scan(ctx, {}));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got.at("s1").storage.kind, StorageRef::Kind::file);
    const SessionSummary& task = got.at("t2");
    EXPECT_EQ(task.storage.kind, StorageRef::Kind::directory);
    EXPECT_EQ(task.source, "VS Code");
    // A task kept as a folder has no command line to resume it but can open its project in the
    // editor; for the CLI session it is the other way round.
    EXPECT_FALSE(cline.resumeCommand(task));
    EXPECT_EQ(cline.resumeCommand(got.at("s1")), "cd /home/u/app && cline --id s1");
    EXPECT_EQ(cline.openURL(task), "vscode://file/home/u/my%20app");
    EXPECT_FALSE(cline.openURL(got.at("s1")));
    EXPECT_FALSE(cline.transcript(task, ctx).items.empty());
    EXPECT_EQ(cline.detect(ctx).note, "VS Code · CLI");

    // An old manifest beside a log written 30 s ago: the session is running.
    setMtime(dir.path() + "/" + sessions + "s1/s1.json", ctx.now - 7200);
    setMtime(dir.path() + "/" + sessions + "s1/s1.messages.json", ctx.now - 30);
    // The summary was made before the times were changed, so the state has to come from the files
    // as they are now. The process snapshot is empty and the manifest says "completed", which
    // leaves the log's recent write as the sign of life.
    const std::map<std::string, LiveState> live = cline.liveStates(SessionList({got.at("s1")}), ctx, ProcessSnapshot());
    ASSERT_EQ(live.count(got.at("s1").id()), 1u);
    EXPECT_EQ(live.at(got.at("s1").id()), LiveState::running);
}

// A manifest may name its log by path, but the path is followed only within the sessions folder.
// Session "a" names a file outside it and is still listed, without a log or a first prompt; "b"
// names one in a sibling folder and gets it.
TEST(ClineSDK, NamedLogOnlyInsideTheSessionsFolder) {
    TempDir dir;
    const std::string outside = dir.file("secret.json", R"([{"role": "user", "ts": 1767261600000, "content": "leak"}])");
    dir.file(".cline/data/sessions/a/a.json", R"({"messages_path": ")" + outside + R"("})");
    const std::string inside = dir.file(".cline/data/sessions/logs/b.json",
                                        R"([{"role": "user", "ts": 1767261600000, "content": "kept"}])");
    dir.file(".cline/data/sessions/b/b.json", R"({"messages_path": ")" + inside + R"("})");
    const std::vector<ClineSDK::File> files = ClineSDK::files(homeContext(dir.path()));
    // The "logs" folder gives no session of its own, since it holds no manifest called logs.json.
    ASSERT_EQ(files.size(), 2u);
    // The order of the files is not relied on, so each is recognised by its ID, here and where the
    // fingerprints are taken.
    for (const ClineSDK::File& f : files) {
        if (f.nativeID == "a") EXPECT_FALSE(f.messages);
        else EXPECT_TRUE(f.messages && f.messages->ends_with("/logs/b.json"));
    }
    const std::map<std::string, SessionSummary> got = byID(ClineProvider().scan(homeContext(dir.path()), {}));
    EXPECT_FALSE(got.at("a").firstPrompt);
    EXPECT_EQ(got.at("b").firstPrompt, "kept");
    // The named log is part of the change key: it growing makes the session read again.
    const std::string before = *ClineSDK::fingerprint(files[files[0].nativeID == "b" ? 0 : 1]);
    // The new text is longer, so the log differs in size and not in its time alone, which might
    // fall in the same clock tick.
    dir.file(".cline/data/sessions/logs/b.json", R"([{"role": "user", "ts": 1767261600000, "content": "kept and more"}])");
    EXPECT_NE(*ClineSDK::fingerprint(files[files[0].nativeID == "b" ? 0 : 1]), before);
}

// Process IDs are reused, so a live pid in a manifest proves little by itself. The manifest must
// also be no older than the process: with this test's own pid it counts as open when just written,
// and as closed once dated an hour before the process began.
TEST(ClineSDK, AProcessStartedAfterTheManifestIsNotTheSessions) {
    TempDir dir;
    SessionSummary s(AgentID::cline, "s", StorageRef::file(dir.path() + "/s.json"));
    dir.file("s.json", R"({"status": "running", "pid": )" + std::to_string(getpid()) + "}");
    EXPECT_TRUE(ClineSDK::isOpen(s));
    const std::optional<double> started = ProcessProbe::startTime(getpid());
    ASSERT_TRUE(started);
    setMtime(s.storage.path, *started - 3600);  // written an hour before this process began
    EXPECT_FALSE(ClineSDK::isOpen(s));
}

TEST(KiloProvider, TasksFirstAndTheirMigratedCopiesHidden) {
    TempDir dir;
    const std::string task = "kilo-task-1";
    const std::string migrated = KiloCLI::migratedID(task);
    EXPECT_EQ(migrated, "ses_migrated_" + Sha1::hex(task).substr(0, 26));
    // The prefix "ses_migrated_" has 13 characters and the cut digest 26, which makes 39.
    EXPECT_EQ(migrated.size(), 39u);
    // Despite its name this holds the path of ui_messages.json; the task's folder is its parent,
    // which is what gets removed further down.
    const std::string folder =
        dir.file(".config/Code/User/globalStorage/kilocode.kilo-code/tasks/" + task + "/ui_messages.json",
                 R"([{"say": "task", "ts": 1800000000000, "text": "Sort the list"}])");
    dir.file(".kilocode/cli/global/tasks/g1/ui_messages.json", R"([{"say": "task", "ts": 1800000000000, "text": "Lint"}])");
    dir.folder(".local/share/kilo");
    {
        // The inner block ends the writer's life before the first scan opens the database.
        OpenCodeWriter w(dir.path() + "/.local/share/kilo/kilo.db");
        w.v1();
        w.session(migrated, 1'800'000'000'000, "Sort the list", "/home/dev/shop");
        w.session("ses_own", 1'800'000'001'000, "Notes", "/home/dev/shop");
    }
    const KiloProvider kilo;
    const ProviderContext ctx = homeContext(dir.path());
    const ScanOutput first = kilo.scan(ctx, {});
    std::map<std::string, SessionSummary> got = byID(first);
    // Three remain: the extension's task, the CLI's task g1 and ses_own. The migrated row is left
    // out because the task it was copied from is still there.
    EXPECT_EQ(got.size(), 3u);
    EXPECT_EQ(got.count(migrated), 0u);
    EXPECT_EQ(first.summaries().front().storage.kind, StorageRef::Kind::directory);  // tasks first
    EXPECT_EQ(got.at("g1").source, "CLI");
    EXPECT_FALSE(kilo.resumeCommand(got.at(task)));
    EXPECT_TRUE(kilo.resumeCommand(got.at("ses_own")));

    // Still hidden through the cache; listed once its task folder is deleted.
    const ScanOutput again = kilo.scan(ctx, cacheOf(first));
    EXPECT_EQ(byID(again).count(migrated), 0u);
    std::filesystem::remove_all(std::filesystem::path(folder).parent_path());
    // Only the task folder has gone; the test has not touched the database since the first scan.
    // The copy must therefore come back although its own store did not change, so hiding it may
    // not remove it for good from what is cached.
    const std::map<std::string, SessionSummary> after = byID(kilo.scan(ctx, cacheOf(again)));
    EXPECT_EQ(after.count(task), 0u);
    ASSERT_EQ(after.count(migrated), 1u);
    EXPECT_EQ(after.at(migrated).agent(), AgentID::kilo);
}

// Stores that cannot be read, and folders that loop, cost no task: each reader lists what it can.
TEST(ClineFamilyBadInput, UnreadableStoresAndLoopsKeepTheTasks) {
    TempDir dir;
    const std::string global = ".config/Code/User/globalStorage";
    dir.file(global + "/kilocode.kilo-code/tasks/k1/ui_messages.json", R"([{"say": "task", "ts": 1800000000000, "text": "Sort"}])");
    dir.file(".kilocode/cli/global/tasks/g1/ui_messages.json", R"([{"say": "task", "ts": 1800000000000, "text": "Lint"}])");
    // SQLite does not check a file's header on opening, so this one fails at the first read. The
    // two links that follow are traps for a folder walk: "loop" leads back to its own parent, and
    // "self" points at itself and never resolves.
    dir.file(".local/share/kilo/kilo.db", "not a database");
    ::symlink((dir.path() + "/.kilocode/cli/global/tasks").c_str(), (dir.path() + "/.kilocode/cli/global/tasks/loop").c_str());
    ::symlink("self", (dir.path() + "/.kilocode/cli/global/tasks/self").c_str());

    // The middle entry's text should hold JSON and does not. The reader has to pass over it and
    // still reach "Done.", which is checked as the transcript's last item.
    dir.file(global + "/saoudrizwan.claude-dev/tasks/c1/ui_messages.json",
             R"([{"say": "task", "ts": 1800000000000, "text": "Fix"},
                 {"say": "api_req_started", "ts": 1800000001000, "text": "not JSON"},
                 {"say": "text", "ts": 1800000002000, "text": "Done."}])");
    dir.file(".cline/data/sessions/s1/s1.json", R"(["a manifest", "that is not an object"])");
    dir.file(".cline/data/sessions/s1/s1.messages.json", "[]");
    // Logs cut short while their writers were at them.
    dir.file(global + "/saoudrizwan.claude-dev/tasks/c2/ui_messages.json", R"([{"say": "task", "ts": 1800000000000, "text": "Ha)");
    // The second log of the same task is whole, so the transcript can fall back on it when
    // ui_messages.json breaks off.
    dir.file(global + "/saoudrizwan.claude-dev/tasks/c2/api_conversation_history.json",
             R"([{"role": "user", "ts": 1800000000000, "content": "Half a task"}])");
    dir.file(".cline/data/sessions/s2/s2.json", R"({"cwd": "/w", "started_at": "2027-01-15T08:00:00Z", "prompt": "Tidy"})");
    dir.file(".cline/data/sessions/s2/s2.messages.json", R"([{"role": "user", "ts": 18000)");
    // The editor's state database held under an exclusive lock while the scan reads it.
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() + "/" + global + "/state.vscdb").c_str(), &writer), SQLITE_OK);
    // The rollback journal matters: in WAL mode a writer would not keep readers out. The
    // transaction is left open on purpose, so the lock lasts through both providers' scans and the
    // transcripts.
    ASSERT_EQ(sqlite3_exec(writer,
                           "PRAGMA journal_mode=DELETE; CREATE TABLE ItemTable (key TEXT, value BLOB); "
                           "BEGIN EXCLUSIVE; INSERT INTO ItemTable VALUES ('saoudrizwan.claude-dev', '{}');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);

    const ProviderContext ctx = homeContext(dir.path());
    const std::map<std::string, SessionSummary> kilo = byID(KiloProvider().scan(ctx, {}));
    EXPECT_EQ(kilo.size(), 2u);
    EXPECT_EQ(kilo.count("k1"), 1u);
    EXPECT_EQ(kilo.count("g1"), 1u);

    const ClineProvider cline;
    const std::map<std::string, SessionSummary> got = byID(cline.scan(ctx, {}));
    // These are c1, c2 and s2. Session s1, with an array for a manifest and an empty log, is not
    // listed, while s2 stays because its manifest is whole.
    ASSERT_EQ(got.size(), 3u);
    const SessionSummary& task = got.at("c1");
    EXPECT_EQ(task.firstPrompt, "Fix");
    const Transcript t = cline.transcript(task, ctx);
    ASSERT_FALSE(t.items.empty());
    EXPECT_EQ(t.items.back().text, "Done.");
    // What is cut short says so above what could be shown.
    const Transcript half = cline.transcript(got.at("c2"), ctx);
    EXPECT_EQ(half.notes, (std::vector<std::string>{"The task's message log could not be read; showing what the API history holds."}));
    ASSERT_EQ(half.items.size(), 1u);
    EXPECT_EQ(half.items[0].text, "Half a task");
    const Transcript session = cline.transcript(got.at("s2"), ctx);
    EXPECT_EQ(session.notes, (std::vector<std::string>{"The session's message log could not be read."}));
    EXPECT_TRUE(session.items.empty());

    // The lock is let go only after the last transcript has been read.
    sqlite3_exec(writer, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
}

}  // namespace cline_kilo_tests

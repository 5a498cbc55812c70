#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "Ludrel/Providers/Kilo/KiloCLI.h"
#include "Ludrel/Providers/Kilo/KiloProvider.h"
#include "Ludrel/Providers/OpenCode/OpenCodeFixture.h"
#include "Ludrel/Providers/OpenCode/OpenCodeProvider.h"
#include "Ludrel/Util/WatchedStats.h"

using namespace ludrel;
using ludrel::testing::OpenCodeWriter;
using ludrel::testing::homeContext;
using ludrel::testing::TempDir;

TEST(KiloCLI, FindsDatabasesByNameRuleAndEnvironment) {
    TempDir dir;
    const std::string data = dir.folder(".local/share/kilo");
    for (const char* name : {"opencode.db", "opencode-next.db", "kilo.db", "kilo-dev.db.bak", "custom.db"})
        dir.file(std::string(".local/share/kilo/") + name, "x");
    ProviderContext ctx = homeContext(dir.path());
    EXPECT_EQ(KiloCLI::dbPaths(ctx), (std::vector<std::string>{data + "/kilo.db", data + "/opencode-next.db"}));

    ctx.env["KILO_DB"] = "custom.db";  // a name inside the data folder comes first
    EXPECT_EQ(KiloCLI::dbPaths(ctx).front(), data + "/custom.db");
    ctx.env["KILO_DB"] = data + "/kilo.db";  // listed once, at the front
    EXPECT_EQ(KiloCLI::dbPaths(ctx), (std::vector<std::string>{data + "/kilo.db", data + "/opencode-next.db"}));
    for (const char* ignored : {":memory:", "   ", "missing.db"}) {
        ctx.env["KILO_DB"] = ignored;
        EXPECT_EQ(KiloCLI::dbPaths(ctx).size(), 2u) << ignored;
    }

    EXPECT_TRUE(KiloCLI::storageRoots(ctx).empty());  // "storage" without its "session" folder
    dir.folder(".local/share/kilo/storage/session");
    EXPECT_EQ(KiloCLI::storageRoots(ctx), std::vector<std::string>{data + "/storage"});
}

TEST(KiloProvider, FilesDatabaseSessionsAsKiloAndResumesWithKilo) {
    TempDir dir;
    dir.folder(".local/share/kilo");
    {
        OpenCodeWriter w(dir.path() + "/.local/share/kilo/kilo.db");
        w.v1();
        w.session("ses_top", 1'800'000'000'000, "Fix the cart", "/home/dev/my shop");
        w.session("ses_child", 1'800'000'001'000, "Look around", "/home/dev/my shop", "ses_top");
        w.message("ses_top", "msg_1", 1'800'000'000'100, R"({"role":"user","time":{"created":1800000000100}})");
        w.part("ses_top", "msg_1", "prt_1", 1'800'000'000'100, R"({"type":"text","text":"\"Fix the cart total\""})");
    }
    const ProviderContext ctx = homeContext(dir.path());
    const KiloProvider provider;
    EXPECT_TRUE(provider.detect(ctx).isInstalled);
    EXPECT_EQ(provider.watchPaths(ctx), std::vector<std::string>{dir.path() + "/.local/share/kilo"});

    const ScanOutput out = provider.scan(ctx, {});
    ASSERT_TRUE(out.errors.empty()) << out.errors.front();
    std::map<std::string, SessionSummary> byID;
    for (const SessionSummary& s : out.summaries()) byID.emplace(s.nativeID(), s);
    ASSERT_EQ(byID.size(), 2u);
    const SessionSummary& top = byID.at("ses_top");
    EXPECT_EQ(top.agent(), AgentID::kilo);
    EXPECT_EQ(top.extras.count("OpenCode"), 0u);
    EXPECT_EQ(top.extras.at("Kilo"), "1.19.5");
    EXPECT_EQ(top.firstPrompt, "Fix the cart total");  // the quotes `kilo run` adds are not the user's
    EXPECT_EQ(provider.resumeCommand(top), "cd '/home/dev/my shop' && kilo --session ses_top");
    EXPECT_EQ(provider.resumeCommand(byID.at("ses_child")), std::nullopt);

    // The transcript resumes from the rows it read.
    const TranscriptRead read = provider.transcriptResuming(top, ctx, std::nullopt);
    ASSERT_TRUE(read.cursor.has_value());
    EXPECT_EQ(provider.transcriptResuming(top, ctx, read.cursor).transcript.items.size(), read.transcript.items.size());
    ASSERT_FALSE(read.transcript.items.empty());
    EXPECT_EQ(read.transcript.items.front().text, "Fix the cart total");

    // A second scan through the cache reuses every source as it was filed.
    std::map<std::string, CachedSource> cache;
    for (const CachedSource& c : out.sources) cache[c.key] = c;
    const ScanOutput again = provider.scan(ctx, cache);
    EXPECT_EQ(again.parsedCount, 0);
    for (const SessionSummary& s : again.summaries()) EXPECT_EQ(s, byID.at(s.nativeID()));
}

// Kilo's store counts each call once and loses none (output holds the reasoning): a session whose
// rows predate its own time (imported, or written under a clock set back) names no parent and no
// session made before it holds those rows, so its first call is its own; a fork of it made later,
// naming no parent, holds copies of them as old, which are the fork's (where both took the call for
// the other's copy and it counted nowhere); a message its store holds under a second row id is one
// call, counted by its finished row; a reply that gives only its total counts it as input.
TEST(KiloCLI, FirstCallsCountAndAMessageUnderTwoRowsCountsOnce) {
    TempDir dir;
    dir.folder(".local/share/kilo");
    const std::string reply =
        R"({"role":"assistant","modelID":"claude-sonnet-4-5","providerID":"anthropic","time":{"created":1800000000500,)"
        R"("completed":1800000001500},"tokens":{"input":1200,"output":300,"reasoning":40,"cache":{"read":75,"write":25}},"cost":0.02})";
    {
        OpenCodeWriter w(dir.path() + "/.local/share/kilo/kilo.db");
        w.v1();
        w.session("ses_early", 1'800'000'060'000, "Fix the cart");
        w.message("ses_early", "msg_e1", 1'800'000'000'100, R"({"role":"user","time":{"created":1800000000100}})");
        w.part("ses_early", "msg_e1", "prt_e1", 1'800'000'000'100, ludrel::testing::textPart("Fix the cart"));
        w.message("ses_early", "msg_e2", 1'800'000'000'500, reply);
        w.session("ses_fork", 1'800'000'120'000, "Fix the cart again");
        w.message("ses_fork", "msg_f1", 1'800'000'000'500, reply);
        // Older than the fork too, but no other session holds it: its own.
        w.message("ses_fork", "msg_f2", 1'800'000'000'900,
                  R"({"role":"assistant","modelID":"claude-sonnet-4-5","time":{"created":1800000000900},)"
                  R"("tokens":{"input":11,"output":2,"reasoning":0,"cache":{"read":0,"write":0}}})");
        w.session("ses_twice", 1'800'000'000'000, "Fix the tax");
        w.message("ses_twice", "msg_t1", 1'800'000'000'100, R"({"role":"user","time":{"created":1800000000100}})");
        w.part("ses_twice", "msg_t1", "prt_t1", 1'800'000'000'100, ludrel::testing::textPart("Fix the tax"));
        w.message("ses_twice", "msg_t2", 1'800'000'000'700,
                  R"({"id":"msg_t2","role":"assistant","modelID":"claude-sonnet-4-5","time":{"created":1800000000700},)"
                  R"("tokens":{"input":500,"output":50,"reasoning":0,"cache":{"read":0,"write":0}}})");
        w.message("ses_twice", "msg_t2_again", 1'800'000'000'700,
                  R"({"id":"msg_t2","role":"assistant","modelID":"claude-sonnet-4-5","time":{"created":1800000000700},)"
                  R"("tokens":{"input":500,"output":50,"reasoning":0,"cache":{"read":0,"write":0}}})");
        // The same reply under a row written before it finished (no counts yet), whose row id sorts
        // first: the finished row stands.
        w.session("ses_rewritten", 1'800'000'000'000, "Fix the rate");
        w.message("ses_rewritten", "msg_r1", 1'800'000'000'100, R"({"role":"user","time":{"created":1800000000100}})");
        w.part("ses_rewritten", "msg_r1", "prt_r1", 1'800'000'000'100, ludrel::testing::textPart("Fix the rate"));
        w.message("ses_rewritten", "msg_r2_a", 1'800'000'000'800,
                  R"({"id":"msg_r2","role":"assistant","modelID":"claude-sonnet-4-5","time":{"created":1800000000800},)"
                  R"("tokens":{"input":0,"output":0,"reasoning":0,"cache":{"read":0,"write":0}}})");
        w.message("ses_rewritten", "msg_r2_b", 1'800'000'000'800,
                  R"({"id":"msg_r2","role":"assistant","modelID":"claude-sonnet-4-5","time":{"created":1800000000800,)"
                  R"("completed":1800000001800},"tokens":{"input":640,"output":64,"reasoning":0,"cache":{"read":6,"write":4}}})");
        // A reply that gives only its total: it counts as input.
        w.session("ses_total", 1'800'000'000'000, "Sum it");
        w.message("ses_total", "msg_s1", 1'800'000'000'100, R"({"role":"user","time":{"created":1800000000100}})");
        w.part("ses_total", "msg_s1", "prt_s1", 1'800'000'000'100, ludrel::testing::textPart("Sum it"));
        w.message("ses_total", "msg_s2", 1'800'000'000'700,
                  R"({"role":"assistant","modelID":"claude-sonnet-4-5","time":{"created":1800000000700},"tokens":{"total":900}})");
    }
    const ScanOutput out = KiloCLI::scan(homeContext(dir.path()), {});
    ASSERT_TRUE(out.errors.empty()) << out.errors.front();
    std::map<std::string, SessionSummary> byID;
    for (const SessionSummary& s : out.summaries()) byID.emplace(s.nativeID(), s);
    ASSERT_EQ(byID.size(), 5u);
    EXPECT_EQ(byID.at("ses_total").tokens, (TokenUsage{.input = 900}));
    EXPECT_EQ(byID.at("ses_early").tokens,
              (TokenUsage{.input = 1200, .output = 340, .cacheRead = 75, .cacheWrite = 25, .reasoning = 40}));
    EXPECT_EQ(byID.at("ses_early").requests, 1);
    EXPECT_EQ(byID.at("ses_fork").tokens, (TokenUsage{.input = 11, .output = 2}));
    EXPECT_EQ(byID.at("ses_fork").requests, 1);
    EXPECT_EQ(byID.at("ses_twice").tokens, (TokenUsage{.input = 500, .output = 50}));
    EXPECT_EQ(byID.at("ses_twice").requests, 1);
    EXPECT_EQ(byID.at("ses_rewritten").tokens, (TokenUsage{.input = 640, .output = 64, .cacheRead = 6, .cacheWrite = 4}));
    EXPECT_EQ(byID.at("ses_rewritten").requests, 1);
}

TEST(KiloProvider, NothingInstalledWithoutDataOrProgram) {
    TempDir dir;
    ProviderContext ctx = homeContext(dir.path());
    ctx.env["PATH"] = dir.path() + "/bin";
    EXPECT_FALSE(KiloProvider().detect(ctx).isInstalled);
    dir.file("bin/kilocode", "#!/bin/sh\n");
    const AgentInstallation found = KiloProvider().detect(ctx);
    EXPECT_TRUE(found.isInstalled);
    EXPECT_EQ(found.binaryPath, dir.path() + "/bin/kilocode");
    EXPECT_EQ(found.note, std::nullopt);  // nothing to add under the figures
    EXPECT_TRUE(KiloProvider().scan(ctx, {}).sources.empty());
}

TEST(KiloCLI, ListsOldStoreSessionsWithoutReportingTheirProblems) {
    TempDir dir;
    dir.file(".local/share/kilo/storage/session/proj/ses_old.json",
             R"({"id":"ses_old","title":"Legacy","directory":"/home/dev/old","time":{"created":1600000000000}})");
    dir.file(".local/share/kilo/storage/message/ses_old/msg_1.json",
             R"({"id":"msg_1","role":"user","time":{"created":1600000000000}})");
    dir.file(".local/share/kilo/storage/part/msg_1/prt_1.json", ludrel::testing::textPart("Rename the header"));
    // A FIFO named like a session file: OpenCode says it skipped it; Kilo's leftover store does not.
    dir.folder(".local/share/kilo/storage/session/proj");
    const std::string fifo = dir.path() + "/.local/share/kilo/storage/session/proj/ses_fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const ProviderContext ctx = homeContext(dir.path());

    const ScanOutput kilo = KiloCLI::scan(ctx, {});
    EXPECT_TRUE(kilo.errors.empty()) << kilo.errors.front();
    ASSERT_EQ(kilo.summaries().size(), 1u);
    EXPECT_EQ(kilo.summaries().front().agent(), AgentID::kilo);
    EXPECT_EQ(kilo.summaries().front().firstPrompt, "Rename the header");

    const ScanOutput reported = OpenCodeProvider::scanStores({}, KiloCLI::storageRoots(ctx), {});
    ASSERT_EQ(reported.errors.size(), 1u);
    EXPECT_NE(reported.errors.front().find("not a regular file"), std::string::npos) << reported.errors.front();
}

// OpenCode's store and Kilo's, read by the one scan: a usage record whose counts are none of them
// counts (a text, a fraction, a negative number), on a message or on a step, is skipped, and the
// read that met it says so once for the database, naming it; a rescan that reads no row again says
// nothing.
TEST(KiloCLI, SaysOnceHowManyUsageRecordsHeldNoCount) {
    const std::string bad = R"({"input":"7777","output":12.5,"reasoning":-1,"cache":{"read":"10","write":-2}})";
    const OpenCodeProvider opencode;
    const KiloProvider kilo;
    const struct {
        const char* folder;
        const char* db;
        const AgentProvider& reader;
        const char* store;
    } readers[] = {{".local/share/opencode", "opencode.db", opencode, "the OpenCode store"},
                   {".local/share/kilo", "kilo.db", kilo, "the Kilo store"}};
    for (const auto& r : readers) {
        SCOPED_TRACE(r.store);
        TempDir dir;
        dir.folder(r.folder);
        {
            OpenCodeWriter w(dir.path() + "/" + r.folder + "/" + r.db);
            w.v1();
            const int64_t t = 1'800'000'000'000;
            w.session("ses_1", t, "Fix the cart");
            w.message("ses_1", "msg_1", t + 1000, R"({"role":"user","time":{"created":1800000001000}})");
            w.part("ses_1", "msg_1", "prt_1", t + 1000, R"({"type":"text","text":"Fix the cart"})");
            w.message("ses_1", "msg_2", t + 2000,
                      R"({"role":"assistant","modelID":"m","time":{"created":1800000002000,"completed":1800000003000},"tokens":)" + bad + "}");
            w.message("ses_1", "msg_3", t + 4000,
                      R"({"role":"assistant","modelID":"m","time":{"created":1800000004000,"completed":1800000005000},"tokens":{"input":30,"output":4,"cache":{"read":0,"write":0}}})");
            w.part("ses_1", "msg_3", "prt_3", t + 4000, R"({"type":"step-finish","tokens":)" + bad + "}");
        }
        const ProviderContext ctx = homeContext(dir.path());
        const ScanOutput out = r.reader.scan(ctx, {});
        ASSERT_EQ(out.summaries().size(), 1u);
        EXPECT_EQ(out.summaries().front().tokens, (TokenUsage{.input = 30, .output = 4}));
        ASSERT_EQ(out.errors.size(), 1u);
        const std::string& said = out.errors.front();
        EXPECT_NE(said.find(std::string("2 usage records without a whole token count skipped in ") + r.store), std::string::npos) << said;
        EXPECT_NE(said.find(std::string("/") + r.db), std::string::npos) << said;

        std::map<std::string, CachedSource> cache;
        for (const CachedSource& s : out.sources) cache[s.key] = s;
        const ScanOutput again = r.reader.scan(ctx, cache);
        EXPECT_TRUE(again.errors.empty()) << again.errors.front();
        EXPECT_EQ(again.summaries(), out.summaries());
    }
}

namespace kilo_rescan_tests {

namespace {

// The file's (or folder's) times set an hour back: settled, as the tasks of a home mostly are.
void settle(const std::string& path) {
    const timespec past{::time(nullptr) - 3600, 0};
    const timespec times[2] = {past, past};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// `from` in the file overwritten by `to`, of its size, where it lies: no file comes or goes, and
// the folder's time stays.
void overwrite(const std::string& path, const std::string& from, const std::string& to) {
    ASSERT_EQ(from.size(), to.size());
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos) << path;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(::pwrite(fd, to.data(), to.size(), off_t(at)), ssize_t(to.size()));
    ::close(fd);
}

std::string uiLog(const std::string& task, const std::string& feedback = "") {
    std::string log = R"([{"say": "task", "ts": 1800000000000, "text": ")" + task + "\"}";
    if (!feedback.empty()) log += R"(, {"say": "user_feedback", "ts": 1800000005000, "text": ")" + feedback + "\"}";
    return log + "]";
}

}  // namespace

// A rescan through the kept sources reads nothing while nothing changed, and sees each change of the
// tasks beside the database and of the database itself: a log grown where it lies (its folder's time
// unmoved), one written anew and renamed over it, a file added to a task, a task added, one removed,
// one removed as another came (as many tasks as before), a newer copy of a task under a second root,
// and a session written to the database. Each session is listed once after each. The task folders'
// stats are those the watches keep while nothing in a folder changed, so a log and a task's metadata
// are also written in place with nothing else touched, and a task's folder is replaced by another
// renamed over its name, whose files are then the ones watched.
TEST(KiloProvider, RescansSeeEachChangeOfTheTasksAndTheDatabase) {
    TempDir dir;
    const std::string tasks = dir.folder(".kilocode/cli/global/tasks");
    const std::string editor = dir.folder(".config/Code/User/globalStorage/kilocode.kilo-code/tasks");
    const std::string db = dir.folder(".local/share/kilo") + "/kilo.db";
    auto task = [&](const std::string& root, const std::string& id, const std::string& log) {
        std::filesystem::create_directories(root + "/" + id);
        std::ofstream(root + "/" + id + "/ui_messages.json", std::ios::binary) << log;
        settle(root + "/" + id + "/ui_messages.json");
        settle(root + "/" + id);
    };
    task(tasks, "t1", uiLog("Lint the app"));
    task(tasks, "t2", uiLog("Sort imports"));
    {
        OpenCodeWriter w(db);
        w.v1();
        w.session("ses_1", 1'800'000'000'000, "Fix the cart");
    }
    // The kernel's watches, on whatever file system the temporary folder lies on.
    int inotify = -1, watches = 0;
    WatchedStats::System system = WatchedStats::kernel();
    system.open = [&inotify, open = system.open] { return inotify = open(); };
    system.addWatch = [&watches, add = system.addWatch](int fd, const char* path, uint32_t mask) {
        const int wd = add(fd, path, mask);
        watches += wd >= 0;
        return wd;
    };
    system.reportsChanges = [](const char*) { return true; };
    WatchedStats stats(system);
    const KiloProvider kilo(stats);
    const ProviderContext ctx = homeContext(dir.path());
    std::map<std::string, CachedSource> cache;
    ScanOutput out;
    auto rescan = [&] {
        out = kilo.scan(ctx, cache);
        cache.clear();
        for (const CachedSource& s : out.sources) cache[s.key] = s;
    };
    // Each session by id: its first prompt (or title), prompts and the extension's version.
    auto listed = [&] {
        std::map<std::string, std::string> m;
        for (const SessionSummary& s : out.summaries())
            m[s.nativeID()] = s.firstPrompt.value_or(s.title) + " ×" + std::to_string(s.promptCount) + " " +
                              s.agentVersion.value_or("-");
        return m;
    };
    rescan();
    ASSERT_TRUE(out.errors.empty()) << out.errors.front();
    // The tasks folder and both tasks' folders, unless the system has no inotify to give.
    if (inotify >= 0) EXPECT_GE(watches, 3);

    const struct {
        const char* change;
        std::function<void()> make;
        std::map<std::string, std::string> expected;
        bool reads = true;  // a source is read again (a removal reads none)
    } cases[] = {
        {"nothing", [] {}, {{"t1", "Lint the app ×1 -"}, {"t2", "Sort imports ×1 -"}, {"ses_1", "Fix the cart ×0 1.19.5"}}, false},
        {"a log grown where it lies",
         [&] {
             std::ofstream(tasks + "/t1/ui_messages.json", std::ios::binary) << uiLog("Lint the app", "Also the tests");
             settle(tasks + "/t1");
         },
         {{"t1", "Lint the app ×2 -"}, {"t2", "Sort imports ×1 -"}, {"ses_1", "Fix the cart ×0 1.19.5"}}},
        {"a log written anew and renamed over it",
         [&] {
             std::ofstream(tasks + "/t2/ui_messages.json.tmp", std::ios::binary) << uiLog("Sort the imports");
             std::filesystem::rename(tasks + "/t2/ui_messages.json.tmp", tasks + "/t2/ui_messages.json");
             settle(tasks + "/t2/ui_messages.json");
         },
         {{"t1", "Lint the app ×2 -"}, {"t2", "Sort the imports ×1 -"}, {"ses_1", "Fix the cart ×0 1.19.5"}}},
        {"a file added to a task",
         [&] {
             std::ofstream(tasks + "/t1/task_metadata.json") << R"({"environment_history": [{"cline_version": "4.2.0"}]})";
         },
         {{"t1", "Lint the app ×2 4.2.0"}, {"t2", "Sort the imports ×1 -"}, {"ses_1", "Fix the cart ×0 1.19.5"}}},
        {"a task added", [&] { task(tasks, "t3", uiLog("Bump the version")); },
         {{"t1", "Lint the app ×2 4.2.0"}, {"t2", "Sort the imports ×1 -"}, {"t3", "Bump the version ×1 -"},
          {"ses_1", "Fix the cart ×0 1.19.5"}}},
        {"a task removed", [&] { std::filesystem::remove_all(tasks + "/t3"); },
         {{"t1", "Lint the app ×2 4.2.0"}, {"t2", "Sort the imports ×1 -"}, {"ses_1", "Fix the cart ×0 1.19.5"}}, false},
        {"a task removed as another came",
         [&] {
             std::filesystem::remove_all(tasks + "/t1");
             task(tasks, "t4", uiLog("Drop the cache"));
         },
         {{"t2", "Sort the imports ×1 -"}, {"t4", "Drop the cache ×1 -"}, {"ses_1", "Fix the cart ×0 1.19.5"}}},
        {"a newer copy of a task under a second root",
         [&] {
             std::filesystem::create_directories(editor + "/t2");
             std::ofstream(editor + "/t2/ui_messages.json", std::ios::binary) << uiLog("Sort from the editor");
         },
         {{"t2", "Sort from the editor ×1 -"}, {"t4", "Drop the cache ×1 -"}, {"ses_1", "Fix the cart ×0 1.19.5"}}},
        {"a session written to the database",
         [&] {
             OpenCodeWriter w(db);
             w.session("ses_2", 1'800'000'100'000, "Ship it");
         },
         {{"t2", "Sort from the editor ×1 -"}, {"t4", "Drop the cache ×1 -"}, {"ses_1", "Fix the cart ×0 1.19.5"},
          {"ses_2", "Ship it ×0 1.19.5"}}},
        {"a log written in place, nothing else touched",
         [&] { overwrite(tasks + "/t4/ui_messages.json", "cache", "index"); },
         {{"t2", "Sort from the editor ×1 -"}, {"t4", "Drop the index ×1 -"}, {"ses_1", "Fix the cart ×0 1.19.5"},
          {"ses_2", "Ship it ×0 1.19.5"}}},
        {"a task's folder replaced by another renamed over its name",
         [&] {
             task(tasks, ".t4.new", uiLog("Drop the files"));
             std::ofstream(tasks + "/.t4.new/task_metadata.json") << R"({"environment_history": [{"cline_version": "4.2.0"}]})";
             settle(tasks + "/.t4.new");
             std::filesystem::remove_all(tasks + "/t4");
             std::filesystem::rename(tasks + "/.t4.new", tasks + "/t4");
         },
         {{"t2", "Sort from the editor ×1 -"}, {"t4", "Drop the files ×1 4.2.0"}, {"ses_1", "Fix the cart ×0 1.19.5"},
          {"ses_2", "Ship it ×0 1.19.5"}}},
        {"the new folder's metadata written in place, nothing else touched",
         [&] { overwrite(tasks + "/t4/task_metadata.json", "4.2.0", "4.3.1"); },
         {{"t2", "Sort from the editor ×1 -"}, {"t4", "Drop the files ×1 4.3.1"}, {"ses_1", "Fix the cart ×0 1.19.5"},
          {"ses_2", "Ship it ×0 1.19.5"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        c.make();
        rescan();
        EXPECT_TRUE(out.errors.empty()) << out.errors.front();
        EXPECT_EQ(listed(), c.expected);
        EXPECT_EQ(out.summaries().size(), c.expected.size());  // none listed twice
        if (c.reads) EXPECT_GT(out.parsedCount, 0);
        else if (std::string_view(c.change) == "nothing") EXPECT_EQ(out.parsedCount, 0);
    }

    // Once the folders settle, a rescan after the one that reads them again reads nothing.
    for (const std::string& folder : {tasks + "/t2", tasks + "/t4", editor + "/t2"}) settle(folder);
    rescan();
    rescan();
    EXPECT_EQ(out.parsedCount, 0);
    EXPECT_EQ(out.summaries().size(), 4u);
}

}  // namespace kilo_rescan_tests

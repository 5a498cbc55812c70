/*
 * Fills temporary home folders with command-line session logs, IDE chain files and instance files,
 * and checks what JunieProvider makes of them. A test writes files, points a ProviderContext at
 * that home and scans; cacheOf then turns the output into the cache for the next scan, whose
 * parsedCount shows how much was read again. Summaries found by a scan go on to resumeCommand, the
 * transcript calls and liveStates. File changes have to come between two scans, since a rescan is
 * judged against what the one before it stored.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "Ludrel/Index/ProcessProbe.h"
#include "Ludrel/Providers/Junie/JunieProvider.h"
#include "Ludrel/Providers/RescanChanges.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/WatchedStats.h"

namespace junie_provider_tests {

using namespace ludrel;
using namespace ludrel::testing;

namespace {

// The default clock is a fixed time later than the 1735776000 seconds the logs carry, so results
// do not hang on the day of the run.
ProviderContext contextFor(const std::string& home, double now = 1.9e9) {
    ProviderContext c;
    c.home = home;
    c.now = now;
    return c;
}

// The pointer leads into the summaries of the scan output, so keep that output while using it. An
// unknown id gives null; callers that dereference at once rely on the session being there.
const SessionSummary* find(const ScanOutput& out, const std::string& nativeID) {
    for (const CachedSource& s : out.sources)
        for (const SessionSummary& summary : *s.summaries)
            if (summary.nativeID() == nativeID) return &summary;
    return nullptr;
}

std::map<std::string, CachedSource> cacheOf(const ScanOutput& out) {
    std::map<std::string, CachedSource> cache;
    for (const CachedSource& s : out.sources) cache[s.key] = s;
    return cache;
}

constexpr const char* kPrompt =
    R"({"timestampMs":1735776000000,"kind":"UserPromptEvent","prompt":"Add a health check","requestId":"r1"})" "\n";

}  // namespace

TEST(JunieProvider, HomeDetectionAndNotes) {
    ProviderContext ctx = contextFor("/home/me");
    EXPECT_EQ(JunieProvider::junieHome(ctx), "/home/me/.junie");
    // A value of spaces only counts as unset.
    ctx.env["JUNIE_HOME"] = "  ";
    EXPECT_EQ(JunieProvider::junieHome(ctx), "/home/me/.junie");
    ctx.env["JUNIE_HOME"] = "~/junie-data";
    EXPECT_EQ(JunieProvider::junieHome(ctx), "/home/me/junie-data");
    ctx.overrides[AgentID::junie] = "/opt/junie";
    EXPECT_EQ(JunieProvider::junieHome(ctx), "/opt/junie");

    TempDir dir;
    const JunieProvider reader;
    EXPECT_FALSE(reader.detect(contextFor(dir.path())).isInstalled);
    // The instances folder alone is enough to count as installed, but it holds no sessions, so no
    // data path is given and the note says why.
    dir.folder(".junie/instances");
    AgentInstallation found = reader.detect(contextFor(dir.path()));
    EXPECT_TRUE(found.isInstalled);
    EXPECT_TRUE(found.dataPaths.empty());
    EXPECT_EQ(found.note, "IDE plugin registered, no sessions yet");
    dir.folder(".junie/sessions");
    found = reader.detect(contextFor(dir.path()));
    EXPECT_FALSE(found.note);
    EXPECT_EQ(found.dataPaths, std::vector<std::string>{dir.path() + "/.junie/sessions"});
}

TEST(JunieProvider, ScanKeysLogsByTheirOwnIndexRowAndChainsByTheirProject) {
    TempDir dir;
    const std::string home = dir.path();
    dir.file(".junie/sessions/a/events.jsonl", kPrompt);
    dir.file(".junie/sessions/b/events.jsonl", kPrompt);
    dir.folder(".junie/sessions/empty-folder");
    dir.file(".junie/sessions/index.jsonl", R"({"sessionId":"a","projectDir":"/home/me/my app","taskName":"A"})" "\n");
    dir.file(".junie/instances/1.json", R"({"project_path":"/home/me/shop","pid":1})");
    // Two projects with the same last folder name make the IDE folder "dup.77" ambiguous, so its
    // chain gets no working directory instead of a guessed one.
    dir.file(".junie/instances/2.json", R"({"project_path":"/home/other/dup","pid":1})");
    dir.file(".junie/instances/3.json", R"({"project_path":"/home/me/dup","pid":1})");
    const std::string ide = ".cache/JetBrains/IntelliJIdea2025.1/projects/";
    dir.file(ide + "shop.3f2a91/matterhorn/.matterhorn/issues/chain-1.json", R"({"id":{"id":"c1"},"name":"Shop chain"})");
    dir.file(ide + "dup.77/matterhorn/.matterhorn/issues/chain-2.json", R"({"id":{"id":"c2"},"name":"Dup chain"})");
    dir.file(ide + "dup.77/matterhorn/.matterhorn/issues/notes.json", R"({"id":{"id":"x"},"name":"not a chain"})");

    const JunieProvider reader;
    const ProviderContext ctx = contextFor(home);
    const ScanOutput first = reader.scan(ctx, {});
    EXPECT_TRUE(first.errors.empty());
    // Two logs and two chains: the folder without a log gives no source, nor does notes.json,
    // which is built like a chain but not named like one.
    EXPECT_EQ(first.sources.size(), 4u);
    const SessionSummary* a = find(first, "a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->title, "A");
    EXPECT_EQ(reader.resumeCommand(*a), "cd '/home/me/my app' && junie --resume --session-id a");
    EXPECT_EQ(reader.resumeCommand(*find(first, "b")), "junie --resume --session-id b");
    const SessionSummary* shop = find(first, "c1");
    ASSERT_TRUE(shop);
    EXPECT_EQ(*shop->cwd, "/home/me/shop");  // "shop.3f2a91" cut before its last "."
    EXPECT_FALSE(reader.resumeCommand(*shop));
    EXPECT_FALSE(find(first, "c2")->cwd);  // two instances end in "dup"
    EXPECT_FALSE(find(first, "x"));

    // A row added for "b" re-reads "b" alone.
    dir.file(".junie/sessions/index.jsonl",
             R"({"sessionId":"a","projectDir":"/home/me/my app","taskName":"A"})" "\n"
             R"({"sessionId":"b","taskName":"B now"})" "\n");
    // The index file as a whole has changed, but the row of "a" is the same as before, so its
    // cached summary still holds. A stamp made from the index file itself would re-read both logs.
    const ScanOutput second = reader.scan(ctx, cacheOf(first));
    EXPECT_EQ(second.parsedCount, 1);
    EXPECT_EQ(find(second, "b")->title, "B now");

    // A task file added to a chain's folder re-reads that chain.
    dir.file(ide + "shop.3f2a91/matterhorn/.matterhorn/issues/chain-1/task-1.json",
             R"({"index":0,"context":{"description":"Add a cart"}})");
    // The chain file itself is untouched; the new folder beside it, named like the file without
    // .json, is what makes the cached chain stale.
    const ScanOutput third = reader.scan(ctx, cacheOf(second));
    EXPECT_EQ(third.parsedCount, 1);
    EXPECT_EQ(find(third, "c1")->promptCount, 1);
    const TranscriptRead chainRead = reader.transcriptResuming(*find(third, "c1"), ctx, std::nullopt);
    EXPECT_FALSE(chainRead.cursor);
    EXPECT_EQ(chainRead.transcript.notes,
              std::vector<std::string>{"Junie IDE task logs aren't parsed — task prompts and plans only."});

    const TranscriptRead logRead = reader.transcriptResuming(*a, ctx, std::nullopt);
    EXPECT_TRUE(logRead.cursor);
    EXPECT_EQ(logRead.transcript, reader.transcript(*a, ctx));
    std::filesystem::remove(a->storage.path);
    EXPECT_THROW(reader.transcript(*a, ctx), ProviderError);
}

// The rescan's stats are those a WatchedStats keeps while inotify reports nothing in their folders:
// each change to a command-line log, to a chain or its task folder, or to a folder they lie in, is
// seen by the next rescan, which then lists what a first scan lists, each stamp made of the stats of
// the files' whole paths.
TEST(JunieProvider, EveryChangeIsSeenByTheNextRescan) {
    const std::string ide = ".cache/JetBrains/IntelliJIdea2025.1/projects/shop.3f2a91/matterhorn/.matterhorn/issues/";
    auto prompt = [](std::string_view said) {
        return R"({"timestampMs":1735776000000,"kind":"UserPromptEvent","prompt":")" + std::string(said) + R"(","requestId":"r1"})" "\n";
    };
    auto chain = [](std::string_view name) { return R"({"id":{"id":"c1"},"name":")" + std::string(name) + "\"}"; };
    auto task = [](std::string_view said) { return R"({"index":0,"context":{"description":")" + std::string(said) + "\"}}"; };
    auto row = [](std::string_view id, std::string_view name) {
        return R"({"sessionId":")" + std::string(id) + R"(","taskName":")" + std::string(name) + "\"}\n";
    };
    withStatsKeptAndRefused([&](WatchedStats& stats) {
        TempDir dir;
        dir.file(".junie/sessions/a/events.jsonl", prompt("one"));
        dir.file(".junie/sessions/b/events.jsonl", prompt("two"));
        dir.folder(".junie/sessions/later");
        dir.file(".junie/sessions/index.jsonl", row("a", "A"));
        dir.file(ide + "chain-1.json", chain("Shop chain"));
        dir.file(ide + "chain-1/task-1.json", task("Add a cart"));

        const JunieProvider junie(stats);
        const ProviderContext ctx = contextFor(dir.path());
        // What the files' whole paths give: each stamp starts with its file's "size|mtimeMs|inode",
        // and a chain's with its task folder's after it.
        auto ownKey = [](const std::string& path) {
            const std::optional<FileFingerprint> fp = FileFingerprint::of(path);
            // A chain without a task folder has "-" in that place, so the folder's coming or going
            // alters the stamp.
            if (!fp) return std::string("-");
            return std::to_string(fp->size) + "|" + std::to_string(fp->mtimeMs) + "|" + std::to_string(fp->inode);
        };
        // Scans anew with stats of its own and no cache, so the stamp cannot repeat something the
        // provider under test has kept.
        auto wholePathStamp = [&](const std::string& key) {
            WatchedStats unwatched(WatchedStats::System{});
            std::string stamp;
            for (const CachedSource& s : JunieProvider(unwatched).scan(ctx, {}).sources)
                if (s.key == key) stamp = s.fingerprint;
            std::string own = ownKey(key) + "#";
            // Five characters are the length of ".json": "chain-1.json" becomes "chain-1", its
            // task folder. Logs end in ".jsonl" and so skip this.
            if (key.ends_with(".json")) own += ownKey(key.substr(0, key.size() - 5)) + "#";
            EXPECT_TRUE(stamp.starts_with(own)) << key << ": " << stamp;
            return stamp;
        };
        FileChanges sessions(dir.path() + "/.junie/sessions"), issues(dir.path() + "/" + ide);
        // Every folder in the sessions folder is a session's: one put aside lies above it.
        FileChanges data(dir.path() + "/.junie");

        const ScanOutput first = junie.scan(ctx, {});
        EXPECT_EQ(first.sources.size(), 3u);
        EXPECT_TRUE(first.errors.empty());
        // The steps build on one tree, so their order matters: "c" must come before it can go, and
        // chain-2 before its task folder. The number is 1 where one source is new or altered and 0
        // where nothing needs reading, as after a removal. "two" becomes "owt" so that the size
        // stays the same and cannot give the change away.
        const std::vector<RescanChange> changes{
            {"nothing", [] {}, 0},
            {"a log grows", [&] { sessions.append("a/events.jsonl", prompt("more")); }, 1},
            {"a log is rewritten in place at its size", [&] { sessions.inPlace("b/events.jsonl", prompt("owt")); }, 1},
            {"a log is replaced by a rename", [&] { sessions.replaced("a/events.jsonl", prompt("another")); }, 1},
            {"a session's own index row changes", [&] { sessions.inPlace("index.jsonl", row("a", "A") + row("b", "B")); }, 1},
            {"a session folder gets its log", [&] { dir.file(".junie/sessions/later/events.jsonl", prompt("late")); }, 1},
            {"a session comes", [&] { dir.file(".junie/sessions/c/events.jsonl", prompt("three")); }, 1},
            {"a session folder is replaced", [&] { data.folderReplaced("sessions/b", "events.jsonl", prompt("b again")); }, 1},
            {"a chain is rewritten", [&] { issues.inPlace("chain-1.json", chain("Shop chain, renamed")); }, 1},
            {"a chain's task folder gets a task", [&] { dir.file(ide + "chain-1/task-2.json", task("Pay")); }, 1},
            {"a chain comes", [&] { dir.file(ide + "chain-2.json", R"({"id":{"id":"c2"},"name":"Second"})"); }, 1},
            {"a chain's task folder goes", [&] { issues.removed("chain-1"); }, 1},
            {"a chain's task folder comes", [&] { dir.file(ide + "chain-2/task-1.json", task("Ship")); }, 1},
            {"a log goes", [&] { sessions.removed("a/events.jsonl"); }, 0},
            {"a session goes", [&] { sessions.removed("c"); }, 0},
            {"a chain goes", [&] { issues.removed("chain-1.json"); }, 0},
        };
        const ScanOutput last = expectEveryChangeSeen(junie, ctx, first, changes, wholePathStamp);
        // Three at first, plus "later", "c" and chain-2 makes six; less "a", "c" and chain-1
        // leaves three.
        EXPECT_EQ(last.sources.size(), 3u);  // the logs of "b" and "later", and the second chain
    });
}

TEST(JunieProvider, LiveInstancesOpenTheNewestSessionOfTheirProject) {
    TempDir dir;
    const std::string home = dir.path();
    dir.file(".junie/sessions/old/events.jsonl", kPrompt);
    dir.file(".junie/sessions/new/events.jsonl", kPrompt);
    dir.file(".junie/sessions/index.jsonl",
             R"({"sessionId":"old","projectDir":"/home/me/app","updatedAt":1735776000})" "\n"
             R"({"sessionId":"new","projectDir":"/home/me/app","updatedAt":1735779000})" "\n");

    // A real child gives a pid that is alive and has a true start time. It only sleeps, and its
    // way out is _exit, which runs neither exit handlers nor the destructor of the temporary
    // folder the parent still uses.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    // Written after the fork, so the file is not older than the process it names.
    const std::string instance = dir.file(".junie/instances/i.json",
                                          R"({"project_path":"/home/me/app","pid":)" + std::to_string(child) + "}");
    const JunieProvider reader;
    // Two hours on: the write-time rule leaves both sessions idle.
    const ProviderContext ctx = contextFor(home, static_cast<double>(::time(nullptr)) + 7200);
    const ScanOutput out = reader.scan(ctx, {});
    SessionList sessions;
    for (const CachedSource& s : out.sources)
        for (const SessionSummary& summary : *s.summaries) sessions.push_back(summary);

    // The snapshot is empty, so the live state has to come from the instance file and its pid.
    // Both sessions belong to the project; "new" wins with 1735779000 over 1735776000.
    auto states = reader.liveStates(sessions, ctx, ProcessSnapshot::empty());
    EXPECT_EQ(states.size(), 1u);
    EXPECT_EQ(states[find(out, "new")->id()], LiveState::open);

    // The same pid in an instance file written long before the process started: a reused pid.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    // UTIME_OMIT leaves the access time alone. The child still runs, so the older write time is
    // the only thing that can empty the result.
    ASSERT_EQ(::utimensat(AT_FDCWD, instance.c_str(), times, 0), 0);
    EXPECT_TRUE(reader.liveStates(sessions, ctx, ProcessSnapshot::empty()).empty());

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // To kill, 0 and -1 name groups of processes instead of one, and 4294967297 is 2^32 + 1, which
    // cut to 32 bits would be pid 1. None of them may make a session live.
    for (const char* pid : {"0", "-1", "4294967297"}) {
        dir.file(".junie/instances/i.json", std::string(R"({"project_path":"/home/me/app","pid":)") + pid + "}");
        EXPECT_TRUE(reader.liveStates(sessions, ctx, ProcessSnapshot::empty()).empty()) << pid;
    }
}

}  // namespace junie_provider_tests

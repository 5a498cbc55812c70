#include <gtest/gtest.h>

#include <chrono>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

#include "Ludrel/Index/SessionIndex.h"
#include "Ludrel/Model/Accounts.h"
#include "Ludrel/Model/UserDeletions.h"
#include "Ludrel/Providers/Claude/ClaudeProvider.h"
#include "Ludrel/Providers/Claude/ClaudeTestSupport.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/Text.h"
#include "Support/FolderState.h"

namespace claude_scan_tests {

using namespace ludrel;
using namespace claudetest;

namespace {

std::map<std::string, SessionSummary> byNativeID(const SessionList& list) {
    std::map<std::string, SessionSummary> out;
    for (const SessionSummary& s : list) out.emplace(s.nativeID(), s);
    return out;
}

std::vector<SessionSummary> sortedByID(const SessionList& shared) {
    std::vector<SessionSummary> list = shared.copies();
    std::sort(list.begin(), list.end(), [](const SessionSummary& a, const SessionSummary& b) { return a.id() < b.id(); });
    return list;
}

double iso(const char* text) { return *DateParse::iso(std::string_view(text)); }

}  // namespace

// Every session of the fixture home, through the session index, with its title, folder, models,
// prompts and token counts by kind.
TEST(ClaudeScan, FixtureHomeGivesEverySessionWithItsFigures) {
    FixtureHome home;
    TempDir indexDir;
    SessionIndex index(indexDir.path());
    ClaudeProvider reader;
    SessionIndex::ScanResult result = index.scan(reader, home.context());
    EXPECT_TRUE(result.stats.errors.empty());
    const auto sessions = byNativeID(result.summaries);

    const std::string sub = kSessionA + "/agent-a1b2c3d";
    std::set<std::string> ids;
    for (const auto& [id, s] : sessions) ids.insert(id);
    // The hidden project folder, the log directly in "projects", the other account's folder and
    // the text file are not sessions of this context.
    EXPECT_EQ(ids, (std::set<std::string>{kSessionA, sub, kSessionB, kSessionC, kSessionD, kSessionE, kSessionF}));

    struct Expected {
        std::string id;
        std::string title;
        TitleSource source;
        std::map<std::string, int64_t> models;
        int64_t prompts;
        int64_t messages;
        TokenUsage tokens;
    };
    const std::string sonnet = "claude-sonnet-4-5-20250929";
    const std::vector<Expected> table = {
        {kSessionA, "Create hello.py that prints hello", TitleSource::prompt, {{sonnet, 5}}, 2, 5, tokens(24, 79, 560, 100)},
        {sub, "Find every caller of greet()", TitleSource::prompt, {{"claude-haiku-4-5-20251001", 2}}, 1, 2,
         tokens(110, 25, 800, 800)},
        {kSessionB, "Refactor the parser", TitleSource::generated, {{sonnet, 2}}, 2, 2, tokens(120, 240, 3000, 5000)},
        {kSessionC, "Flaky test fix", TitleSource::custom, {{sonnet, 2}}, 2, 2, tokens(13, 24, 900, 900)},
        {kSessionD, "What does main.go do?", TitleSource::prompt, {{sonnet, 1}}, 1, 1, tokens(9, 14, 0, 300)},
        {kSessionE, "List the open ports", TitleSource::prompt, {{sonnet, 1}}, 1, 1, tokens(8, 6, 0, 200)},
        {kSessionF, "Summarise README.md", TitleSource::prompt, {{sonnet, 1}}, 1, 1, tokens(12, 16, 0, 400)},
    };
    for (const Expected& e : table) {
        SCOPED_TRACE(e.id);
        ASSERT_TRUE(sessions.count(e.id));
        const SessionSummary& s = sessions.at(e.id);
        EXPECT_EQ(s.title, e.title);
        EXPECT_EQ(s.titleSource, e.source);
        EXPECT_EQ(s.cwd, std::optional<std::string>("/home/dev/proj"));
        EXPECT_EQ(s.models, e.models);
        EXPECT_EQ(s.promptCount, e.prompts);
        EXPECT_EQ(s.messageCount, e.messages);
        EXPECT_EQ(s.tokens, e.tokens);
        EXPECT_EQ(s.requests, e.messages);
        EXPECT_FALSE(s.account().has_value());
        EXPECT_EQ(s.storage.kind, StorageRef::Kind::file);
    }

    const SessionSummary& a = sessions.at(kSessionA);
    EXPECT_EQ(a.toolCallCount, 3);
    EXPECT_EQ(a.toolErrorCount, 1);
    EXPECT_EQ(a.toolCounts, (std::map<std::string, int64_t>{{"Bash", 1}, {"Edit", 1}, {"Write", 1}}));
    EXPECT_EQ(a.artifactCount, 1);  // hello.py, written and edited
    EXPECT_EQ(a.source, std::optional<std::string>("CLI"));
    EXPECT_EQ(a.gitBranch, std::optional<std::string>("main"));
    EXPECT_EQ(a.createdAt, iso("2025-07-01T10:00:00.000Z"));
    EXPECT_EQ(a.updatedAt, iso("2025-07-01T10:01:05.000Z"));
    EXPECT_TRUE(a.endedOnAssistant);
    EXPECT_FALSE(a.pendingToolCall);
    EXPECT_EQ(a.lastPrompt, std::optional<std::string>("Now run it"));
    EXPECT_EQ(a.extras.at("Claude Code"), "2.0.14");
    EXPECT_NE(a.searchText->find("create hello.py"), std::string::npos);

    const SessionSummary& s = sessions.at(sub);
    EXPECT_EQ(s.parentID, std::optional<std::string>(kSessionA));
    EXPECT_EQ(s.source, std::optional<std::string>("Subagent"));
    EXPECT_TRUE(s.isProgrammatic);
    EXPECT_EQ(s.extras.at("Subagent"), "agent-a1b2c3d");

    const SessionSummary& c = sessions.at(kSessionC);
    EXPECT_EQ(c.agentVersion, std::optional<std::string>("2.0.14"));
    EXPECT_EQ(c.createdAt, iso("2025-06-01T08:00:00.000Z"));
    EXPECT_EQ(c.updatedAt, iso("2025-06-02T12:00:03.100Z"));
    EXPECT_EQ(c.activeMs, 7000);  // the two turns, not the night between them
}

// The logs written in several steps, scanned after each through one index, give exactly what one
// scan of the finished logs gives: with the index's clock before the fixtures' sessions every scan
// resumes from the last, with the system clock (every session older than the index keeps resume
// records for) every grown log is read again from its start.
class ClaudeGrowingScan : public ::testing::TestWithParam<bool> {};

TEST_P(ClaudeGrowingScan, GrowingLogsGiveTheSameSummariesAsOneFullScan) {
    FixtureHome home;
    SessionIndex::Options clock;
    if (GetParam()) clock.now = [] { return 1.7e9; };  // 2023-11-14, before every session
    std::vector<std::string> logs;
    for (const auto& e : fs::recursive_directory_iterator(home.home() + "/.claude/projects"))
        if (e.is_regular_file() && e.path().extension() == ".jsonl") logs.push_back(e.path().string());
    std::map<std::string, std::string> full;
    for (const std::string& log : logs) {
        full[log] = readText(log);
        writeFile(log, "");
    }

    TempDir indexDir;
    SessionIndex growing(indexDir.path() + "/a", clock);
    ClaudeProvider reader;
    // Cut points as fractions of each file: mid-line as well as on line ends.
    const std::vector<double> steps = {0.13, 0.31, 0.5, 0.77, 0.9, 1.0};
    size_t previous = 0;
    std::map<std::string, size_t> written;
    for (double step : steps) {
        for (const auto& [log, bytes] : full) {
            const size_t upTo = static_cast<size_t>(static_cast<double>(bytes.size()) * step);
            writeFile(log, std::string_view(bytes).substr(written[log], upTo - written[log]), true);
            written[log] = upTo;
        }
        SessionIndex::ScanResult r = growing.scan(reader, home.context());
        EXPECT_TRUE(r.stats.errors.empty());
        previous = r.summaries.size();
    }
    EXPECT_GT(previous, 0u);
    const std::vector<SessionSummary> incremental = sortedByID(growing.scan(reader, home.context()).summaries);

    SessionIndex fresh(indexDir.path() + "/b");
    const std::vector<SessionSummary> once = sortedByID(fresh.scan(reader, home.context()).summaries);
    ASSERT_EQ(incremental.size(), once.size());
    for (size_t i = 0; i < once.size(); ++i) {
        SCOPED_TRACE(once[i].nativeID());
        EXPECT_EQ(incremental[i], once[i]);
    }
}
INSTANTIATE_TEST_SUITE_P(Clocks, ClaudeGrowingScan, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Resumed" : "ReadAgain"; });

// A scan under a resume cutoff keeps the resume records of the logs with a session ended since, and
// none for the others, which the index's save would drop: the sessions are the same either way, and
// the parses that honour it run on the workers.
TEST(ClaudeScan, ResumeCutoffLeavesOutTheRecordsOfOlderLogsOnly) {
    FixtureHome home;
    ClaudeProvider reader;
    const ScanOutput all = reader.scan(home.context(), {});
    std::vector<double> newest;
    for (const CachedSource& source : all.sources) {
        EXPECT_TRUE(source.resume) << source.key;
        for (const SessionSummary& s : source.summaries)
            if (s.updatedAt) newest.push_back(*s.updatedAt);
    }
    std::sort(newest.begin(), newest.end());
    ASSERT_GE(newest.size(), 3u);
    const double cutoff = newest[newest.size() / 2];

    ScanOutput recent;
    {
        const FileScanner::ResumeCutoffScope scope(cutoff);
        recent = reader.scan(home.context(), {});
    }
    ASSERT_EQ(recent.sources.size(), all.sources.size());
    int kept = 0, left = 0;
    for (const CachedSource& source : recent.sources) {
        SCOPED_TRACE(source.key);
        const bool old = FileScanner::endedBefore(source.summaries, cutoff);
        EXPECT_EQ(bool(source.resume), !old);
        (old ? left : kept) += 1;
        const auto same = std::find_if(all.sources.begin(), all.sources.end(), [&](const CachedSource& s) { return s.key == source.key; });
        ASSERT_NE(same, all.sources.end());
        EXPECT_EQ(source.summaries, same->summaries);
    }
    EXPECT_GT(kept, 0);
    EXPECT_GT(left, 0);
    // Outside the scope again, every record is kept.
    for (const CachedSource& source : reader.scan(home.context(), {}).sources) EXPECT_TRUE(source.resume) << source.key;
}

TEST(ClaudeScan, StaleRuleRereadsRecordsOfTheOlderPageFormat) {
    SessionSummary s(AgentID::claude, "s", StorageRef::file("/x"));
    CachedSource cached("/x", "fp", {s});
    EXPECT_FALSE(ClaudeProvider::isStale(cached));
    cached.summaries.edit()[0].publishedCount = 2;
    cached.summaries.edit()[0].publishedFormat = 1;
    cached.summaries.edit()[0].published = std::vector<PublishedPage>{};
    EXPECT_TRUE(ClaudeProvider::isStale(cached));
    cached.summaries.edit()[0].publishedFormat.reset();
    EXPECT_TRUE(ClaudeProvider::isStale(cached));
    cached.summaries.edit()[0].publishedFormat = 2;
    EXPECT_FALSE(ClaudeProvider::isStale(cached));
    cached.summaries.edit()[0].published.reset();
    EXPECT_TRUE(ClaudeProvider::isStale(cached));
}

TEST(ClaudeScan, FindsSubagentLogsUpToThreeLevelsAndHiddenLogNames) {
    FixtureHome home;
    const std::string subagents = home.projects() + "/" + kSessionA + "/subagents";
    const std::string line =
        R"({"type":"user","timestamp":"2025-07-01T10:00:00Z","message":{"role":"user","content":"task"}})" "\n";
    writeFile(subagents + "/workflows/w9/agent-2.jsonl", line);
    writeFile(subagents + "/a/b/c/agent-3.jsonl", line);    // three levels below: found
    writeFile(subagents + "/a/b/c/d/agent-4.jsonl", line);  // four: not
    writeFile(subagents + "/helper.jsonl", line);           // not an agent log
    writeFile(home.projects() + "/.hidden-name.jsonl", line);
    // A folder whose name the other's begins with, and a log beside the session's folder.
    writeFile(home.projects() + "-x/" + kSessionA + ".jsonl", line);
    const std::vector<std::string> files = ClaudeProvider::sessionFiles(home.context());
    const std::set<std::string> set(files.begin(), files.end());
    // In the order of the cache's keys, whatever order the folders list them in.
    EXPECT_TRUE(std::is_sorted(files.begin(), files.end()));
    EXPECT_TRUE(set.count(subagents + "/workflows/w9/agent-2.jsonl"));
    EXPECT_TRUE(set.count(subagents + "/a/b/c/agent-3.jsonl"));
    EXPECT_FALSE(set.count(subagents + "/a/b/c/d/agent-4.jsonl"));
    EXPECT_FALSE(set.count(subagents + "/helper.jsonl"));
    EXPECT_TRUE(set.count(home.projects() + "/.hidden-name.jsonl"));
    EXPECT_FALSE(set.count(home.home() + "/.claude/projects/loose.jsonl"));
    EXPECT_FALSE(set.count(home.home() + "/.claude/projects/.hidden/x.jsonl"));

    auto workflow = parseOnce(subagents + "/workflows/w9/agent-2.jsonl");
    ASSERT_TRUE(workflow);
    EXPECT_EQ(workflow->nativeID(), kSessionA + "/agent-2");
    EXPECT_EQ(workflow->source, std::optional<std::string>("Workflow"));
    EXPECT_EQ(workflow->extras.at("Workflow"), "w9");
}

TEST(ClaudeScan, SessionsOfAnotherAccountCarryItsTag) {
    FixtureHome home;
    ProviderContext ctx = home.context();
    const std::string primary = home.home() + "/.claude";
    const std::string work = home.home() + "/.claude-work";
    ctx.roots[AgentID::claude] = {primary, work};
    ClaudeProvider reader;
    ScanOutput first = reader.scan(ctx, {});
    std::map<std::string, CachedSource> cache;
    for (const CachedSource& s : first.sources) cache[s.key] = s;
    auto sessions = byNativeID(first.summaries());
    ASSERT_TRUE(sessions.count(kSessionW));
    EXPECT_EQ(sessions.at(kSessionW).account(), std::optional<std::string>(AccountTag::of(work)));
    EXPECT_EQ(sessions.at(kSessionW).id(), "claude:" + kSessionW + "~" + AccountTag::of(work));
    EXPECT_FALSE(sessions.at(kSessionA).account().has_value());

    // The user makes the work folder the primary one: the tags swap, and every relabelled source
    // counts as parsed so that the index stores it again.
    ctx.overrides[AgentID::claude] = work;
    ScanOutput second = reader.scan(ctx, cache);
    sessions = byNativeID(second.summaries());
    EXPECT_FALSE(sessions.at(kSessionW).account().has_value());
    EXPECT_EQ(sessions.at(kSessionA).account(), std::optional<std::string>(AccountTag::of(primary)));
    EXPECT_EQ(second.parsedCount, static_cast<int64_t>(second.sources.size()));
}

TEST(ClaudeScan, PurgedLogIsKeptAsRemovedUnlessTheUserDeletedItOrTheRootIsGone) {
    FixtureHome home;
    ClaudeProvider reader;
    ScanOutput first = reader.scan(home.context(), {});
    std::map<std::string, CachedSource> cache;
    for (const CachedSource& s : first.sources) cache[s.key] = s;

    fs::remove(home.log(kSessionB));  // Claude Code's clean-up
    ScanOutput second = reader.scan(home.context(), cache);
    auto removed = std::find_if(second.sources.begin(), second.sources.end(),
                                [&](const CachedSource& s) { return s.key == home.log(kSessionB); });
    ASSERT_NE(removed, second.sources.end());
    EXPECT_EQ(removed->fingerprint, "removed");
    EXPECT_FALSE(removed->resume);
    ASSERT_EQ(removed->summaries.size(), 1u);
    ASSERT_TRUE(removed->summaries[0].removedAt);
    const double removedAt = *removed->summaries[0].removedAt;

    // Kept again at the next scan, with the time it was first missed.
    std::map<std::string, CachedSource> cache2;
    for (const CachedSource& s : second.sources) cache2[s.key] = s;
    ScanOutput third = reader.scan(home.context(), cache2);
    auto again = byNativeID(third.summaries());
    ASSERT_TRUE(again.count(kSessionB));
    EXPECT_EQ(again.at(kSessionB).removedAt, removedAt);

    // Deleted by the user in the application: not kept.
    UserDeletions::shared().record(home.log(kSessionB));
    EXPECT_FALSE(byNativeID(reader.scan(home.context(), cache2).summaries()).count(kSessionB));

    // The whole root gone: nothing kept.
    fs::remove_all(home.home() + "/.claude");
    EXPECT_TRUE(reader.scan(home.context(), cache).sources.empty());
}

TEST(ClaudeScan, OneSessionInTwoProjectFoldersGivesOneRowFromTheNewerLog) {
    FixtureHome home;
    ClaudeProvider reader;
    const std::string copy = home.home() + "/.claude/projects/-home-dev-moved/" + kSessionB + ".jsonl";
    fs::create_directories(fs::path(copy).parent_path());
    fs::copy_file(home.log(kSessionB), copy);
    writeFile(copy, R"({"type":"custom-title","customTitle":"Moved here"})" "\n", true);
    const auto old = fs::last_write_time(home.log(kSessionB));
    fs::last_write_time(copy, old + std::chrono::seconds(60));

    ScanOutput first = reader.scan(home.context(), {});
    std::vector<SessionSummary> rows;
    for (const SessionSummary& s : first.summaries())
        if (s.nativeID() == kSessionB) rows.push_back(s);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].storage.path, copy);
    EXPECT_EQ(rows[0].customTitle, "Moved here");

    // Once the newer log is gone, the older one shows again.
    std::map<std::string, CachedSource> cache;
    for (const CachedSource& s : first.sources) cache[s.key] = s;
    fs::remove(copy);
    std::vector<SessionSummary> after;
    for (const SessionSummary& s : reader.scan(home.context(), cache).summaries())
        if (s.nativeID() == kSessionB) after.push_back(s);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].storage.path, home.log(kSessionB));
}

// Damaged input is skipped line by line; the sessions around it stay, and nothing crashes.
TEST(ClaudeScan, BadInputNeverCrashesNorLosesTheSession) {
    FixtureHome home;
    const std::string p = home.projects();
    const std::string prompt = R"({"type":"user","timestamp":"2025-07-01T10:00:00Z","message":{"role":"user","content":"ok"}})";
    // Bytes that are not UTF-8 inside a prompt, and a file of binary noise.
    writeFile(p + "/latin1.jsonl", prompt + "\n" +
                                       "{\"type\":\"user\",\"timestamp\":\"2025-07-01T10:01:00Z\",\"message\":{\"role\":"
                                       "\"user\",\"content\":\"caf\xe9 cr\xe8me\"}}\n");
    std::string noise;
    for (int i = 0; i < 4096; ++i) noise += static_cast<char>((i * 131 + 7) & 0xff);
    writeFile(p + "/noise.jsonl", noise);
    // Absurd numbers: beyond 64 bits, beyond a double, negative, and as text.
    writeFile(p + "/absurd.jsonl",
              prompt + "\n" +
                  R"({"type":"assistant","timestamp":"2025-07-01T10:00:01Z","requestId":"r","message":{"id":"m","model":"m1","content":[{"type":"text","text":"x"}],"usage":{"input_tokens":99999999999999999999999999,"output_tokens":1e308,"cache_read_input_tokens":-5,"cache_creation_input_tokens":"12"}}})"
                  "\n" +
                  R"({"type":"assistant","timestamp":"2025-07-01T10:00:02Z","requestId":"r2","message":{"id":"m2","model":"m1","content":[],"usage":{"input_tokens":9223372036854775807,"output_tokens":9223372036854775807}}})"
                  "\n" +
                  R"({"type":"system","timestamp":"2025-07-01T10:00:03Z","durationMs":1e308})" "\n" +
                  R"({"type":"system","durationMs":1e300})" "\n" +
                  R"({"type":"system","timestamp":"9999-99-99T99:99:99Z","durationMs":-1})" "\n");
    // Loops of symbolic links in the projects folder and inside a project folder.
    ASSERT_EQ(::symlink(".", (home.home() + "/.claude/projects/-loop").c_str()), 0);
    ASSERT_EQ(::symlink("self.jsonl", (p + "/self.jsonl").c_str()), 0);
    fs::create_directories(p + "/" + kSessionC + "/subagents");
    ASSERT_EQ(::symlink("..", (p + "/" + kSessionC + "/subagents/up").c_str()), 0);

    ClaudeProvider reader;
    ScanOutput out = reader.scan(home.context(), {});
    const auto sessions = byNativeID(out.summaries());
    EXPECT_TRUE(sessions.count(kSessionA));
    ASSERT_TRUE(sessions.count("latin1"));
    EXPECT_EQ(sessions.at("latin1").promptCount, 2);
    EXPECT_EQ(sessions.at("latin1").lastPrompt, std::optional<std::string>("caf\uFFFD cr\uFFFDme"));
    EXPECT_FALSE(sessions.count("noise"));
    ASSERT_TRUE(sessions.count("absurd"));
    const SessionSummary& absurd = sessions.at("absurd");
    EXPECT_EQ(absurd.messageCount, 2);
    EXPECT_EQ(absurd.tokens.cacheWrite, 12);
    EXPECT_EQ(absurd.tokens.cacheRead, 0);  // a negative count is no count
    // 9223372036854775807 is no count either: a sentinel, not a call's use.
    EXPECT_EQ(absurd.tokens.input, 0);
    EXPECT_EQ(absurd.tokens.output, 0);
    EXPECT_GE(absurd.activeMs, 0);
    // The self-referencing link gives no session; if anything is reported, it is only that link.
    EXPECT_FALSE(sessions.count("self"));
    for (const std::string& e : out.errors) EXPECT_NE(e.find("self.jsonl"), std::string::npos) << e;
}

// Scanning, reading transcripts, files and live states changes no byte and no time of the
// agent's files.
TEST(ClaudeScan, ReadingChangesNothingOfTheAgentsFiles) {
    FixtureHome home;
    auto snapshot = [&] { return ludrel::testing::folderState(home.home(), {.contents = true}); };
    const auto before = snapshot();
    ClaudeProvider reader;
    ProviderContext ctx = home.context();
    ctx.roots[AgentID::claude] = {home.home() + "/.claude", home.home() + "/.claude-work"};
    TempDir indexDir;
    SessionIndex index(indexDir.path());
    auto result = index.scan(reader, ctx);
    for (const SessionSummary& s : result.summaries) {
        (void)reader.transcript(s, ctx);
        (void)reader.artifacts(s, ctx);
    }
    (void)reader.liveStates(result.summaries, ctx, ProcessSnapshot::empty());
    index.scan(reader, ctx);
    EXPECT_EQ(snapshot(), before);
}

TEST(ClaudeProviderRoots, RootDetectionAndWatchedPaths) {
    FixtureHome home;
    ProviderContext ctx = home.context();
    EXPECT_EQ(ClaudeProvider::root(ctx), home.home() + "/.claude");
    ctx.env["CLAUDE_CONFIG_DIR"] = "   \n";
    EXPECT_EQ(ClaudeProvider::root(ctx), home.home() + "/.claude");
    ctx.env["CLAUDE_CONFIG_DIR"] = "  ~/.claude-alt \n";
    EXPECT_EQ(ClaudeProvider::root(ctx), home.home() + "/.claude-alt");
    ctx.overrides[AgentID::claude] = "~";
    EXPECT_EQ(ClaudeProvider::root(ctx), home.home());
    ctx.overrides[AgentID::claude] = "/data/claude/";
    EXPECT_EQ(ClaudeProvider::root(ctx), "/data/claude/");
    EXPECT_EQ(ClaudeProvider::primaryRoot(ctx), "/data/claude");

    EXPECT_EQ(ClaudeProvider::configRoot("/h/.claude/projects/-a-projects-b/projects/s.jsonl"),
              std::optional<std::string>("/h/.claude/projects/-a-projects-b"));
    EXPECT_EQ(ClaudeProvider::configRoot("/h/.claude/sessions/1.json"), std::nullopt);

    ProviderContext plain = home.context();
    plain.roots[AgentID::claude] = {home.home() + "/.claude", home.home() + "/.nowhere"};
    ClaudeProvider reader;
    AgentInstallation found = reader.detect(plain);
    EXPECT_TRUE(found.isInstalled);
    EXPECT_EQ(found.dataPaths, std::vector<std::string>{home.home() + "/.claude/projects"});
    EXPECT_EQ(reader.watchPaths(plain),
              (std::vector<std::string>{home.home() + "/.claude/projects", home.home() + "/.claude/sessions",
                                        home.home() + "/.nowhere/projects", home.home() + "/.nowhere/sessions"}));

    // Only an executable on the path, no data: installed, with no data folders.
    TempDir bin;
    writeFile(bin.path() + "/claude", "#!/bin/sh\n");
    ProviderContext binOnly;
    binOnly.home = bin.path() + "/empty-home";
    binOnly.env["PATH"] = "relative/bin:" + bin.path();
    AgentInstallation onlyBinary = reader.detect(binOnly);
    EXPECT_TRUE(onlyBinary.isInstalled);
    EXPECT_TRUE(onlyBinary.dataPaths.empty());
    EXPECT_EQ(onlyBinary.binaryPath, std::optional<std::string>(bin.path() + "/claude"));
}

}  // namespace claude_scan_tests

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "Ludrel/Index/SessionIndex.h"
#include "Ludrel/Model/UserDeletions.h"
#include "Ludrel/Providers/Claude/ClaudeProvider.h"
#include "Ludrel/Providers/Claude/ClaudeTestSupport.h"

namespace claude_repeated_calls_tests {

using namespace ludrel;
using namespace claudetest;

// A resumed session's log repeats its parent's turns, a sub-agent's log opens on a copy of the
// parent's reply (a workflow's sub-agent on copies under request ids of its own), a reply is written as three lines whose usage grows as it streams, and one reply
// carries an advisor call of another model: every model call counts once, in the log that holds it
// first, however the logs are found, read and grown, and through the index as well.
namespace {

const std::string kRepeats = std::string(TOVARIN_FIXTURES) + "/claude/repeats";
const std::string kParent = "aa11c0de-0000-4000-8000-0000000000a1";
const std::string kResumed = "bb22c0de-0000-4000-8000-0000000000b2";

struct Counted {
    TokenUsage tokens;
    int64_t requests = 0;
    std::map<std::string, TokenUsage> byModel;  // from the usage buckets
    bool operator==(const Counted&) const = default;
};

std::map<std::string, Counted> countedBySession(const std::vector<SessionSummary>& sessions) {
    std::map<std::string, Counted> out;
    for (const SessionSummary& s : sessions) {
        Counted& c = out[s.nativeID()];
        c.tokens = s.tokens;
        c.requests = s.requests;
        for (const UsageBucket& b : s.usage) c.byModel[b.model] += b.tokens;
    }
    return out;
}

std::map<std::string, Counted> expectedRepeats() {
    const std::string sonnet = "claude-sonnet-4-5-20250929", opus = "claude-opus-4-1-20250805", haiku = "claude-haiku-4-5-20251001";
    std::map<std::string, Counted> e;
    // The streamed reply at its last line's 340 output tokens, the advisor's reply and the advisor.
    e[kParent] = {tokens(450, 540, 1000, 200), 3, {{sonnet, tokens(150, 460, 1000, 200)}, {opus, tokens(300, 80, 0, 0)}}};
    e[kResumed] = {tokens(70, 90, 500, 0), 1, {{sonnet, tokens(70, 90, 500, 0)}}};
    // The sub-agent's copy of the parent's streamed reply bears a time before the parent's first
    // record of it: the parent's log holds the reply as its own, so it keeps it all the same.
    e[kParent + "/agent-a1"] = {tokens(40, 30, 0, 0), 1, {{haiku, tokens(40, 30, 0, 0)}}};
    // A workflow's sub-agent opens with copies of its parent's replies under request ids of its own:
    // the message ids name the parent's calls, which it keeps.
    e[kParent + "/agent-w1"] = {tokens(25, 15, 60, 0), 1, {{haiku, tokens(25, 15, 60, 0)}}};
    return e;
}

std::vector<std::string> repeatsLogs() {
    std::vector<std::string> logs;
    for (const auto& e : fs::recursive_directory_iterator(kRepeats))
        if (e.is_regular_file() && e.path().extension() == ".jsonl") logs.push_back(fs::relative(e.path(), kRepeats).string());
    std::sort(logs.begin(), logs.end());
    return logs;
}

}  // namespace

TEST(ClaudeScan, RepeatedCallsCountOnceInAnyOrder) {
    ClaudeProvider reader;
    const std::vector<std::string> logs = repeatsLogs();
    ASSERT_EQ(logs.size(), 4u);
    const std::map<std::string, Counted> expected = expectedRepeats();
    auto contextOf = [](const std::string& home) {
        ProviderContext ctx;
        ctx.home = home;
        ctx.now = 1751364000;
        return ctx;
    };

    // One scan of the whole home.
    const ScanOutput once = reader.scan(contextOf(kRepeats), {});
    EXPECT_EQ(countedBySession(once.summaries()), expected);

    // The logs appear one after another in every order, each written in two pieces cut inside a
    // line, with a scan after every piece, each scan handed the previous one's sources; and so again
    // with the resumed session's log in another project folder (the project moved, or the session
    // resumed from another folder).
    auto placed = [&](const std::string& log, bool moved) {
        if (!moved || log.find(kResumed) == std::string::npos) return log;
        const size_t folder = log.find("/-home-dev-rep/") + 14;
        return log.substr(0, folder) + "-moved" + log.substr(folder);
    };
    std::vector<size_t> order = {0, 1, 2, 3};
    do {
        for (auto [piecewise, moved] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
            std::string placing;
            for (size_t i : order) placing += std::to_string(i);
            SCOPED_TRACE(placing + (piecewise ? " in pieces" : "") + (moved ? " moved" : ""));
            TempDir dir;
            std::map<std::string, CachedSource> cache;
            auto rescan = [&] {
                ScanOutput out = reader.scan(contextOf(dir.path()), cache);
                cache.clear();
                for (const CachedSource& s : out.sources) cache[s.key] = s;
                return out;
            };
            for (size_t i : order) {
                const std::string bytes = readText(kRepeats + "/" + logs[i]);
                const std::string target = dir.path() + "/" + placed(logs[i], moved);
                if (piecewise) {
                    const size_t cut = bytes.size() / 2 + 7;
                    writeFile(target, std::string_view(bytes).substr(0, cut));
                    rescan();
                    writeFile(target, std::string_view(bytes).substr(cut), true);
                } else {
                    writeFile(target, bytes);
                }
                rescan();
            }
            EXPECT_EQ(countedBySession(rescan().summaries()), expected);
        }
    } while (std::next_permutation(order.begin(), order.end()));

    // Through the index: the settled figures are stored, and a fresh index over the stored file
    // reads them back and settles them again unchanged when a log of another folder grows.
    TempDir dir;
    for (const std::string& log : logs) writeFile(dir.path() + "/" + placed(log, true), readText(kRepeats + "/" + log));
    {
        SessionIndex index(dir.path() + "/index");
        EXPECT_EQ(countedBySession(index.scan(reader, contextOf(dir.path())).summaries.copies()), expected);
        ASSERT_TRUE(index.flush());
    }
    SessionIndex reloaded(dir.path() + "/index");
    EXPECT_EQ(countedBySession(reloaded.cachedSummaries(AgentID::claude).copies()), expected);
    writeFile(dir.path() + "/" + logs[0], R"({"type":"custom-title","customTitle":"Changelog"})" "\n", true);
    EXPECT_EQ(countedBySession(reloaded.scan(reader, contextOf(dir.path())).summaries.copies()), expected);
}

// The log that owned the repeated calls goes: Claude Code's own clean-up keeps its session as removed,
// with its calls, so no total changes; once the user deletes it, the resumed session that repeats
// them counts them, as a scan of the home without that log does.
TEST(ClaudeScan, RepeatedCallsMoveToTheirCopyWhenTheOwnerIsDeleted) {
    ClaudeProvider reader;
    for (bool byUser : {false, true}) {
        SCOPED_TRACE(byUser ? "deleted by the user" : "cleaned up");
        TempDir dir;
        for (const std::string& log : repeatsLogs()) writeFile(dir.path() + "/" + log, readText(kRepeats + "/" + log));
        ProviderContext ctx;
        ctx.home = dir.path();
        ctx.now = 1751364000;
        std::map<std::string, CachedSource> cache;
        for (const CachedSource& s : reader.scan(ctx, {}).sources) cache[s.key] = s;

        const std::string parent = dir.path() + "/.claude/projects/-home-dev-rep/" + kParent + ".jsonl";
        fs::remove(parent);
        if (byUser) UserDeletions::shared().record(parent);
        std::map<std::string, Counted> expected = expectedRepeats();
        if (byUser) {
            expected.erase(kParent);
            expected[kResumed] = {tokens(520, 630, 1500, 200), 4,
                                  {{"claude-sonnet-4-5-20250929", tokens(220, 550, 1500, 200)}, {"claude-opus-4-1-20250805", tokens(300, 80, 0, 0)}}};
        }
        EXPECT_EQ(countedBySession(reader.scan(ctx, cache).summaries()), expected);
        if (byUser) EXPECT_EQ(countedBySession(reader.scan(ctx, {}).summaries()), expected);
    }
}

// A parent's log that cannot be read for a while (a folder or a FIFO in its place) keeps its calls,
// and the resumed session's copies of them stay uncounted: while the parent is unreadable and once
// it is back, unchanged, each call counts once.
TEST(ClaudeScan, UnreadableParentLogKeepsItsCallsFromTheResumedCopies) {
    ClaudeProvider reader;
    const std::map<std::string, Counted> expected = expectedRepeats();
    for (const char* form : {"folder", "FIFO"}) {
        SCOPED_TRACE(form);
        TempDir dir;
        std::string parent;
        for (const std::string& log : repeatsLogs()) {
            writeFile(dir.path() + "/" + log, readText(kRepeats + "/" + log));
            if (log.ends_with(kParent + ".jsonl")) parent = dir.path() + "/" + log;
        }
        ASSERT_FALSE(parent.empty());
        ProviderContext ctx;
        ctx.home = dir.path();
        ctx.now = 1751364000;
        SessionIndex index(dir.path() + "/index");
        ASSERT_EQ(countedBySession(index.scan(reader, ctx).summaries.copies()), expected);

        fs::rename(parent, parent + ".aside");
        if (std::string_view(form) == "folder") fs::create_directory(parent);
        else ASSERT_EQ(::mkfifo(parent.c_str(), 0644), 0);
        const SessionIndex::ScanResult hostile = index.scan(reader, ctx);
        EXPECT_EQ(countedBySession(hostile.summaries.copies()), expected);
        EXPECT_FALSE(hostile.stats.errors.empty());

        fs::remove(parent);
        fs::rename(parent + ".aside", parent);
        EXPECT_EQ(countedBySession(index.scan(reader, ctx).summaries.copies()), expected);
    }
}

// The ledgers an index loads stay packed through a rescan that changes nothing, read back the calls
// that were stored, and a summary changed for another reason is saved with its ledger whole.
TEST(ClaudeScan, LoadedLedgersStayPackedUntilTheirCallsAreRead) {
    ClaudeProvider reader;
    TempDir dir;
    for (const std::string& log : repeatsLogs()) writeFile(dir.path() + "/" + log, readText(kRepeats + "/" + log));
    ProviderContext ctx;
    ctx.home = dir.path();
    ctx.now = 1751364000;
    std::map<std::string, std::vector<LedgerCall>> stored;
    {
        SessionIndex index(dir.path() + "/index");
        for (const SessionSummary& s : index.scan(reader, ctx).summaries)
            if (s.calls) stored[s.nativeID()] = s.calls->calls();
        ASSERT_TRUE(index.flush());
    }
    ASSERT_FALSE(stored.empty());

    auto ledgersOf = [](const SessionList& list) {
        std::map<std::string, const SessionSummary*> out;
        for (const SessionSummary& s : list)
            if (s.calls) out[s.nativeID()] = &s;
        return out;
    };
    SessionIndex reloaded(dir.path() + "/index");
    const SessionIndex::ScanResult unchanged = reloaded.scan(reader, ctx);
    EXPECT_EQ(unchanged.stats.parsed, 0);
    const auto loaded = ledgersOf(unchanged.summaries);
    ASSERT_EQ(loaded.size(), stored.size());
    for (const auto& [id, s] : loaded) EXPECT_TRUE(s->calls->isPacked()) << id;

    const std::string& renamed = loaded.begin()->first;
    reloaded.update(AgentID::claude, std::nullopt, loaded.begin()->second->id(), [](SessionSummary& s) { s.customTitle = "Renamed"; });
    ASSERT_TRUE(reloaded.flush());
    SessionIndex again(dir.path() + "/index");
    const SessionList afterEdit = again.cachedSummaries(AgentID::claude);
    const auto reread = ledgersOf(afterEdit);
    ASSERT_EQ(reread.size(), stored.size());
    EXPECT_EQ(reread.at(renamed)->customTitle, "Renamed");
    for (const auto& [id, s] : reread) {
        EXPECT_EQ(s->calls->calls(), stored.at(id)) << id;
        EXPECT_FALSE(s->calls->isPacked());
    }
    for (const auto& [id, s] : loaded) EXPECT_EQ(s->calls->calls(), stored.at(id)) << id;
}

}  // namespace claude_repeated_calls_tests

/*
 * Exercises the Copilot session reader end to end: most tests write event logs and a workspace
 * file under a temporary home, scan them, and compare the resulting summary, transcript or
 * artifacts with figures worked out by hand. The small builders at the top produce JSON lines, and
 * the larger synthetic log built from them is shared by several tests, so a change to it shifts
 * their expected numbers together. Tests of rescans pass the sources of one scan into the next,
 * which is how resumed reading and call ownership are checked. Others call the patch, tool and
 * YAML parsers directly, and the last two read recorded runs.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Ludrel/Index/SessionIndex.h"
#include "Ludrel/Model/ArtifactCollector.h"
#include "Ludrel/Providers/Copilot/CopilotCLI.h"
#include "Ludrel/Providers/Copilot/CopilotCLIBuilder.h"
#include "Ludrel/Providers/Copilot/CopilotPatch.h"
#include "Ludrel/Providers/Copilot/CopilotProvider.h"
#include "Ludrel/Providers/Copilot/CopilotTools.h"
#include "Ludrel/Providers/Copilot/CopilotYAML.h"
#include "Ludrel/Providers/RealFiles.h"
#include "Ludrel/Providers/RescanChanges.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/WatchedStats.h"

namespace copilot_tests {

using namespace ludrel;
using ludrel::testing::TempDir;

namespace {

// An older log in the shape of the CLI's events (no per-call usage records): two runs of one
// session whose shutdowns report running totals, then a third run of the tool that starts again.
std::string event(const std::string& type, const std::string& data, const std::string& ts, const std::string& extra = "") {
    // The data and extra arguments are spliced in unescaped, so data must already be valid JSON
    // and extra must begin with its own comma, as in `,"agentId":"a1"`. The closing line feed
    // makes each event one complete line of the log.
    return R"({"type":")" + type + R"(","data":)" + data + R"(,"timestamp":")" + ts + "\"" + extra + "}\n";
}

// The figures are running totals, not the cost of one run, and callers must pass them that way.
// Cache reads (10), cache writes (5) and the line changes are the same in each record, so two
// shutdowns of one continuing run differ by zero in them. std::to_string writes the premium count
// as 1.000000, which is still a JSON number.
std::string shutdown(int requests, int input, int output, double premium, const std::string& ts) {
    return event("session.shutdown",
                 R"({"totalPremiumRequests":)" + std::to_string(premium) + R"(,"codeChanges":{"linesAdded":3,"linesRemoved":1,"filesModified":["src/a.c"]},)" +
                     R"("modelMetrics":{"copilot/claude-sonnet-4.5":{"requests":{"count":)" + std::to_string(requests) +
                     R"(},"usage":{"inputTokens":)" + std::to_string(input) + R"(,"outputTokens":)" + std::to_string(output) +
                     R"(,"cacheReadTokens":10,"cacheWriteTokens":5}}}})",
                 ts);
}

// Lays out four stretches of work: a run closed at 2 requests, its continuation closed at 3, a new
// run closed at 1, and a last exchange with no shutdown after it. The summary, transcript and
// grown-log tests all depend on these figures and texts, and the grown-log test also searches for
// the words of the second prompt.
std::string olderLog() {
    std::string log;
    log += event("session.start", R"({"sessionId":"s1","copilotVersion":"0.0.300","selectedModel":"gpt-5","context":{"cwd":"/w/p","branch":"HEAD"}})",
                 "2026-01-01T10:00:00Z");
    // This event adds nothing to the expected prompts, replies or tool calls, although its
    // timestamp is later than that of the other events.
    log += "{\"type\":\"hook.start\",\"data\":{},\"timestamp\":\"2027-01-01T00:00:00Z\"}\n";
    log += event("user.message", R"({"content":"Fix the bug"})", "2026-01-01T10:00:01Z");
    // This message carries a source and the next one an agent id; neither was typed by the user.
    // The expected prompt count is 4, not 6, because both are left out, and the transcript leaves
    // them out too.
    log += event("user.message", R"({"content":"skill text","source":"skill-x"})", "2026-01-01T10:00:01Z");
    log += event("user.message", R"({"content":"sub prompt"})", "2026-01-01T10:00:01Z", R"(,"agentId":"a1")");
    log += event("assistant.turn_start", R"({"turnId":"0"})", "2026-01-01T10:00:02Z");
    // The two requests carry their arguments in different shapes: c1 as a JSON object, c2 as a
    // string that itself holds JSON. Both calls appear again below as start events, so a reader
    // that counted announcements and starts alike would report 4 calls where 2 are expected.
    log += event("assistant.message",
                 R"({"content":"Editing.","outputTokens":40,"toolRequests":[{"toolCallId":"c1","name":"str_replace_editor","arguments":{"command":"create","path":"b.txt","file_text":"B"}},)"
                 R"({"toolCallId":"c2","name":"create","arguments":"{\"path\":\"/w/p/fail.txt\",\"file_text\":\"x\"}"}]})",
                 "2026-01-01T10:00:03Z");
    log += event("tool.execution_start", R"({"toolCallId":"c1","toolName":"str_replace_editor","arguments":{"command":"create","path":"b.txt","file_text":"B"}})", "2026-01-01T10:00:03Z");
    log += event("tool.execution_complete", R"({"toolCallId":"c1","success":true,"result":{"content":"made"}})", "2026-01-01T10:00:04Z");
    log += event("tool.execution_start", R"({"toolCallId":"c2","toolName":"create","arguments":"{\"path\":\"/w/p/fail.txt\",\"file_text\":\"x\"}"})", "2026-01-01T10:00:04Z");
    log += event("tool.execution_complete", R"({"toolCallId":"c2","success":false,"error":{"message":"denied"}})", "2026-01-01T10:00:05Z");
    log += event("assistant.message", R"({"content":"Done.","outputTokens":60})", "2026-01-01T10:00:06Z");
    log += event("assistant.turn_end", R"({"turnId":"0"})", "2026-01-01T10:00:07Z");
    // The two replies above report 40 + 60 = 100 output tokens, the same 100 this shutdown
    // reports. Adding both would double the run, so replies covered by a shutdown must not be
    // counted on top of it.
    log += shutdown(2, 1000, 100, 1, "2026-01-01T10:00:08Z");
    log += event("session.resume", R"({"selectedModel":"claude-sonnet-4.5"})", "2026-01-01T11:00:00Z");
    log += event("user.message", R"({"content":"And the tests"})", "2026-01-01T11:00:01Z");
    // This reply reports 7 output tokens while the next shutdown's total grows by 150 - 100 = 50.
    // The expected sum uses 50, so the shutdown's figure wins over that of the reply.
    log += event("assistant.message", R"({"content":"Ok.","outputTokens":7})", "2026-01-01T11:00:02Z");
    log += shutdown(3, 1600, 150, 2, "2026-01-01T11:00:03Z");
    log += event("session.resume", R"({})", "2026-01-01T12:00:00Z");
    log += event("user.message", R"({"content":"Again"})", "2026-01-01T12:00:01Z");
    log += event("assistant.message", R"({"content":"Sure.","outputTokens":9})", "2026-01-01T12:00:02Z");
    // A fresh run of the tool reports smaller totals: they count whole.
    log += shutdown(1, 300, 30, 1, "2026-01-01T12:00:03Z");
    // Since the last shutdown: only the reply's output tokens are known.
    log += event("user.message", R"({"content":"Last one"})", "2026-01-01T12:10:00Z");
    // With no shutdown after it, this reply is counted by itself: one request and 11 output
    // tokens, with no input or cache figures.
    log += event("assistant.message", R"({"content":"Bye.","outputTokens":11})", "2026-01-01T12:10:01Z");
    return log;
}

// A home folder holding one session, s1, with the synthetic log and its workspace file. The
// context points into the temporary folder, so the object has to stay in scope while its session
// is scanned or read.
struct Home {
    TempDir dir;
    ProviderContext ctx;
    std::string log;
    Home() {
        ctx.home = dir.path();
        log = dir.file(".copilot/session-state/s1/events.jsonl", olderLog());
        // The name holds a colon inside single quotes, so it is read whole only if the quotes are
        // honoured.
        dir.file(".copilot/session-state/s1/workspace.yaml",
                 "id: s1\ncwd: /w/p\nbranch: HEAD\nname: 'Bug hunt: the long tale'\nuser_named: false\nclient_name: github/cli\n");
    }
};

// EXPECT_EQ lets the test go on after a wrong count, so an empty result is replaced by a blank
// summary. Calling front() on an empty vector would be undefined behaviour; this way the caller's
// own checks simply fail.
SessionSummary only(const ScanOutput& out) {
    auto all = out.summaries();
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? SessionSummary(AgentID::copilot, "", {}) : all.front();
}

// Checks that usage comes from the differences between shutdown totals, plus whatever followed the
// last one. A total smaller than the one before it marks a new run and counts in full: 300 after
// 1600 adds 300, not a negative amount.
TEST(CopilotCLI, SummaryFromShutdownTotals) {
    Home h;
    const SessionSummary s = only(CopilotProvider().scan(h.ctx, {}));
    EXPECT_EQ(s.nativeID(), "s1");
    EXPECT_EQ(s.promptCount, 4);
    EXPECT_EQ(s.firstPrompt, "Fix the bug");
    EXPECT_EQ(s.lastPrompt, "Last one");
    // The five main-agent replies are Editing, Done, Ok, Sure and Bye; prompts and tool events are
    // not part of this count.
    EXPECT_EQ(s.messageCount, 5);
    EXPECT_EQ(s.toolCallCount, 2);
    EXPECT_EQ(s.toolErrorCount, 1);
    EXPECT_EQ(s.cwd, "/w/p");
    // The log and the workspace file both give HEAD as the branch, which is what Git reports for a
    // detached checkout, so it must come out as no branch rather than as a name.
    EXPECT_EQ(s.gitBranch, std::nullopt);
    EXPECT_EQ(s.generatedTitle, "Bug hunt: the long tale");
    EXPECT_EQ(s.source, "CLI");
    // b.txt from the completed call, src/a.c from the shutdowns; the failed call wrote nothing.
    EXPECT_EQ(s.artifactCount, 2);
    // Segments 2 + 1 (a continued run) + 1 (a new run) requests, then the live reply.
    EXPECT_EQ(s.requests, 5);
    TokenUsage want;
    // Reported input includes the cached tokens, which are counted apart: 1000 - 10 - 5 = 985 for
    // the first run. The second total gives 1600 - 10 - 5 = 1585, of which 1585 - 985 = 600 is
    // new, and the third stands alone at 300 - 15 = 285.
    want.input = 985 + 600 + 285;
    want.output = 100 + 50 + 30 + 11;
    want.cacheRead = 10 + 0 + 10;
    want.cacheWrite = 5 + 0 + 5;
    EXPECT_EQ(s.tokens, want);
    EXPECT_EQ(s.models.count("claude-sonnet-4-5"), 1u);
    // The totals 1, 2 and 1 give 1 + (2 - 1) + 1 = 3. The line changes follow the same rule: 3
    // added and 1 removed, no growth in the second shutdown, then 3 and 1 again for the new run,
    // which makes +6 and 2 removed.
    EXPECT_EQ(s.extras.at("Premium requests"), "3");
    EXPECT_EQ(s.extras.at("Lines changed"), "+6 / \u22122");
    EXPECT_EQ(*CopilotProvider().resumeCommand(s), "cd /w/p && copilot --resume=s1");
}

// A log that kept only its shutdown records (and usage checkpoints) still carries the session's
// usage in the shutdowns' running totals; a usage record replayed under its event id is one call.
TEST(CopilotCLI, ShutdownsAloneAndReplayedRecordsCountTheirCalls) {
    // This log has no session.start, so the id s2 can only come from the folder's name. Nor does
    // it have replies: the checkpoint adds no request, and the two totals of 2 and 3 requests
    // belong to one run, which gives 3 rather than 5.
    TempDir dir;
    ProviderContext ctx;
    ctx.home = dir.path();
    dir.file(".copilot/session-state/s2/events.jsonl",
             event("session.usage_checkpoint", R"({"totalPremiumRequests":1})", "2026-02-01T10:00:00Z") +
                 shutdown(2, 1000, 100, 1, "2026-02-01T10:05:00Z") + shutdown(3, 1600, 150, 2, "2026-02-01T10:20:00Z"));
    const SessionSummary s = only(CopilotProvider().scan(ctx, {}));
    EXPECT_EQ(s.nativeID(), "s2");
    EXPECT_EQ(s.requests, 3);
    EXPECT_EQ(s.tokens, (TokenUsage{.input = 1585, .output = 150, .cacheRead = 10, .cacheWrite = 5}));

    const std::string record =
        R"({"type":"session.usage_record","id":"ev-7","timestamp":"2026-02-01T11:00:01Z","data":{"usage":{"model":"claude-sonnet-4.5","inputTokens":900,"outputTokens":30,"cacheReadTokens":0,"cacheWriteTokens":0,"initiator":"user"}}})"
        "\n";
    // A second home keeps s2 out of this scan, since the helper expects exactly one session. The
    // record is written twice with the same id, and counting both would give 2 requests and 1800
    // input tokens.
    TempDir other;
    ctx.home = other.path();
    other.file(".copilot/session-state/s3/events.jsonl",
               event("session.start", R"({"sessionId":"s3","selectedModel":"claude-sonnet-4.5"})", "2026-02-01T11:00:00Z") +
                   event("user.message", R"({"content":"Go"})", "2026-02-01T11:00:00Z") + record + record);
    const SessionSummary r = only(CopilotProvider().scan(ctx, {}));
    EXPECT_EQ(r.requests, 1);
    EXPECT_EQ(r.tokens, (TokenUsage{.input = 900, .output = 30}));
}

// A fork's log opens on a copy of its parent's events, usage records included, each naming the
// parent as the session whose call it is: each call counts once, in the session that made it, with
// its tokens, its request under its model and its premium request, whichever log is read first;
// with the parent's log gone, the fork's copies count in the fork.
TEST(CopilotCLI, ForkedSessionsCountTheirParentsCallsOnce) {
    const std::string fixture = std::string(TOVARIN_FIXTURES) + "/copilot/forks/.copilot/session-state/";
    const std::string parent = "5b0c0002-aaaa-4bbb-8ccc-000000000002", fork = "5b0c0001-aaaa-4bbb-8ccc-000000000001";
    struct Counted {
        TokenUsage tokens;
        int64_t requests = 0;
        std::map<std::string, int64_t> models;
        std::optional<std::string> premium;
        bool operator==(const Counted&) const = default;
    };
    using Counts = std::map<std::string, Counted>;
    const std::string sonnet = "claude-sonnet-4-5";  // as the reader names Claude models
    const Counted parentCalls{{.input = 1243 + 1386, .output = 630, .cacheRead = 150, .cacheWrite = 21}, 2, {{sonnet, 2}}, "2"};
    const Counted forkCall{{.input = 1529, .output = 330, .cacheRead = 150, .cacheWrite = 21}, 1, {{sonnet, 1}}, "1"};
    // What the fork must report when it is the only log present: its own call plus the two copied
    // ones, so 1243 + 1386 + 1529 = 4158 input tokens and 3 requests.
    const Counted forkAlone{parentCalls.tokens + forkCall.tokens, 3, {{sonnet, 3}}, "3"};
    const Counts both{{parent, parentCalls}, {fork, forkCall}};

    TempDir dir;
    ProviderContext ctx;
    ctx.home = dir.path();
    std::map<std::string, CachedSource> cache;
    auto place = [&](const std::string& id) {
        dir.file(".copilot/session-state/" + id + "/events.jsonl", ludrel::testing::readText(fixture + id + "/events.jsonl"));
    };
    // Scans with the sources of the previous scan, then replaces the cache with the new result, so
    // a log that has gone does not linger in it. The order matters because the scan reads the old
    // cache. It also checks for each session that its usage buckets add up to its token total.
    auto counted = [&] {
        const ScanOutput out = CopilotCLI::scan(ctx, cache);
        cache.clear();
        for (const CachedSource& s : out.sources) cache[s.key] = s;
        Counts by;
        for (const SessionSummary& s : out.summaries()) {
            TokenUsage buckets;
            for (const UsageBucket& b : s.usage) buckets += b.tokens;
            EXPECT_EQ(buckets, s.tokens) << s.nativeID();
            Counted& c = by[s.nativeID()];
            c.tokens = s.tokens;
            c.requests = s.requests;
            for (const auto& [model, n] : s.models) c.models[std::string(model.view())] = n;
            if (auto it = s.extras.find("Premium requests"); it != s.extras.end()) c.premium = it->second;
        }
        return by;
    };

    // Each log read first in turn, with a scan between.
    const struct {
        // The third member is what the first log must report before the second one exists. For the
        // fork that is all 3 calls, for the parent its own 2.
        std::string first, second;
        Counts alone;
    } orders[] = {{fork, parent, {{fork, forkAlone}}}, {parent, fork, {{parent, parentCalls}}}};
    for (const auto& order : orders) {
        SCOPED_TRACE(order.first == fork ? "the fork first" : "the parent first");
        // Both the files and the cache go, so the second order does not start with ownership
        // settled by the first.
        std::filesystem::remove_all(dir.path() + "/.copilot");
        cache.clear();
        place(order.first);
        EXPECT_EQ(counted(), order.alone) << "one log alone";
        // When the fork came first, the parent's arrival has to lower the fork from 3 calls to 1,
        // although the fork's own log has not changed. A cached source therefore cannot simply be
        // reused with its old totals.
        place(order.second);
        EXPECT_EQ(counted(), both) << "the other log read after it";
        EXPECT_EQ(counted(), both) << "an unchanged rescan";
        // A line that is no call, appended to either log: the owners stay as they were.
        for (const std::string& id : {fork, parent}) {
            // The stream is a temporary, so it is flushed and closed at the end of this statement,
            // before the next scan reads the file.
            std::ofstream(dir.path() + "/.copilot/session-state/" + id + "/events.jsonl", std::ios::app)
                << R"({"type":"user.message","data":{"content":"And the tests?","messageId":"m-x","delivery":"idle","turnId":"1"},"id":"e-x","timestamp":"2026-12-16T11:00:00.000Z","parentId":null})"
                << "\n";
            EXPECT_EQ(counted(), both) << "a prompt appended to " << id;
        }
        cache.clear();
        EXPECT_EQ(counted(), both) << "read whole";
        // With the owner gone, the copied calls have to move back to the fork, again without any
        // change to the fork's log; otherwise they would be counted nowhere.
        std::filesystem::remove_all(dir.path() + "/.copilot/session-state/" + parent);
        EXPECT_EQ(counted(), (Counts{{fork, forkAlone}})) << "the parent's log gone";
    }

    // A session stored before its calls kept their premium requests is read again from its log.
    place(parent);
    EXPECT_EQ(counted(), both);
    // Rebuilds each cached ledger without the premium requests, to imitate a session stored in the
    // earlier form. The files stay as they were at the last scan, so only the content of the
    // cached summaries can cause the logs to be read again.
    for (auto& [key, source] : cache)
        for (SessionSummary& s : source.summaries.edit()) {
            CallLedger old;
            for (const LedgerCall& c : s.calls->calls()) {
                old.add(c.key, c.at, c.model.view(), c.tokens, c.cost, c.copy);
                old.recent(c.key, 1)->counted = c.counted;  // as that scan settled it
            }
            s.calls = old;
            // Doubling makes a reused total show itself: the parent's 2629 input tokens would
            // appear as 5258. Getting the usual counts back proves that the figures came from the
            // log.
            s.tokens = s.tokens + s.tokens;  // what it counted then is not taken over
        }
    EXPECT_EQ(counted(), both);
}

// A parent's log that cannot be read for a while (a folder in its place) keeps its calls, and the
// fork's copies of them stay uncounted: while the parent is unreadable and once it is back,
// unchanged, each call counts once.
TEST(CopilotCLI, UnreadableParentLogKeepsItsCallsFromTheFork) {
    const std::string fixture = std::string(TOVARIN_FIXTURES) + "/copilot/forks/.copilot/session-state/";
    const std::string parent = "5b0c0002-aaaa-4bbb-8ccc-000000000002", fork = "5b0c0001-aaaa-4bbb-8ccc-000000000001";
    TempDir dir;
    for (const std::string& id : {parent, fork})
        dir.file(".copilot/session-state/" + id + "/events.jsonl", ludrel::testing::readText(fixture + id + "/events.jsonl"));
    ProviderContext ctx;
    ctx.home = dir.path();
    CopilotProvider reader;
    SessionIndex index(dir.path() + "/index");
    using Counts = std::map<std::string, std::pair<TokenUsage, int64_t>>;
    auto counted = [&] {
        const SessionIndex::ScanResult result = index.scan(reader, ctx);
        Counts by;
        for (const SessionSummary& s : result.summaries.copies()) by[s.nativeID()] = {s.tokens, s.requests};
        return std::pair(by, result.stats.errors.size());
    };
    const Counts both{{parent, {{.input = 1243 + 1386, .output = 630, .cacheRead = 150, .cacheWrite = 21}, 2}},
                      {fork, {{.input = 1529, .output = 330, .cacheRead = 150, .cacheWrite = 21}, 1}}};
    // The later steps only mean something if the index already holds the right owners, so a wrong
    // baseline ends the test here.
    ASSERT_EQ(counted().first, both);

    const std::string log = dir.path() + "/.copilot/session-state/" + parent + "/events.jsonl";
    // Putting a folder at the log's path makes reading fail for every user, root included, which
    // changed permission bits would not do. The path still exists, so this is a different case
    // from a deleted log, whose calls go back to the fork.
    std::filesystem::rename(log, log + ".aside");
    std::filesystem::create_directory(log);
    const auto [whileUnreadable, errors] = counted();
    EXPECT_EQ(whileUnreadable, both);
    // Keeping the old figures must not hide the failure: the scan still has to report an error for
    // the parent.
    EXPECT_GT(errors, 0u) << "the unreadable log is said";

    // The folder has to be removed first, because a file cannot be renamed over a folder. Renaming
    // the log back keeps its size, modification time and inode, so the parent returns looking
    // unchanged.
    std::filesystem::remove(log);
    std::filesystem::rename(log + ".aside", log);
    EXPECT_EQ(counted().first, both);
}

// A workspace file written in another encoding: its stray bytes become U+FFFD, so the title and
// folder stay valid text (the index and the UI take only UTF-8).
TEST(CopilotCLI, WorkspaceFileOfOtherEncodingIsRepaired) {
    Home h;
    // Overwrites the workspace file that Home wrote. Each stray byte becomes one replacement
    // character: 0xE9 would open a three-byte sequence but no continuation byte follows it, and
    // 0xFF and 0xFE never occur in UTF-8, so that pair gives two.
    h.dir.file(".copilot/session-state/s1/workspace.yaml", "id: s1\ncwd: /w/caf\xe9\nname: 'Caf\xe9 \xff\xfe bug'\n");
    const SessionSummary s = only(CopilotProvider().scan(h.ctx, {}));
    EXPECT_EQ(s.cwd, "/w/caf\uFFFD");
    EXPECT_EQ(s.generatedTitle, "Caf\uFFFD \uFFFD\uFFFD bug");
}

// Reading a log in two parts must give what one full read gives. The state carried over has to
// include the last shutdown totals: without the 1000 input tokens seen before the cut, the later
// total of 1600 would be taken whole instead of as a growth of 600.
TEST(CopilotCLI, GrownLogResumesToTheSameSummary) {
    Home h;
    const std::string full = olderLog();
    // The cut falls just after the word And, inside a JSON line. The first scan therefore meets an
    // unfinished last line, which must be left for the next scan; if it were passed over, the
    // second prompt would be lost.
    const size_t cut = full.find("And the tests") + 3;
    std::ofstream(h.log, std::ios::binary | std::ios::trunc) << full.substr(0, cut);
    std::map<std::string, CachedSource> cache;
    for (const CachedSource& src : CopilotProvider().scan(h.ctx, {}).sources) cache.emplace(src.key, src);
    std::ofstream(h.log, std::ios::binary | std::ios::app) << full.substr(cut);
    const SessionSummary resumed = only(CopilotProvider().scan(h.ctx, cache));
    Home fresh;
    const SessionSummary whole = only(CopilotProvider().scan(fresh.ctx, {}));
    EXPECT_EQ(resumed.tokens, whole.tokens);
    EXPECT_EQ(resumed.requests, whole.requests);
    EXPECT_EQ(resumed.promptCount, whole.promptCount);
    EXPECT_EQ(resumed.extras, whole.extras);
}

// Covers where homes are looked for and which files in them are session logs. COPILOT_HOME has its
// tilde expanded and is returned as the link itself, not its target, and it replaces the default
// home rather than adding to it.
TEST(CopilotCLI, HomesAndSessionFiles) {
    TempDir dir;
    ProviderContext ctx;
    ctx.home = dir.path();
    EXPECT_TRUE(CopilotCLI::roots(ctx).empty());
    dir.file(".copilot/session-state/abc/events.jsonl", "{}\n");
    dir.file(".copilot/session-state/abc.jsonl", "{}\n");
    dir.file(".copilot/session-state/flat.jsonl", "{}\n");
    dir.folder(".copilot/session-state/empty");
    dir.file(".copilot/history-session-state/abc/events.jsonl", "{}\n");
    std::filesystem::create_directory_symlink(dir.path() + "/.copilot", dir.path() + "/link");
    ctx.env["COPILOT_HOME"] = "~/link";
    EXPECT_EQ(CopilotCLI::roots(ctx), std::vector<std::string>{dir.path() + "/link"});
    const std::string home = dir.path() + "/.copilot";
    // The abc folder hides abc.jsonl beside it, the empty folder yields nothing, and the abc log
    // in the history folder is still listed, since hiding works only within one state folder. Logs
    // of session-state come before those of history-session-state.
    const auto files = CopilotCLI::sessionFiles(home);
    EXPECT_EQ(files, (std::vector<std::string>{home + "/session-state/abc/events.jsonl", home + "/session-state/flat.jsonl",
                                               home + "/history-session-state/abc/events.jsonl"}));
    // An override that does not exist names no home, though ~/.copilot does.
    ctx.overrides[AgentID::copilot] = dir.path() + "/missing";
    // COPILOT_HOME is still set and still valid here, so this also shows that the override
    // outranks the environment.
    EXPECT_TRUE(CopilotCLI::roots(ctx).empty());
}

// The rescan's stats are those a WatchedStats keeps while inotify reports nothing in their folders:
// each change to a session's log or its workspace file, to a single-file log, or to a folder they
// lie in, is seen by the next rescan, which then lists what a first scan lists, each stamp that of
// the whole paths. Run with the stats kept and with every watch refused, where each stat is taken.
TEST(CopilotCLI, EveryChangeIsSeenByTheNextRescan) {
    ludrel::testing::withStatsKeptAndRefused([](WatchedStats& stats) {
        TempDir dir;
        auto line = [](std::string_view said) { return event("user.message", R"({"content":")" + std::string(said) + R"("})", "2026-01-01T10:00:01Z"); };
        auto log = [&](std::string_view id, std::string_view said) {
            return event("session.start", R"({"sessionId":")" + std::string(id) + R"(","context":{"cwd":"/w"}})", "2026-01-01T10:00:00Z") + line(said);
        };
        auto workspace = [](std::string_view id, std::string_view name) { return "id: " + std::string(id) + "\ncwd: /w\nname: " + std::string(name) + "\n"; };
        dir.file(".copilot/session-state/s1/events.jsonl", log("s1", "one"));
        dir.file(".copilot/session-state/s1/workspace.yaml", workspace("s1", "First"));
        dir.file(".copilot/session-state/s2/events.jsonl", log("s2", "two"));
        dir.file(".copilot/session-state/s3.jsonl", log("s3", "flat"));
        dir.file(".copilot/history-session-state/h1/events.jsonl", log("h1", "old"));
        dir.folder(".copilot/session-state/s6");  // no log yet

        const CopilotProvider copilot(stats);
        const ProviderContext ctx = ludrel::testing::homeContext(dir.path());
        // The stamps' text as stored indexes hold it.
        const auto wholePathStamp = [](const std::string& key) {
            const FileFingerprint log = FileFingerprint::of(key).value();
            std::string stamp = std::to_string(log.size) + "|" + std::to_string(log.mtimeMs) + "|" + std::to_string(log.inode);
            // 13 is the length of "/events.jsonl", so cutting it off leaves the session's folder.
            // Single-file logs have no such folder and no workspace part.
            if (key.ends_with("/events.jsonl"))
                if (const auto ws = FileFingerprint::of(key.substr(0, key.size() - 13) + "/workspace.yaml"))
                    stamp += "|ws" + std::to_string(ws->size) + "@" + std::to_string(ws->mtimeMs) + "#" + std::to_string(ws->inode);
            return stamp;
        };
        // These helpers take paths relative to .copilot, while dir.file takes them relative to the
        // home, which is why the rows below mix two forms of path.
        ludrel::testing::FileChanges files(dir.path() + "/.copilot");

        const ScanOutput first = copilot.scan(ctx, {});
        EXPECT_EQ(first.sources.size(), 4u);
        EXPECT_TRUE(first.errors.empty());
        // The rows run in order on the same files and build on one another: s4 is added and later
        // removed, and s5 begins as a single file before its folder appears. The number is 1 where
        // a listed log or its workspace file is new, altered or has lost that file, and 0 where
        // nothing changes or a log only disappears. The rewrite of "two" as "owt" keeps the size,
        // so size alone cannot reveal it.
        const std::vector<ludrel::testing::RescanChange> changes{
            {"nothing", [] {}, 0},
            {"a log grows", [&] { files.append("session-state/s1/events.jsonl", line("more")); }, 1},
            {"a log is rewritten in place at its size", [&] { files.inPlace("session-state/s2/events.jsonl", log("s2", "owt")); }, 1},
            {"a log is replaced by a rename", [&] { files.replaced("session-state/s1/events.jsonl", log("s1", "another")); }, 1},
            // A rename of the session writes the file aside and moves it into place.
            {"a workspace file is replaced by a rename", [&] { files.replaced("session-state/s1/workspace.yaml", workspace("s1", "Renamed")); }, 1},
            {"a workspace file is rewritten in place", [&] { files.inPlace("session-state/s1/workspace.yaml", workspace("s1", "Again")); }, 1},
            {"a workspace file comes", [&] { dir.file(".copilot/session-state/s2/workspace.yaml", workspace("s2", "Second")); }, 1},
            {"a single-file log grows", [&] { files.append("session-state/s3.jsonl", line("flat more")); }, 1},
            {"a log in the second state folder grows", [&] { files.append("history-session-state/h1/events.jsonl", line("old more")); }, 1},
            {"a session folder comes", [&] { dir.file(".copilot/session-state/s4/events.jsonl", log("s4", "four")); }, 1},
            {"a single-file log comes", [&] { dir.file(".copilot/session-state/s5.jsonl", log("s5", "five")); }, 1},
            // Its folder form hides the single file.
            {"a single-file log's folder comes", [&] { dir.file(".copilot/session-state/s5/events.jsonl", log("s5", "five again")); }, 1},
            {"a log comes in a session folder that had none", [&] { dir.file(".copilot/session-state/s6/events.jsonl", log("s6", "six")); }, 1},
            {"a session folder is replaced", [&] { files.folderReplaced("session-state/s2", "events.jsonl", log("s2", "replaced")); }, 1},
            {"a state folder is replaced", [&] { files.folderReplaced("history-session-state", "h1/events.jsonl", log("h1", "anew")); }, 1},
            {"a workspace file goes", [&] { files.removed("session-state/s1/workspace.yaml"); }, 1},
            {"a single-file log goes", [&] { files.removed("session-state/s3.jsonl"); }, 0},
            {"a session folder goes", [&] { files.removed("session-state/s4"); }, 0},
            {"a state folder goes", [&] { files.removed("history-session-state"); }, 0},
        };
        const ScanOutput last = ludrel::testing::expectEveryChangeSeen(copilot, ctx, first, changes, wholePathStamp);
        // The scan starts with s1, s2, s3 and h1, gains s4, s5 and s6, and loses s3, s4 and h1,
        // which leaves four.
        EXPECT_EQ(last.sources.size(), 4u);  // s1, s2, s5's folder and s6
    });
}

TEST(CopilotCLI, TranscriptAndWrittenFiles) {
    Home h;
    const SessionSummary s = only(CopilotProvider().scan(h.ctx, {}));
    const Transcript t = CopilotProvider().transcript(s, h.ctx);
    std::vector<std::string> prompts;
    for (const auto& item : t.prompts()) prompts.push_back(item.text);
    EXPECT_EQ(prompts, (std::vector<std::string>{"Fix the bug", "And the tests", "Again", "Last one"}));
    // The counters add up booleans, one for each matching item. The single error is the denied
    // call c2, and the three closings are the three shutdown records.
    int calls = 0, errors = 0, closed = 0;
    for (const auto& item : t.items) {
        calls += item.kind == TranscriptItem::Kind::toolCall;
        errors += item.kind == TranscriptItem::Kind::toolResult && item.isError;
        closed += item.kind == TranscriptItem::Kind::system && item.text.starts_with("Session closed");
    }
    EXPECT_EQ(calls, 2);  // announced in the message, not again at their start
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(closed, 3);
    ASSERT_EQ(t.notes.size(), 1u);  // output tokens only

    const ArtifactReport r = CopilotProvider().artifacts(s, h.ctx);
    // The summary counts two files but this report has one: src/a.c is named only in the shutdown
    // records, with no tool call that wrote it, and the failed create left no file. The relative
    // b.txt is resolved against the session's folder /w/p.
    ASSERT_EQ(r.artifacts.size(), 1u);
    EXPECT_EQ(r.artifacts[0].path, "/w/p/b.txt");
    EXPECT_TRUE(r.artifacts[0].created);
}

// Which files a call wrote depends on the tool and its arguments together: the same editor tool
// writes with insert but not with view. Relative paths are joined to the given folder, absolute
// ones are only trimmed, a moved file is listed under its new name, a deleted one is still listed,
// and repeated paths are kept.
TEST(CopilotTools, WrittenFilesByToolShape) {
    struct Case {
        const char *name, *args;
        std::vector<std::string> files;
    };
    const std::vector<Case> cases = {
        {"read_file", R"({"path":"a"})", {}},
        {"str_replace_editor", R"({"command":"view","path":"a"})", {}},
        {"str_replace_editor", R"({"command":"insert","path":"a"})", {"/w/a"}},
        {"apply_patch", R"({"input":"*** Begin Patch\n*** Update File: a\n*** Move to: b\n@@\n-x\n+y\n*** Delete File: c\n*** End Patch"})", {"/w/b", "/w/c"}},
        {"multi_replace_string_in_file", R"({"replacements":[{"filePath":"x"},{"path":"x"},{"file_path":"y"}]})", {"/w/x", "/w/x"}},
        {"edit", R"({"file_path":" /abs/f "})", {"/abs/f"}},
    };
    for (const Case& c : cases) {
        // In the raw string literals \n stays as two characters, so the JSON parser turns it into
        // the line feeds the patch text needs.
        const JSONValue args = *JSONText::parse(c.args);
        EXPECT_EQ(CopilotTools::writtenFiles(c.name, &args, std::string("/w")), c.files) << c.name << " " << c.args;
    }
    // The arguments may also be a bare string that is the patch itself, not an object with an
    // input field. With no folder given, the path stays relative.
    const JSONValue envelope("*** Begin Patch\n*** Add File: n\n+N\n*** End Patch");
    EXPECT_EQ(CopilotTools::writtenFiles("apply_patch", &envelope, std::nullopt), std::vector<std::string>{"n"});
}

TEST(CopilotPatch, SectionsOfTheEnvelope) {
    using Op = CopilotPatch::FileOp;
    using K = Op::Kind;
    struct Case {
        const char* what;
        std::string text;
        std::vector<Op> ops;
    };
    // Body lines are joined with line feeds and have none at the end when a marker closes the
    // section. Without a closing marker, the text's final line feed leaves an empty last line, so
    // "+one\n" gives "one\n". The leading + is removed only in additions; updates keep their
    // signs. Markers count only at the start of a line, a later move replaces an earlier one, and
    // a path of blanks, the ideographic space included, drops its section.
    const std::vector<Case> cases = {
        {"an added file", "*** Begin Patch\n*** Add File: a.txt\n+one\n+two\n*** End Patch", {{K::add, "a.txt", {}, "one\ntwo"}}},
        {"no end, a final line feed", "*** Begin Patch\n*** Add File: a.txt\n+one\n", {{K::add, "a.txt", {}, "one\n"}}},
        {"a line without + in an addition", "*** Add File: a\n+x\nplain\n*** End Patch", {{K::add, "a", {}, "x\nplain"}}},
        {"end of file is a marker", "*** Add File: a\n+x\n*** End of File\n*** Update File: b\n@@\n-y\n+z\n*** End of File\n*** End Patch",
         {{K::add, "a", {}, "x"}, {K::update, "b", {}, "@@\n-y\n+z"}}},
        {"an update moved", "*** Begin Patch\n*** Update File: old.c\n*** Move to:  new.c \n@@ fn\n-a\n+b\n*** End Patch",
         {{K::update, "old.c", "new.c", "@@ fn\n-a\n+b"}}},
        {"moves under an addition and a deletion", "*** Add File: a\n*** Move to: b\n+x\n*** Delete File: c\n*** Move to: d\n*** Move to: e\n",
         {{K::add, "a", "b", "x"}, {K::delete_, "c", "e", ""}}},
        {"a deletion keeps its body", "*** Delete File: c\n-gone\n*** End Patch", {{K::delete_, "c", {}, "-gone"}}},
        {"a move before any section", "*** Move to: x\n*** Update File: a\n@@\n*** End Patch", {{K::update, "a", {}, "@@"}}},
        {"an empty path drops its body", "*** Add File: a\n+x\n*** Update File: \u3000 \t\n@@\n-y\n*** End Patch", {{K::add, "a", {}, "x"}}},
        {"one path twice", "*** Update File: a\n@@ 1\n*** Update File: a\n@@ 2\n", {{K::update, "a", {}, "@@ 1"}, {K::update, "a", {}, "@@ 2\n"}}},
        {"CR LF", "*** Begin Patch\r\n*** Add File: a\r\n+one\r\n+two\r\n*** End Patch\r\n", {{K::add, "a", {}, "one\ntwo"}}},
        {"an indented marker is a body line", "*** Update File: a\n *** End Patch\n*** End Patch", {{K::update, "a", {}, " *** End Patch"}}},
        {"begin closes the section; outside text ignored", "*** Add File: a\n+x\n*** Begin Patch\nstray\n*** End Patch\nafter",
         {{K::add, "a", {}, "x"}}},
        {"no section", "hello\n*** Add File:a\n", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(CopilotPatch::parse(c.text), c.ops) << c.what;

    // The Files tab shows an added file as the patch wrote it, the marker left out.
    const JSONValue envelope("*** Begin Patch\n*** Add File: n.txt\n+N\n+M\n*** End of File\n*** End Patch");
    // Takes the same envelope through the collector, to check that the parsed body becomes the
    // file's content: N and M on two lines, with neither the + signs nor the end-of-file marker.
    ArtifactCollector files;
    CopilotTools::apply("apply_patch", &envelope, 1.0, std::string("/w"), files);
    const ArtifactReport report = files.build(false);
    ASSERT_EQ(report.artifacts.size(), 1u);
    EXPECT_EQ(report.artifacts[0].content, std::optional<std::string>("N\nM"));
    EXPECT_EQ(report.artifacts[0].lines, 2);
}

TEST(CopilotCLI, WorkspaceYAMLAndNames) {
    // One document covers the forms the reader accepts: CR LF endings, escaped quotes, a doubled
    // single quote and a block whose inner line feed is kept but whose last one is dropped. A
    // nested mapping gives its key an empty value and its children do not surface as top-level
    // keys; a list item is passed over, a trailing comment is cut, and ~ reads as empty.
    const auto y = CopilotYAML::parse(
        "id: x1\r\nname: \"Say \\\"hi\\\"\"\nsummary: |\n  line one\n  line two\n\nnested:\n  a: b\nnote: plain # comment\nempty: ~\n- item\n"
        "quoted: 'it''s'\n");
    EXPECT_EQ(y.at("id"), "x1");
    EXPECT_EQ(y.at("name"), "Say \"hi\"");
    EXPECT_EQ(y.at("summary"), "line one\nline two");
    EXPECT_EQ(y.at("nested"), "");
    EXPECT_FALSE(y.count("a"));
    EXPECT_EQ(y.at("note"), "plain");
    EXPECT_EQ(y.at("empty"), "");
    EXPECT_EQ(y.at("quoted"), "it's");

    // The surrounding blanks and the copilot/ prefix go, and dots become dashes for Claude names
    // only; gpt-4.1 keeps its dot. Without this, one model spelled two ways would be counted under
    // two names.
    EXPECT_EQ(CopilotCLIBuilder::normalizeModel(" copilot/claude-3.5-sonnet "), "claude-3-5-sonnet");
    EXPECT_EQ(CopilotCLIBuilder::normalizeModel("gpt-4.1"), "gpt-4.1");
    // A title cut short with an ellipsis counts as derived when the rest of it opens the prompt.
    // Sharing words with the prompt is not enough, as the next check shows.
    EXPECT_TRUE(CopilotCLIBuilder::derivedFromPrompt("Fix the login bug\u2026", std::string("Fix the login bug in the form")));
    EXPECT_FALSE(CopilotCLIBuilder::derivedFromPrompt("Refactor payment module code", std::string("Please refactor the payments")));
    EXPECT_EQ(CopilotCLIBuilder::sourceLabel("vscode", std::nullopt), "VS Code");
    // The second argument decides here: vscode given there outranks the client name github/cli.
    EXPECT_EQ(CopilotCLIBuilder::sourceLabel("github/cli", std::string("vscode")), "VS Code");
    EXPECT_EQ(CopilotCLIBuilder::sourceLabel("copilot-intellij", std::nullopt), "JetBrains");
    EXPECT_EQ(CopilotCLIBuilder::format(3), "3");
    EXPECT_EQ(CopilotCLIBuilder::format(1.5), "1.5");
}

}  // namespace

namespace {

// Each model call's usage record goes to the reply of the same API call, once.
TEST(CopilotCLI, RealTranscriptCarriesEachCallsUsage) {
    TOVARIN_NEEDS_REALFILES();
    const ludrel::testing::RealRun real("copilot", "long");
    const CopilotProvider p;
    const SessionSummary s = only(p.scan(real.context(), {}));
    TokenUsage sum;
    int64_t carrying = 0;
    // The comma joins both updates under the one condition, so an item without tokens changes
    // neither the sum nor the count.
    for (const auto& item : p.transcript(s, real.context()).items)
        if (item.tokens) sum += *item.tokens, ++carrying;
    EXPECT_EQ(sum, real.mainTokens());
    // Equal sums alone would not show that each call is attached to a single item, since one
    // call's tokens could be split over two. The number of carrying items settles that.
    EXPECT_EQ(carrying, real.expected()["usage_sums"]["main"]["responses"].get<int64_t>());
}

}  // namespace

namespace {

// Logs of CLI versions that kept no per-call records take each call from the usage database: the
// real session with its records taken out reads the same tokens from "session-store.db".
TEST(CopilotCLI, UsageDatabaseStandsInForMissingCallRecords) {
    TOVARIN_NEEDS_REALFILES();
    const ludrel::testing::RealRun real("copilot", "long");
    const std::string log = CopilotCLI::sessionFiles(real.home() + "/.copilot").at(0);
    std::string kept, line;
    // The input stream belongs to the loop and is closed when the loop ends, so the whole log is
    // in memory before the same path is truncated below. Matching the name with its quotes removes
    // the lines that contain that exact JSON string.
    for (std::ifstream in(log); std::getline(in, line);)
        if (line.find("\"session.usage_record\"") == std::string::npos) kept += line + "\n";
    std::ofstream(log, std::ios::trunc) << kept;

    const CopilotProvider p;
    const SessionSummary s = only(p.scan(real.context(), {}));
    EXPECT_EQ(s.tokens, real.mainTokens());
    EXPECT_EQ(s.requests, 8);
    // The run used its own model key: the rows carry a request multiplier of 0, so no premium requests.
    EXPECT_FALSE(s.extras.count("Premium requests"));
    TokenUsage sum;
    for (const auto& item : p.transcript(s, real.context()).items)
        if (item.tokens) sum += *item.tokens;
    EXPECT_EQ(sum, real.mainTokens());

    // The same home with the database gone: the shutdowns' running totals give the same sums.
    std::filesystem::remove(real.home() + "/.copilot/session-store.db");
    std::filesystem::remove(real.home() + "/.copilot/session-store.db-wal");
    std::filesystem::remove(real.home() + "/.copilot/session-store.db-shm");
    // No earlier sources are passed in, so these figures cannot be left over from the scan that
    // still had the database.
    const SessionSummary fromShutdowns = only(p.scan(real.context(), {}));
    EXPECT_EQ(fromShutdowns.tokens, real.mainTokens());
    EXPECT_EQ(fromShutdowns.requests, 8);
    EXPECT_FALSE(fromShutdowns.extras.count("Premium requests"));
}

}  // namespace

}  // namespace copilot_tests

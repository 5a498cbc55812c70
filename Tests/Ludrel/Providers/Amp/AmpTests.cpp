/*
 * Checks how Amp thread files and Droid-style message fragments are turned into events, token
 * counts and session summaries. The fixtures are JSON literals, parsed in place or written into a
 * temporary home folder and read back through AmpProvider. The first tests pin single parsing
 * rules, and the later ones run the whole path from scan to summary, transcript and resume
 * command. The last two cover billing: the first works out totals from the usage ledger, and the
 * second checks that these totals hold when a scan is given the sources of the scan before it.
 * Expected token values follow the order input, output, cache read, cache write, thinking.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

#include "Ludrel/Providers/Amp/AmpProvider.h"
#include "Ludrel/Providers/Kit/TesselDetailCheck.h"
#include "Ludrel/Providers/Droid/DroidFormat.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/Text.h"

namespace amp_tests {

using namespace ludrel;
using ludrel::testing::TempDir;

namespace {

// Unwraps the parse result without a check, so it takes only literals that are valid JSON objects.
JSONObject obj(std::string_view text) { return *JSONText::parseObject(text); }

TEST(DroidFormat, BlocksTextsAndNames) {
    // An empty string is still content: it becomes one block instead of none.
    const JSONValue empty("");
    ASSERT_EQ(DroidFormat::blocks(&empty).size(), 1u);
    // The bare number is no block and is left out, so one of the two elements remains.
    const JSONValue mixed = *JSONText::parse(R"([1, {"type":"text","text":"a"}])");
    EXPECT_EQ(DroidFormat::blocks(&mixed).size(), 1u);
    // The text block gives "a", the image gives a placeholder, the number 3 is dropped and the
    // bare string is kept. The three parts are joined by newlines.
    const JSONValue result = *JSONText::parse(R"([{"text":"a"},{"type":"image"},3,"b"])");
    EXPECT_EQ(DroidFormat::resultText(&result), "a\n[image]\nb");
    // A text block counts only inside an array. The same object standing alone gives no text.
    const JSONValue single = *JSONText::parse(R"({"text":"a"})");
    EXPECT_EQ(DroidFormat::resultText(&single), "");
    // The first key holds a number, not a string, so the lookup goes on to the second spelling.
    EXPECT_EQ(DroidFormat::oldText(obj(R"({"old_str":5,"old_string":"x"})")), "x");
    EXPECT_EQ(DroidFormat::newText(obj(R"({})")), "");
    // The whole reminder is cut out and the space on either side stays, hence the two spaces in
    // the result. The model comes from the line inside the reminder, without its bracketed suffix
    // and with its case kept.
    auto [text, model] = DroidFormat::stripReminders("hello <system-reminder>Model: GPT-5 [high]\nmore</system-reminder> world");
    EXPECT_EQ(text, "hello  world");
    EXPECT_EQ(model, "GPT-5");
    // Without a closing tag nothing is cut. Only the outer whitespace goes.
    EXPECT_EQ(DroidFormat::stripReminders(" a <system-reminder>open ").first, "a <system-reminder>open");
    // The bracketed suffix is dropped, the rest is lowercased and spaces become hyphens. The next
    // cases add the "custom:" prefix and a trailing number such as "-0" or "-12", both removed as
    // well.
    EXPECT_EQ(DroidFormat::modelName(std::string("Claude Sonnet 4.5 [Anthropic]")), "claude-sonnet-4.5");
    EXPECT_EQ(DroidFormat::modelName(std::string("custom:GLM-4.6 [Provider]-0")), "glm-4.6");
    EXPECT_EQ(DroidFormat::modelName(std::string("custom:My Model-12")), "my-model");
    // An unclosed bracket is part of the name, not a suffix.
    EXPECT_EQ(DroidFormat::modelName(std::string("a [b")), "a-[b");
    // Once the suffix is gone nothing is left, and that gives no model instead of an empty name.
    EXPECT_EQ(DroidFormat::modelName(std::string("[x]")), std::nullopt);
    const JSONValue patch = *JSONText::parse(R"({"patch":""})");
    EXPECT_TRUE(DroidFormat::writtenPaths("ApplyPatch", &patch).empty());
    // An empty file_path does not hide the filled path key behind it.
    const JSONValue write = *JSONText::parse(R"({"file_path":"","path":"a.txt"})");
    EXPECT_EQ(DroidFormat::writtenPaths("Write", &write), std::vector<std::string>{"a.txt"});
    TempDir dir;
    // The empty top-level model falls through to the session defaults. In the usage, the cache
    // read count given as the string "7" is read as 7, and the negative cache creation count
    // becomes 0.
    auto settings = DroidFormat::settings(dir.file("s.settings.json", R"({"model":"","sessionDefaultSettings":{"model":"m"},"provider":"p",
        "tokenUsage":{"inputTokens":10,"outputTokens":5,"thinkingTokens":3,"cacheReadTokens":"7","cacheCreationTokens":-4}})"));
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->model, "m");
    EXPECT_EQ(settings->provider, std::nullopt);
    // The thinking is part of the output count, not added to it.
    EXPECT_EQ(settings->usage, (TokenUsage{10, 5, 7, 0, 3}));
}

// Shared by the load test and the scan test, so a change here moves the expected values of both.
// It mixes ordinary messages with awkward ones: a result for an unknown call, both spellings of
// the tool id key, a reply with thoughts only, a system message, and a trace whose end is not a
// date.
const char* thread = R"({
  "id": "other", "title": "Fix it", "created": 1735725600000,
  "env": {"initial": {"trees": [{"uri": "file:///home/a/My%20Project"}]}},
  "messages": [
    {"role": "user", "content": [{"type": "tool_result", "tool_use_id": "none"}]},
    {"role": "user", "content": [{"type": "text", "text": " please "}, {"type": "image"}]},
    {"role": "assistant", "usage": {"timestamp": "2025-01-01T10:00:05Z", "model": "claude-x", "inputTokens": 100, "outputTokens": 7,
        "cacheReadInputTokens": 3, "cacheCreationInputTokens": 20},
     "content": [{"type": "thinking", "thinking": "hmm"}, {"type": "tool_use", "id": "t1", "name": "edit_file", "input": {"path": "a.txt", "old_str": "x", "new_str": "y"}},
                 {"type": "tool_use", "id": "t2", "name": "Read", "input": {"file_path": "r.txt"}},
                 {"type": "tool_use", "id": "t3", "name": "create_file", "input": {"path": "n.txt", "content": "N"}}]},
    {"role": "user", "content": [{"type": "tool_result", "tool_use_id": "t1", "run": {"status": "error", "error": {"message": "nope"}}},
                                 {"type": "tool_result", "toolUseID": "t2", "run": {"status": "cancelled"}},
                                 {"type": "tool_result", "tool_use_id": "t3", "run": {"result": {"output": "ok"}}}]},
    {"role": "assistant", "usage": {"timestamp": "2025-01-01T10:00:09Z", "model": "gpt-5", "inputTokens": 50, "cacheCreationInputTokens": 5},
     "content": [{"type": "thinking", "thinking": "only thought"}]},
    {"role": "system", "content": "skip"}
  ],
  "meta": {"traces": [{"startTime": "2025-01-01T09:59:00Z", "endTime": "2025-01-01T10:00:30Z"}, {"startTime": "2025-01-01T10:00:00", "endTime": "short"}]}
})";

TEST(AmpThread, LoadRules) {
    TempDir dir;
    const std::string path = dir.file("T-abc.json", thread);
    auto t = AmpProvider::load(path);
    ASSERT_TRUE(t);
    // The file name gives the id. The "other" inside the JSON loses to it.
    EXPECT_EQ(t->id, "T-abc");
    // The file URI is reduced to its path and %20 is decoded to a space.
    EXPECT_EQ(t->cwd, "/home/a/My Project");
    EXPECT_EQ(t->title, "Fix it");
    // Two traces are listed, but the one ending in "short" yields no span.
    ASSERT_EQ(t->spans.size(), 1u);
    using K = TesselEvent::Kind;
    std::vector<K> kinds;
    for (const auto& e : t->events) kinds.push_back(e.kind);
    // The first message holds only a result for an unknown call and adds nothing, nor does the
    // system message. The later tool results are merged into their calls instead of becoming user
    // events. The last reply has thoughts but no text, yet still ends in an assistant event, which
    // carries its usage.
    EXPECT_EQ(kinds, (std::vector<K>{K::user, K::thinking, K::tool, K::tool, K::tool, K::thinking, K::assistant}));
    EXPECT_EQ(t->events[0].text, "please");
    EXPECT_EQ(t->events[0].images, 1);
    // The message has no time of its own, so it takes the thread's creation time, converted from
    // milliseconds to seconds.
    EXPECT_EQ(t->events[0].at, 1735725600.0);
    EXPECT_EQ(t->events[2].toolStatus, TesselEvent::ToolStatus::error);
    EXPECT_FALSE(t->events[2].file);  // a failed edit leaves no file
    EXPECT_EQ(t->events[2].toolResult, "nope");
    // The usage of the whole reply sits on its first tool call, not on the thinking before it or
    // on the two calls after it. Summing over events therefore counts the reply once.
    EXPECT_EQ(t->events[2].tokens, (TokenUsage{100, 7, 3, 20, 0}));
    // This result names its call with toolUseID where the others use tool_use_id, and it is
    // matched all the same.
    EXPECT_EQ(t->events[3].toolResult, "[cancelled]");
    ASSERT_TRUE(t->events[3].file);  // a failed read keeps its read
    // The run has output but no status, so the call stays pending while its text is kept.
    EXPECT_EQ(t->events[4].toolStatus, TesselEvent::ToolStatus::pending);
    EXPECT_EQ(t->events[4].toolResult, "ok");
    // Input 50 plus cache creation 5 gives 55, and the cache write count stays 0.
    EXPECT_EQ(t->events[6].tokens, (TokenUsage{55, 0, 0, 0, 0}));  // gpt-: cache writes count as input
    ludrel::testing::expectSummaryDetail(t->events, AmpProvider::load(path, TesselDetail::summary)->events);
    // A file name without the "T-" prefix gives way to the id in the JSON. With neither, as in the
    // next case, the bare file name is used.
    EXPECT_EQ(AmpProvider::load(dir.file("thread.json", R"({"id":"T-9"})"))->id, "T-9");
    EXPECT_EQ(AmpProvider::load(dir.file("x.json", R"({})"))->id, "x");
    // JSON that breaks off, and a root that is not an object, give no thread at all.
    EXPECT_FALSE(AmpProvider::load(dir.file("bad.json", R"({"id":)")));
    EXPECT_FALSE(AmpProvider::load(dir.file("list.json", R"([])")));
}

TEST(AmpThread, ResultTextAndFileOps) {
    auto text = [](const char* j) {
        const JSONValue v = *JSONText::parse(j);
        return AmpProvider::resultText(&v);
    };
    // An empty output does not end the search: the content list is used, its strings joined by a
    // newline.
    EXPECT_EQ(text(R"({"output":"","content":["a","b"]})"), "a\nb");
    // With no text to show, a true success flag becomes the word itself.
    EXPECT_EQ(text(R"({"success":true})"), "success");
    // A result that is a bare array is not taken apart but printed as indented JSON.
    EXPECT_EQ(text(R"(["a",1])"), "[\n  \"a\",\n  1\n]");
    // A JSON null and a null pointer both give empty text, so callers may pass either.
    EXPECT_EQ(text("null"), "");
    EXPECT_EQ(AmpProvider::resultText(nullptr), "");
    // The relative path is joined to the working directory "/p". A write without content still
    // counts as an operation, with empty content.
    auto op = AmpProvider::fileOp("Write", obj(R"({"path":"x.txt"})"), std::string("/p"));
    ASSERT_TRUE(op);
    EXPECT_EQ(op->path, "/p/x.txt");
    EXPECT_EQ(op->content, "");
    // A tool that is not a file operation gives none even when its input has a path. An empty path
    // gives none either.
    EXPECT_FALSE(AmpProvider::fileOp("Grep", obj(R"({"path":"x"})"), std::nullopt));
    EXPECT_FALSE(AmpProvider::fileOp("Read", obj(R"({"file_path":""})"), std::nullopt));
    // Of the three edits the number is skipped, while the empty object still counts as a hunk,
    // which leaves two.
    EXPECT_EQ(AmpProvider::fileOp("MultiEdit", obj(R"({"path":"/m","edits":[{"old_string":"a","new_string":"b"},3,{}]})"), std::nullopt)->hunks.size(), 2u);
}

// A home whose threads folder is the default one (a blank XDG_DATA_HOME counts as unset).
struct AmpHome {
    TempDir dir;
    ProviderContext ctx;
    std::string threads;
    // The threads folder is made inside the same folder that serves as home, so the provider's
    // default lookup must arrive exactly at the stored path.
    AmpHome() {
        ctx.home = dir.folder("home");
        ctx.env["XDG_DATA_HOME"] = "  ";
        threads = dir.folder("home/.local/share/amp/threads");
    }
};

TEST(AmpProvider, ScanSummaryTranscriptAndResume) {
    AmpHome home;
    TempDir& dir = home.dir;
    ProviderContext& ctx = home.ctx;
    const std::string& threads = home.threads;
    EXPECT_EQ(AmpProvider::folder(ctx), threads);
    dir.file("home/.local/share/amp/threads/T-abc.json", thread);
    // "T-.json" has nothing after its prefix and "T-a.JSON" has an uppercase extension. The scan
    // passes over both, which leaves T-abc and T-think as the two sources.
    dir.file("home/.local/share/amp/threads/T-.json", thread);
    dir.file("home/.local/share/amp/threads/T-a.JSON", thread);
    dir.file("home/.local/share/amp/threads/T-think.json", R"({"messages":[{"role":"assistant","content":[{"type":"thinking","thinking":"x"}]}]})");
    AmpProvider p;
    const ScanOutput out = p.scan(ctx, {});
    EXPECT_EQ(out.sources.size(), 2u);
    // T-think is a source but holds only a thought, so it yields no session.
    const auto sessions = out.summaries();
    ASSERT_EQ(sessions.size(), 1u);
    const SessionSummary& s = sessions[0];
    EXPECT_EQ(s.title, "Fix it");
    // Messages that carry only tool results are not prompts.
    EXPECT_EQ(s.promptCount, 1);
    EXPECT_EQ(s.toolCallCount, 3);
    EXPECT_EQ(s.artifactCount, 1);  // the created file; the failed edit and the read are not work
    // The trace starts a minute before the thread's own creation time and ends after its last
    // reply. The session spans the earliest and the latest of these times.
    EXPECT_EQ(s.createdAt, *DateParse::iso(std::string_view("2025-01-01T09:59:00Z")));
    EXPECT_EQ(s.updatedAt, *DateParse::iso(std::string_view("2025-01-01T10:00:30Z")));
    // Input is 100 from the first reply plus 55 from the second. The other counts come from the
    // first reply alone.
    EXPECT_EQ(s.tokens, (TokenUsage{155, 7, 3, 20, 0}));
    EXPECT_EQ(p.resumeCommand(s), "cd '/home/a/My Project' && amp threads continue T-abc");
    const Transcript t = p.transcript(s, ctx);
    // The textless assistant event exists to hold usage, so it must not appear as an empty reply
    // in the transcript.
    for (const auto& item : t.items) EXPECT_FALSE(item.kind == TranscriptItem::Kind::assistant && item.text.empty());
    // Only the first of the two sources is handed back as cache, so one is reused, not two.
    EXPECT_EQ(p.scan(ctx, {{out.sources[0].key, out.sources[0]}}).reusedCount, 1);
    // An override wins over the default even when its folder does not exist, and "~" stands for
    // the context's home.
    ctx.overrides[AgentID::amp] = "~/nowhere";
    EXPECT_EQ(AmpProvider::folder(ctx), ctx.home + "/nowhere");
    SessionSummary gone(AgentID::amp, "T-x", StorageRef::file(dir.path() + "/missing.json"));
    EXPECT_THROW(p.transcript(gone, ctx), ProviderError);
}

// Amp books every call it bills in the thread's usage ledger (its sub-agents' and the oracle's
// too) and copies an inference's usage onto its reply: where the ledger is there, its events are
// the thread's calls, each id once; a sub-agent whose thread lies beside it is counted there.
TEST(AmpProvider, ALedgerIsWhatTheThreadWasBilled) {
    TempDir dir;
    // Event e2 is listed twice. Inference e1 and oracle call e2 both point at message 1, whose
    // usage holds the only cache counts, and e3 belongs to the sub-agent thread T-sub, which has
    // no file yet.
    const char* ledgered = R"({
  "v": 12, "id": "T-led", "created": 1735725600000,
  "messages": [
    {"role": "user", "messageId": 0, "content": [{"type": "text", "text": "look at it"}]},
    {"role": "assistant", "messageId": 1, "content": [{"type": "text", "text": "Looking."}],
     "usage": {"model": "claude-sonnet-4-5", "inputTokens": 10, "outputTokens": 300, "cacheCreationInputTokens": 900,
               "cacheReadInputTokens": 4000, "totalInputTokens": 4910, "credits": 4, "timestamp": "2025-01-01T10:00:05Z"}},
    {"role": "user", "messageId": 2, "content": [{"type": "text", "text": "again"}]},
    {"role": "assistant", "messageId": 3, "content": [{"type": "text", "text": "Done."}],
     "usage": {"model": "claude-sonnet-4-5", "inputTokens": 20, "outputTokens": 100, "timestamp": "2025-01-01T10:01:00Z"}}
  ],
  "usageLedger": {"events": [
    {"id": "e1", "timestamp": "2025-01-01T10:00:05.000Z", "model": "claude-sonnet-4-5", "credits": 4, "tokens": {"input": 10, "output": 300},
     "operationType": "inference", "fromMessageId": 0, "toMessageId": 1},
    {"id": "e2", "timestamp": "2025-01-01T10:00:40.000Z", "model": "gpt-5", "credits": 12.5, "tokens": {"input": 7000, "output": 800},
     "operationType": "oracle", "fromMessageId": 1, "toMessageId": 1, "toolUseID": "toolu_1"},
    {"id": "e2", "timestamp": "2025-01-01T10:00:40.000Z", "model": "gpt-5", "credits": 12.5, "tokens": {"input": 7000, "output": 800},
     "operationType": "oracle", "fromMessageId": 1, "toMessageId": 1, "toolUseID": "toolu_1"},
    {"id": "e3", "timestamp": "2025-01-01T10:00:50.000Z", "model": "claude-sonnet-4-5", "credits": 9, "tokens": {"input": 500, "output": 50},
     "operationType": "subagent", "subagentThreadID": "T-sub", "toolUseID": "toolu_2"},
    {"id": "e4", "timestamp": "2025-01-01T10:01:00.000Z", "model": "claude-sonnet-4-5", "credits": 2, "tokens": {"input": 20, "output": 100},
     "operationType": "inference", "fromMessageId": 2, "toMessageId": 3}
  ]}
})";
    const std::string path = dir.file("T-led.json", ledgered);
    auto s = AmpProvider::summary(path);
    ASSERT_TRUE(s);
    // Five events are listed, but the repeated e2 counts once.
    EXPECT_EQ(s->requests, 4);
    // The inference's cache counts come from the message it answered with; the oracle's call that
    // names the same message takes none of them.
    EXPECT_EQ(s->tokens, (TokenUsage{.input = 10 + 7000 + 500 + 20, .output = 300 + 800 + 50 + 100, .cacheRead = 4000, .cacheWrite = 900}));
    EXPECT_EQ(s->models, (std::map<std::string, int64_t>{{"claude-sonnet-4-5", 3}, {"gpt-5", 1}}));
    ASSERT_TRUE(s->recordedCost);
    // Credits are hundredths of the recorded cost: 27.5 credits give 0.275.
    EXPECT_DOUBLE_EQ(*s->recordedCost, (4 + 12.5 + 9 + 2) / 100.0);

    // Only the neighbouring file is new; the parent is untouched. Its presence alone takes e3 out
    // of the parent: requests go from 4 to 3, input from 7530 to 7030 and output from 1250 to
    // 1200.
    dir.file("T-sub.json", R"({"id":"T-sub","messages":[]})");
    s = AmpProvider::summary(path);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->requests, 3);
    EXPECT_EQ(s->tokens, (TokenUsage{.input = 10 + 7000 + 20, .output = 300 + 800 + 100, .cacheRead = 4000, .cacheWrite = 900}));

    // A total without its split counts as input, in the ledger and in a reply's usage; a count that
    // cannot be one is dropped, the event's other count kept.
    const std::string totals = dir.file("T-tot.json", R"({"id":"T-tot","messages":[
        {"role":"user","messageId":0,"content":[{"type":"text","text":"hi"}]},
        {"role":"assistant","messageId":1,"content":[{"type":"text","text":"yo"}],"usage":{"model":"m","totalTokens":90}}],
        "usageLedger":{"events":[
          {"id":"a","model":"m","tokens":{"total":70},"operationType":"inference","toMessageId":1},
          {"id":"b","model":"m","tokens":{"input":9223372036854775807,"output":6},"operationType":"inference"}]}})");
    // Event "a" gives its total of 70 as input. Event "b" loses its input, the largest 64-bit
    // integer, but keeps its output of 6. The reply's 90 is not added, because the ledger is what
    // counts.
    EXPECT_EQ(AmpProvider::summary(totals)->tokens, (TokenUsage{.input = 70, .output = 6}));
    const std::string unsplit = dir.file("T-unsplit.json", R"({"id":"T-unsplit","messages":[
        {"role":"user","content":[{"type":"text","text":"hi"}]},
        {"role":"assistant","content":[{"type":"text","text":"yo"}],"usage":{"model":"m","totalTokens":90}}]})");
    EXPECT_EQ(AmpProvider::summary(unsplit)->tokens, (TokenUsage{.input = 90}));

    // Without a ledger the replies' usage stays what is counted.
    const std::string plain = dir.file("T-plain.json", R"({"id":"T-plain","messages":[{"role":"user","content":[{"type":"text","text":"hi"}]},
        {"role":"assistant","content":[{"type":"text","text":"yo"}],"usage":{"model":"m","inputTokens":3,"outputTokens":4,"timestamp":"2025-01-01T10:00:05Z"}}],
        "usageLedger":{"events":[]}})");
    // An empty event list is the same as no ledger, so the reply's 3 and 4 are used.
    EXPECT_EQ(AmpProvider::summary(plain)->tokens, (TokenUsage{.input = 3, .output = 4}));
}

// Whether a sub-agent's ledger events count in its parent's thread depends on the sub-agent's own
// thread file: one that turns up (or goes) after the parent was read moves those calls between
// the two files while the parent's file stays as it was. Each call counts once across the scans.
TEST(AmpProvider, ASubAgentThreadArrivingOrLeavingMovesItsCallsOnce) {
    AmpHome home;
    TempDir& dir = home.dir;
    ProviderContext& ctx = home.ctx;
    const std::string& threads = home.threads;
    // The ledger holds 10 and 30 tokens for the thread's own call, and 500 and 50 for the
    // sub-agent's. The sub-agent's own file repeats the latter as the usage of its reply, so
    // counting both files in full would bill that call twice.
    const std::string parent = dir.file("home/.local/share/amp/threads/T-main.json", R"({"id":"T-main","messages":[
      {"role":"user","content":[{"type":"text","text":"split it"}]},
      {"role":"assistant","content":[{"type":"text","text":"Done."}],"usage":{"model":"claude-sonnet-4-5","inputTokens":10,"outputTokens":30}}],
     "usageLedger":{"events":[
      {"id":"e1","model":"claude-sonnet-4-5","tokens":{"input":10,"output":30},"operationType":"inference"},
      {"id":"e2","model":"claude-sonnet-4-5","tokens":{"input":500,"output":50},"operationType":"subagent","subagentThreadID":"T-sub"}]}})");
    const std::string sub = threads + "/T-sub.json";
    const std::string subThread = R"({"id":"T-sub","messages":[
      {"role":"user","content":[{"type":"text","text":"part one"}]},
      {"role":"assistant","content":[{"type":"text","text":"ok"}],"usage":{"model":"claude-sonnet-4-5","inputTokens":500,"outputTokens":50}}]})";
    // Written well before the scans, as a thread at rest is: read once and then reused.
    auto settle = [](const std::string& path) {
        std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    };
    settle(parent);
    // Sums over all sessions of a scan, because the calls may move between the two threads while
    // the sum must not change.
    auto totals = [](const ScanOutput& out) {
        TokenUsage sum;
        int64_t requests = 0;
        for (const SessionSummary& s : out.summaries()) {
            sum += s.tokens;
            requests += s.requests;
        }
        return std::pair(sum, requests);
    };
    // Turns the sources of one scan into the cache argument of the next, keyed as the scan
    // expects.
    auto cacheOf = [](const ScanOutput& out) {
        std::map<std::string, CachedSource> cache;
        for (const CachedSource& src : out.sources) cache.emplace(src.key, src);
        return cache;
    };
    // 10 + 500 input and 30 + 50 output, in two calls.
    const auto billed = std::pair(TokenUsage{.input = 510, .output = 80}, int64_t(2));
    const AmpProvider p;
    const ScanOutput alone = p.scan(ctx, {});
    EXPECT_EQ(totals(alone), billed);

    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // file time is set back. A stream still open could write later and move the time forward
    // again.
    std::ofstream(sub) << subThread;
    settle(sub);
    // The parent's file has not changed, yet its cached summary still includes the sub-agent's
    // call. Reused as it is, the sum would be 1010 input and 130 output in three calls.
    const ScanOutput both = p.scan(ctx, cacheOf(alone));
    EXPECT_EQ(totals(both), billed);

    std::filesystem::remove(sub);
    // The reverse case: the cached parent now lacks the sub-agent's call. Reusing it would leave
    // only 10 input and 30 output in one call.
    const ScanOutput again = p.scan(ctx, cacheOf(both));
    EXPECT_EQ(totals(again), billed);
}

}  // namespace

}  // namespace amp_tests

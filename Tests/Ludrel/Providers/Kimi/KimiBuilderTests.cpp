// The Kimi session builder over a few lines of Kimi's event logs (the older "message" form and the
// Kimi Code form) and message logs: what each record does to the summary.
#include <gtest/gtest.h>

#include "Ludrel/Providers/Kimi/KimiBuilder.h"
#include "Ludrel/Providers/Kimi/KimiContext.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Util/Md5.h"

namespace kimi_builder_tests {

using namespace ludrel;
using ludrel::testing::TempDir;

namespace {

std::string legacy(const std::string& type, const std::string& payload, double t = 100) {
    return R"({"timestamp":)" + std::to_string(t) + R"(,"message":{"type":")" + type + R"(","payload":)" + payload + "}}";
}
std::string loop(const std::string& event, double t = 100) {
    return R"({"timestamp":)" + std::to_string(t) + R"(,"type":"context.append_loop_event","event":)" + event + "}";
}

KimiBuilder fed(const std::vector<std::string>& lines, std::optional<std::string> parent = std::nullopt) {
    KimiBuilder b("/h/.kimi/sessions/wd/s1/wire.jsonl", "s1", std::move(parent), "/w", "k2");
    for (const auto& l : lines) b.ingest(l);
    return b;
}

}  // namespace

TEST(Md5, KnownDigests) {
    EXPECT_EQ(Md5::hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5::hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Md5::hex("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
              "57edf4a22be3c955ac49da2e2107b67a");
    EXPECT_EQ(Md5::hex(std::string(56, 'a')), "3b0c8ac703f828b04c6c197006d17218");  // the padding spills over
}

TEST(KimiBuilder, OlderFormSession) {
    KimiBuilder b = fed({
        R"({"type":"metadata","protocol_version":"1.1"})",
        legacy("TurnBegin", R"({"user_input":[{"type":"text","text":"Write a.txt"},{"type":"image_url","image_url":{"url":"data:image/png;base64,AA"}}]})", 100),
        legacy("StepBegin", R"({"n":1})", 101),
        legacy("ContentPart", R"({"type":"think","think":"plan"})", 102),
        legacy("ToolCall", R"({"type":"function","id":"c1","function":{"name":"WriteFile","arguments":"{\"path\":\"a."}})", 103),
        legacy("ToolCallPart", R"({"arguments_part":"txt\",\"content\":\"x\"}"})", 103),
        legacy("ToolResult", R"({"tool_call_id":"c1","return_value":{"is_error":false,"output":"ok"}})", 104),
        legacy("StatusUpdate", R"({"token_usage":{"input_other":10,"output":5,"input_cache_read":3,"input_cache_creation":2}})", 104),
        legacy("StepBegin", "{}", 105),
        legacy("ContentPart", R"({"type":"text","text":"Done."})", 106),
        legacy("ToolCall", R"({"id":"c2","function":{"name":"SearchWeb","arguments":"{}"}})", 106),
        legacy("ToolResult", R"({"tool_call_id":"c2","return_value":{"is_error":true}})", 107),
        legacy("StatusUpdate", R"({"token_usage":{"output":"7"}})", 108),
        legacy("TurnEnd", "{}", 110),
        "not json",
        "[1,2]",
        legacy("ToolCallPart", R"({"arguments_part":"stray"})", 111),
    });
    auto s = b.summary(500, 50.0);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->promptCount, 1);
    EXPECT_EQ(s->firstPrompt, "Write a.txt");
    EXPECT_EQ(s->messageCount, 2);
    EXPECT_EQ(s->toolCallCount, 2);
    EXPECT_EQ(s->toolErrorCount, 1);
    EXPECT_EQ(s->webSearches, 1);
    EXPECT_EQ(s->artifactCount, 1);
    EXPECT_EQ(b.workFiles, (std::set<std::string>{"/w/a.txt"}));
    EXPECT_EQ(s->tokens, (TokenUsage{10, 5, 3, 2, 0}));
    EXPECT_EQ(s->requests, 1);  // a record whose only count is a text is no call
    EXPECT_EQ(s->models, (std::map<std::string, int64_t>{{"k2", 1}}));
    EXPECT_TRUE(s->endedOnAssistant);
    EXPECT_FALSE(s->pendingToolCall);
    EXPECT_EQ(s->createdAt, 100);
    EXPECT_EQ(s->updatedAt, 111);
    EXPECT_EQ(s->activeMs, 10000);
    EXPECT_EQ(s->source, "CLI");
    EXPECT_FALSE(s->isProgrammatic);
    EXPECT_FALSE(b.openCall);
}

TEST(KimiBuilder, KimiCodeForm) {
    const std::string prompt = R"({"timestamp":200,"type":"turn.prompt","input":"Fix it"})";
    const std::string stepUsage = loop(R"({"type":"step.end","model":"kimi-k2","usage":{"inputOther":100,"output":10},"finishReason":"end_turn"})", 203);
    const std::string record = R"({"timestamp":204,"type":"usage.record","model":"kimi-k2","usage":{"inputOther":999,"output":999}})";
    // A turn whose steps carried usage counts only those; one whose steps did not counts the record.
    KimiBuilder b = fed({R"({"type":"config.update","modelAlias":"fast","cwd":"/elsewhere"})", prompt,
                         loop(R"({"type":"step.begin"})", 201),
                         loop(R"({"type":"content.part","part":{"type":"text","text":"Hello"}})", 202), stepUsage, record,
                         R"({"timestamp":300,"type":"turn.prompt","input":"again"})", loop(R"({"type":"step.begin"})", 301),
                         loop(R"({"type":"step.end","finishReason":"end_turn"})", 302), record});
    auto s = b.summary(1, std::nullopt);
    EXPECT_EQ(s->cwd, "/elsewhere");
    EXPECT_EQ(s->tokens, (TokenUsage{1099, 1009, 0, 0, 0}));
    EXPECT_EQ(s->requests, 2);
    EXPECT_EQ(s->messageCount, 2);
    EXPECT_FALSE(s->endedOnAssistant);  // the second turn's step wrote no text

    // finishReason "tool_use" leaves the session waiting even when the step wrote text.
    KimiBuilder tool = fed({prompt, loop(R"({"type":"step.begin"})"), loop(R"({"type":"content.part","part":{"type":"text","text":"x"}})"),
                            loop(R"({"type":"step.end","finishReason":"tool_use"})")});
    EXPECT_FALSE(tool.endedOnAssistant);

    // A write's path, from an object or a JSON text, counts after an error-free result only.
    KimiBuilder writes = fed({prompt,
                              loop(R"({"type":"tool.call","name":"WriteFile","toolCallId":"w1","args":{"path":"/abs/x.txt"}})"),
                              loop(R"({"type":"tool.call","name":"WriteFile","toolCallId":"w2","args":"{\"file_path\":\"rel/y.txt\"}"})"),
                              loop(R"({"type":"tool.call","name":"WriteFile","toolCallId":"w3","args":["z"]})"),
                              loop(R"({"type":"tool.call","name":"StrReplaceFile","toolCallId":"w4","args":{"path":"/abs/fail.txt"}})"),
                              loop(R"({"type":"tool.result","toolCallId":"w1","result":{"isError":false}})"),
                              loop(R"({"type":"tool.result","toolCallId":"w4","result":{"isError":true}})"),
                              loop(R"({"type":"tool.result","toolCallId":"w4","result":{"isError":false}})")});
    EXPECT_EQ(writes.workFiles, (std::set<std::string>{"/abs/x.txt"}));
    EXPECT_EQ(writes.pendingWrites.count("w2"), 1u);
    EXPECT_EQ(writes.pendingWrites.count("w3"), 0u);
    EXPECT_EQ(writes.toolErrors, 1);
    EXPECT_EQ(writes.pending, (std::set<std::string>{"w2", "w3"}));
}

// Kimi writes usage lines again as they were (a replayed status), a turn-begin record carries no
// call, and a session-scope usage record is the running total: none of them is one more call.
TEST(KimiBuilder, ReplaysAndSessionTotalsAreNoMoreCalls) {
    const std::string status =
        legacy("StatusUpdate", R"({"context_usage":0.1,"token_usage":{"input_other":1200,"output":40,"input_cache_read":300,"input_cache_creation":0},"message_id":"m-1"})", 104);
    KimiBuilder older = fed({legacy("TurnBegin", R"({"user_input":"go"})", 100), legacy("StepBegin", R"({"n":1})", 101), status, status,
                             legacy("StatusUpdate", R"({"token_usage":{"input_other":"7777","output":-3,"input_cache_read":1.5}})", 105),
                             legacy("TurnEnd", "{}", 110)});
    EXPECT_EQ(older.summary(1, std::nullopt)->tokens, (TokenUsage{.input = 1200, .output = 40, .cacheRead = 300}));
    EXPECT_EQ(older.summary(1, std::nullopt)->requests, 1);

    const std::string prompt = R"({"timestamp":200,"type":"turn.prompt","input":"Fix it"})";
    const std::string step = loop(R"({"type":"step.end","model":"kimi-k2","usage":{"inputOther":100,"output":10,"inputCacheRead":50},"finishReason":"end_turn"})", 203);
    const std::string session = R"({"timestamp":205,"type":"usage.record","scope":"session","model":"kimi-k2","usage":{"inputOther":100,"output":10,"inputCacheRead":50}})";
    KimiBuilder code = fed({prompt, loop(R"({"type":"step.begin"})", 201), step, step, session,
                            R"({"timestamp":300,"type":"turn.prompt","input":"again"})", loop(R"({"type":"step.begin"})", 301),
                            loop(R"({"type":"step.end","model":"kimi-k2","usage":{"inputOther":20,"output":5},"finishReason":"end_turn"})", 302),
                            R"({"timestamp":305,"type":"usage.record","scope":"session","model":"kimi-k2","usage":{"inputOther":120,"output":15,"inputCacheRead":50}})"});
    const auto s = code.summary(1, std::nullopt);
    EXPECT_EQ(s->tokens, (TokenUsage{.input = 120, .output = 15, .cacheRead = 50}));
    EXPECT_EQ(s->requests, 2);

    // A log with the session's total alone: that total, as no call.
    KimiBuilder totals = fed({prompt, session});
    EXPECT_EQ(totals.summary(1, std::nullopt)->tokens, (TokenUsage{.input = 100, .output = 10, .cacheRead = 50}));
    // Stored and read back, a builder still knows the lines it counted.
    KimiBuilder back = decodeRecord<KimiBuilder>(encodeRecord(older));
    back.ingest(status);
    EXPECT_EQ(back.summary(1, std::nullopt)->tokens, older.summary(1, std::nullopt)->tokens);
}

// The wire names a usage record's scope "usageScope": only a "turn" record is a call. Status updates
// of one message at one time are one response (the later counts), and so is one that repeats a
// message's counts a moment later; the metadata header, and a status it embeds, are no event; a
// record with a total alone counts it as input.
TEST(KimiBuilder, OneResponseCountsOnceHoweverItIsWrittenAgain) {
    const std::string prompt = R"({"timestamp":200,"type":"turn.prompt","input":"Fix it"})";
    auto record = [](const char* scope, int input, double t) {
        return R"({"timestamp":)" + std::to_string(t) + R"(,"type":"usage.record","usageScope":")" + scope +
               R"(","model":"kimi-k2","usage":{"inputOther":)" + std::to_string(input) + R"(,"output":5}})";
    };
    KimiBuilder code = fed({prompt, record("turn", 100, 201), record("session", 100, 202), record("step", 7, 203),
                            record("turn", 40, 301), record("session", 140, 302),
                            R"({"timestamp":303,"type":"usage.record","model":"kimi-k2","usage":{"totalTokens":60}})"});
    auto s = code.summary(1, std::nullopt);
    EXPECT_EQ(s->tokens, (TokenUsage{.input = 100 + 40 + 60, .output = 10}));
    EXPECT_EQ(s->requests, 3);

    auto status = [](const char* id, int input, int output, double t) {
        return legacy("StatusUpdate", R"({"token_usage":{"input_other":)" + std::to_string(input) + R"(,"output":)" +
                                          std::to_string(output) + R"(,"input_cache_read":300},"message_id":")" + id + R"("})", t);
    };
    KimiBuilder older = fed({
        R"({"type":"metadata","protocol_version":"1.2","message":{"type":"StatusUpdate","payload":{"token_usage":{"input_other":5000,"output":5000},"message_id":"m-0"}}})",
        legacy("TurnBegin", R"({"user_input":"go"})", 100), legacy("StepBegin", R"({"n":1})", 101),
        status("m-1", 1200, 10, 104.0), status("m-1", 1200, 40, 104.0),     // the same time: the later counts
        status("m-1", 1200, 40, 104.0004),                                  // the same counts: a replay
        status("m-2", 900, 20, 106.0), status("m-2", 950, 25, 107.0),       // a later time, other counts: two calls
        legacy("TurnEnd", "{}", 110)});
    s = older.summary(1, std::nullopt);
    EXPECT_EQ(s->tokens, (TokenUsage{.input = 1200 + 900 + 950, .output = 40 + 20 + 25, .cacheRead = 900}));
    EXPECT_EQ(s->requests, 3);
    int32_t bucketed = 0;
    for (const UsageBucket& b : s->usage) bucketed += b.requests;
    EXPECT_EQ(bucketed, 3);
    // Read in two pieces through the stored form, the updates still come to the same counts.
    KimiBuilder first = fed({legacy("TurnBegin", R"({"user_input":"go"})", 100), status("m-1", 1200, 10, 104.0)});
    KimiBuilder back = decodeRecord<KimiBuilder>(encodeRecord(first));
    back.ingest(status("m-1", 1200, 40, 104.0));
    back.ingest(status("m-1", 1200, 40, 104.0004));
    EXPECT_EQ(back.summary(1, std::nullopt)->tokens, (TokenUsage{.input = 1200, .output = 40, .cacheRead = 300}));
    EXPECT_EQ(back.summary(1, std::nullopt)->requests, 1);
}

TEST(KimiBuilder, PromptsTurnsAndPendingCalls) {
    // Steering neither closes nor restarts a turn; an image-only prompt counts without a text.
    KimiBuilder b = fed({legacy("TurnBegin", R"({"user_input":"first"})", 100), legacy("StepBegin", "{}", 110),
                         legacy("SteerInput", R"({"user_input":"steer"})", 120),
                         legacy("TurnBegin", R"({"user_input":[{"type":"image_url","image_url":{"url":"x"}}]})", 130)});
    EXPECT_EQ(b.promptCount, 3);
    EXPECT_EQ(b.lastPrompt, "steer");
    EXPECT_EQ(b.turnStart, 130);
    EXPECT_EQ(b.activity.totalActiveMs(), 10000);  // the first turn: 100 to its last step at 110

    // An injected text is no prompt.
    KimiBuilder injected = fed({legacy("TurnBegin", R"({"user_input":"<system-reminder>x</system-reminder>"})")});
    EXPECT_EQ(injected.promptCount, 0);

    // A turn left open for two hours adds at most 1800 s to a summary, and stays open.
    KimiBuilder open = fed({legacy("TurnBegin", R"({"user_input":"go"})", 0 + 1000), legacy("StepBegin", "{}", 1000 + 7200)});
    EXPECT_EQ(open.summary(1, std::nullopt)->activeMs, 1800000);
    EXPECT_TRUE(open.turnStart);

    // A call without an id never waits; more than 256 waiting calls empty the set.
    KimiBuilder noId = fed({legacy("ToolCall", R"({"function":{"name":"Shell"}})"), legacy("StatusUpdate", R"({"token_usage":{}})")});
    EXPECT_TRUE(noId.pending.empty());
    EXPECT_EQ(noId.toolCalls, 1);
    std::vector<std::string> many;
    for (int i = 0; i < 257; ++i) many.push_back(loop(R"({"type":"tool.call","name":"Shell","toolCallId":"c)" + std::to_string(i) + "\"}"));
    KimiBuilder flood = fed(many);
    EXPECT_TRUE(flood.pending.empty());
    many.pop_back();
    EXPECT_EQ(fed(many).pending.size(), 256u);
}

TEST(KimiBuilder, Times) {
    struct Case {
        std::string record;
        std::optional<double> want;
    } cases[] = {
        {R"({"timestamp":"1700000000.5"})", 1700000000.5},
        {R"({"timestamp":"2025-01-01T00:00:00Z"})", std::nullopt},
        {R"({"timestamp":"2025-01-01T00:00:00Z","time":1700000000000})", 1700000000.0},
        {R"({"created_at":"2025-01-01T00:00:00Z"})", 1735689600.0},
        {R"({"time":null,"created_at":1700000000})", std::nullopt},
        {R"({"time":0})", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(KimiBuilder::timestamp(*JSONText::parseObject(c.record)), c.want) << c.record;

    // A metadata line's time widens the span and counts nothing; a log of nothing gives no session
    // unless a side file titles it.
    KimiBuilder meta = fed({R"({"type":"metadata","timestamp":5})"});
    EXPECT_EQ(meta.summary(1, std::nullopt)->createdAt, 5);
    KimiBuilder empty = fed({});
    EXPECT_FALSE(empty.summary(0, 9.0));
    empty.side.generatedTitle = "Named";
    auto titled = empty.summary(0, 9.0);
    ASSERT_TRUE(titled);
    EXPECT_EQ(titled->title, "Named");
    EXPECT_EQ(titled->createdAt, 9.0);
    EXPECT_EQ(titled->models, (std::map<std::string, int64_t>{{"k2", 0}}));
}

TEST(KimiBuilder, ToolNames) {
    using Op = KimiBuilder::FileOp;
    const std::pair<std::string, Op> cases[] = {
        {"WriteFile", Op::write}, {"StrReplaceFile", Op::edit}, {"ReadFile", Op::read}, {"ReadMediaFile", Op::read},
        {"append_write", Op::write}, {"ReplaceText", Op::edit}, {"MultiEdit", Op::edit}, {"Shell", Op::none},
    };
    for (const auto& [name, op] : cases) EXPECT_EQ(KimiBuilder::fileOp(name), op) << name;
    EXPECT_FALSE(KimiBuilder::writes("ReadMediaFile"));

    const auto input = JSONText::parse(R"([{"type":"text","text":"a"},{"type":"image_url"},{"type":"text","text":"b"},{"type":"text"}])");
    EXPECT_EQ(KimiBuilder::inputText(&*input), "a\nb");
    EXPECT_EQ(KimiBuilder::inputImages(&*input), 1);
    const JSONValue number(3);
    EXPECT_EQ(KimiBuilder::inputText(&number), "");
}

TEST(KimiBuilder, SideInfoAndSubagents) {
    KimiBuilder b = fed({legacy("TurnBegin", R"({"user_input":"hi"})")}, "s1");
    b.side.extras = {{"Subagent", "coder"}, {"Status", "done"}};
    b.side.archived = true;
    b.side.customTitle = "Mine";
    b.path = "/h/.kimi-code/sessions/g/s/agents/a2/wire.jsonl";
    auto s = b.summary(1, std::nullopt);
    EXPECT_EQ(s->source, "Subagent");
    EXPECT_TRUE(s->isProgrammatic);
    EXPECT_EQ(s->title, "Mine");
    EXPECT_EQ(s->extras.at("Subagent"), "coder");
    EXPECT_EQ(s->extras.at("Archived"), "Yes");
    EXPECT_NE(s->searchText.get().find("mine"), std::string::npos);
    b.parentID.reset();
    EXPECT_EQ(b.summary(1, std::nullopt)->source, "Kimi Code");
}

TEST(KimiContext, MessageLog) {
    TempDir dir;
    const std::string log = dir.file(
        "context.jsonl",
        R"({"role":"system","content":"You are Kimi"})"
        "\n"
        R"({"role":"user","content":[{"type":"image_url","image_url":{"url":"data:image/png;base64,AA"}}]})"
        "\n"
        R"({"role":"assistant","content":"Writing","tool_calls":[{"id":"c1","function":{"name":"WriteFile","arguments":"{\"path\":\"n.txt\"}"}},{"function":{"name":"Shell"}},7]})"
        "\n"
        R"({"role":"tool","tool_call_id":"c1","content":"ok"})"
        "\n"
        R"({"role":"assistant","content":"Done"})");  // no line feed yet
    auto b = KimiContext::builder(log, "s", std::nullopt, "/w", "k2");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->promptCount, 1);
    EXPECT_FALSE(b->firstPrompt);
    EXPECT_EQ(b->messageCount, 2);
    EXPECT_EQ(b->toolCalls, 2);
    EXPECT_TRUE(b->pending.empty());  // the call without an id does not wait
    EXPECT_EQ(b->workFiles, (std::set<std::string>{"/w/n.txt"}));
    EXPECT_TRUE(b->firstTs);
    EXPECT_EQ(b->firstTs, b->lastTs);

    EXPECT_FALSE(KimiContext::builder(dir.file("tools.jsonl", R"({"role":"tool","tool_call_id":"x"})"
                                                              "\n"),
                                      "s", std::nullopt, std::nullopt, std::nullopt));
    EXPECT_THROW(KimiContext::builder(dir.path() + "/missing.jsonl", "s", std::nullopt, std::nullopt, std::nullopt),
                 std::system_error);
}

}  // namespace kimi_builder_tests

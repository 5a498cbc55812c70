#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Providers/Codex/CodexBuilder.h"
#include "Ludrel/Providers/Codex/CodexPatch.h"
#include "Ludrel/Providers/Codex/CodexTools.h"
#include "Ludrel/Providers/Codex/CodexResume.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/TestSupport.h"

namespace codex_builder_tests {

using namespace ludrel;

namespace {

std::string e(std::string_view ts, std::string_view type, std::string_view payload) {
    std::string line = "{";
    if (!ts.empty()) line += "\"timestamp\":\"2025-09-15T" + std::string(ts) + "Z\",";
    line += "\"type\":\"" + std::string(type) + "\",\"payload\":" + std::string(payload) + "}";
    return line;
}
double at(std::string_view hms) { return *DateParse::iso(std::string_view("2025-09-15T" + std::string(hms) + "Z")); }

const std::string kID = "0199a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";
const std::string kPath = "/h/.codex/sessions/2025/09/15/rollout-2025-09-15T10-00-00-" + kID + ".jsonl";

CodexBuilder feed(const std::vector<std::string>& lines, std::string path = kPath) {
    CodexBuilder b(std::move(path), false);
    for (const auto& l : lines) b.ingest(l);
    return b;
}
// The lines as a scan hands them over: complete, padded, so that the builder may skim them.
CodexBuilder skimmedFeed(const std::vector<std::string>& lines, std::string path = kPath) {
    CodexBuilder b(std::move(path), false);
    for (const auto& line : lines) {
        const std::string padded = line + std::string(JSONText::kPadding, '\0');
        b.ingestPadded(std::string_view(padded.data(), line.size()));
    }
    return b;
}
SessionSummary sum(const CodexBuilder& b) {
    auto s = b.summary(100, 1.0);
    EXPECT_TRUE(s);
    return s ? *s : SessionSummary();
}
std::string meta(std::string extra = "") { return e("10:00:00", "session_meta", "{\"id\":\"" + kID + "\",\"cwd\":\"/w\"" + extra + "}"); }
std::string prompt(std::string_view ts, std::string_view text) {
    return e(ts, "event_msg", "{\"type\":\"user_message\",\"message\":\"" + std::string(text) + "\",\"kind\":\"plain\"}");
}
std::string assistant(std::string_view ts, std::string_view text = "ok") {
    return e(ts, "response_item", "{\"type\":\"message\",\"role\":\"assistant\",\"content\":[{\"type\":\"output_text\",\"text\":\"" +
                                      std::string(text) + "\"}]}");
}
std::string event(std::string_view ts, std::string_view rest) { return e(ts, "event_msg", "{" + std::string(rest) + "}"); }

}  // namespace

TEST(CodexBuilder, SessionIDsAndFirstSummaries) {
    EXPECT_EQ(CodexBuilder::sessionIDFromFileName("rollout-2025-x-0199A1B2-C3D4-7E5F-8A9B-0C1D2E3F4A5B.jsonl"), kID);
    EXPECT_EQ(CodexBuilder::sessionIDFromFileName("rollout-" + kID + ".jsonl.zst"), kID);
    EXPECT_FALSE(CodexBuilder::sessionIDFromFileName("rollout-x-0199a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5g.jsonl"));
    EXPECT_FALSE(CodexBuilder::sessionIDFromFileName("short.jsonl"));

    // Only a header: no session yet; one real prompt makes one.
    auto b = feed({meta()});
    EXPECT_FALSE(b.summary(10, std::nullopt));
    b.ingest(prompt("10:00:01", "Fix login"));
    auto s = sum(b);
    EXPECT_EQ(s.promptCount, 1);
    EXPECT_EQ(s.title, "Fix login");

    // A thread name alone is a session, titled by it.
    auto named = sum(feed({event("10:00:00", R"("type":"thread_name_updated","thread_name":"Cart work")")}));
    EXPECT_EQ(named.title, "Cart work");
    EXPECT_EQ(named.titleSource, TitleSource::custom);
    EXPECT_EQ(named.nativeID(), kID);  // from the file name

    auto upper = sum(feed({e("10:00:00", "session_meta", R"({"id":"ABC-DEF"})"), prompt("10:00:01", "hi")}));
    EXPECT_EQ(upper.nativeID(), "abc-def");
    auto noUUID = sum(feed({prompt("10:00:01", "hi")}, "/h/.codex/sessions/rollout-x.jsonl"));
    EXPECT_EQ(noUUID.nativeID(), "rollout-x");
}

TEST(CodexBuilder, ModelsAndTokens) {
    const std::string tc = R"("type":"token_count","info":{"total_token_usage":{"input_tokens":100,"cached_input_tokens":30,"output_tokens":20,"reasoning_output_tokens":50,"total_tokens":120},"last_token_usage":{"input_tokens":100,"cached_input_tokens":30,"output_tokens":20,"reasoning_output_tokens":50,"total_tokens":120}})";
    auto turns = [](std::string m) { return e("10:00:01", "turn_context", "{\"model\":\"" + m + "\"}"); };
    auto b = feed({meta(), turns("a"), turns("a"), turns("b"), prompt("10:00:02", "go")});
    EXPECT_EQ(sum(b).models, (std::map<std::string, int64_t>{{"a", 2}, {"b", 1}}));
    b.ingest(event("10:00:03", tc));
    b.ingest(event("10:00:04", tc));  // the same running total counts once
    auto s = sum(b);
    EXPECT_EQ(s.requests, 1);
    EXPECT_EQ(s.tokens, (TokenUsage{.input = 70, .output = 20, .cacheRead = 30, .cacheWrite = 0, .reasoning = 20}));
    EXPECT_EQ(s.models, (std::map<std::string, int64_t>{{"b", 1}}));
}

// A shell command's arguments are only looked into when they may hold a patch: every way a patch
// reaches the command text still counts, a command without one is only a tool call.
TEST(CodexBuilder, ShellCommandsCarryingAPatch) {
    struct Case {
        const char* name;
        std::string arguments;  // the "arguments" string as the line holds it
        int64_t files;
    };
    const Case cases[] = {
        {"in one word", R"({\"command\":[\"bash\",\"-lc\",\"apply_patch <<'EOF'\\n*** Begin Patch\\n*** Add File: b.txt\\n+x\\n*** End Patch\\nEOF\"]})", 1},
        {"as a string", R"({\"cmd\":\"apply_patch '*** Begin Patch\\n*** Add File: b.txt\\n+x\\n*** End Patch'\"})", 1},
        {"split into words", R"({\"command\":[\"***\",\"Begin\",\"Patch\\n*** Add File: b.txt\\n+x\\n*** End Patch\"]})", 1},
        {"escaped", R"({\"command\":[\"bash\",\"-lc\",\"\\u002a\\u002a\\u002a Begin Patch\\n\\u002a\\u002a\\u002a Add File: b.txt\\n+x\"]})", 1},
        {"no patch", R"({\"command\":[\"bash\",\"-lc\",\"rg -n '** Begin' src\"],\"workdir\":\"/w\"})", 0},
        {"not an object", R"(*** Begin Patch)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = feed({meta(), prompt("10:00:01", "go"),
                       e("10:00:02", "response_item", R"({"type":"function_call","name":"shell","call_id":"s","arguments":")" + c.arguments + "\"}")});
        EXPECT_EQ(sum(b).artifactCount, c.files);
        EXPECT_EQ(sum(b).toolCallCount, 1);
    }
}

TEST(CodexBuilder, PatchesWaitForTheirOutcome) {
    const std::string call = e("10:00:05", "response_item",
                               R"({"type":"function_call","name":"apply_patch","call_id":"c","arguments":"{\"input\":\"*** Begin Patch\\n*** Add File: src/a.py\\n+x\\n*** End Patch\"}"})");
    auto b = feed({meta(), prompt("10:00:01", "go"), call});
    EXPECT_EQ(b.state().pending, (std::vector<std::string>{"c"}));
    EXPECT_TRUE(b.workFiles.empty());
    EXPECT_EQ(sum(b).artifactCount, 1);  // an outcome that never came counts as applied
    EXPECT_TRUE(sum(b).pendingToolCall);

    auto ok = b;
    ok.ingest(e("10:00:06", "response_item", R"({"type":"function_call_output","call_id":"c","output":"Success."})"));
    EXPECT_EQ(ok.workFiles, (std::set<std::string>{"/w/src/a.py"}));
    EXPECT_EQ(sum(ok).toolErrorCount, 0);

    auto bad = b;
    bad.ingest(e("10:00:06", "response_item", R"({"type":"function_call_output","call_id":"c","output":"apply_patch verification failed: no"})"));
    EXPECT_TRUE(bad.workFiles.empty());
    EXPECT_EQ(sum(bad).toolErrorCount, 1);
    EXPECT_EQ(sum(bad).artifactCount, 0);

    // begin then end with success false: nothing, and the entry is gone.
    auto structured = feed({meta(), prompt("10:00:01", "go"),
                            event("10:00:02", R"("type":"patch_apply_begin","call_id":"p","changes":{"x.txt":{"add":{"content":"1"}}})"),
                            event("10:00:03", R"("type":"patch_apply_end","call_id":"p","success":false,"changes":{"x.txt":{"add":{"content":"1"}}})")});
    EXPECT_TRUE(structured.state().pendingPatches.empty());
    EXPECT_EQ(sum(structured).artifactCount, 0);

    auto declined = feed({meta(), event("10:00:02", R"("type":"item_completed","item":{"type":"FileChange","id":"f","status":"declined","changes":{"y.txt":{"type":"add","content":""}}})")});
    EXPECT_TRUE(declined.workFiles.empty());
    auto done = feed({meta(), event("10:00:02", R"("type":"item_completed","item":{"type":"FileChange","id":"f","status":"completed","changes":{"y.txt":{"type":"add","content":""}}})")});
    EXPECT_EQ(done.workFiles, (std::set<std::string>{"/w/y.txt"}));

    // With 64 patches waiting, the next patch call is recorded at once and a further begin is ignored.
    std::vector<std::string> lines = {meta()};
    for (int i = 0; i < 64; ++i)
        lines.push_back(event("10:00:02", "\"type\":\"patch_apply_begin\",\"call_id\":\"w" + std::to_string(i) +
                                              "\",\"changes\":{\"f" + std::to_string(i) + ".txt\":{\"type\":\"add\"}}"));
    auto full = feed(lines);
    full.ingest(call);
    EXPECT_EQ(full.workFiles, (std::set<std::string>{"/w/src/a.py"}));
    full.ingest(event("10:00:07", R"("type":"patch_apply_begin","call_id":"late","changes":{"z.txt":{"type":"add"}}})"));
    EXPECT_EQ(full.state().pendingPatches.size(), 64u);
    EXPECT_FALSE(full.state().pendingPatches.count("late"));
}

// An answer counts when the text of its content parts, trimmed, is not empty.
TEST(CodexBuilder, AnswersCountOnlyWithText) {
    const std::pair<const char*, int64_t> cases[] = {
        {R"("content":"ok")", 1},
        {R"("content":" \n\t ")", 0},
        {R"("content":[{"type":"output_text","text":"ok"}])", 1},
        {R"("content":[{"type":"output_text","text":" "},{"type":"input_text","text":"\n"},{"type":"text","text":"\u3000"}])", 0},
        {R"("content":[{"type":"output_text","text":" "},{"type":"text","text":" x "}])", 1},
        {R"("content":[{"type":"refusal","text":"no"},{"type":"output_text"},{"type":"output_text","text":7},"ok"])", 0},
        {R"("content":{"type":"output_text","text":"ok"})", 0},
        {R"("content":null)", 0},
    };
    for (const auto& [content, count] : cases) {
        SCOPED_TRACE(content);
        auto b = feed({meta(), prompt("10:00:01", "go"),
                       e("10:00:02", "response_item", std::string(R"({"type":"message","role":"assistant",)") + content + "}")});
        EXPECT_EQ(b.messageCount, count);
    }
}

// The builder reads a structured change map straight from the line; it must name the files the
// patch parser names for the same map, in the same order.
TEST(CodexBuilder, StructuredChangesNameTheFilesThePatchParserNames) {
    const char* maps[] = {
        R"({"b.txt":{"type":"add","content":"x"},"a.txt":{"type":"delete"}})",
        R"({"a.txt":{"type":"add"},"a.txt":{"type":"delete"},"c.txt":{"type":"update","move_path":"d.txt"}})",
        R"({"m.txt":{"update":{"unified_diff":"@@","move_path":"n/m.txt"}},"o.txt":{"add":{"content":"1"}}})",
        R"({"p.txt":{"update":{},"add":{}},"q.txt":{"update":{},"update":{"move_path":"r.txt"}}})",
        R"({"s.txt":"add","t.txt":{"type":"rename"},"u.txt":{"type":7,"add":{}},"v.txt":{"type":"update","move_path":""}})",
        R"({"\u00e9.txt":{"type":"add"},"z.txt":{"type":"add"},"Z.txt":{"type":"add"},"/abs/y.txt":{"type":"delete"}})",
        R"({})",
    };
    for (const char* map : maps) {
        SCOPED_TRACE(map);
        auto b = feed({meta(), event("10:00:02", std::string(R"("type":"patch_apply_begin","call_id":"p","changes":)") + map)});
        const auto loose = JSONText::parseObject(map);
        ASSERT_TRUE(loose);
        std::vector<std::string> expected;
        for (const auto& path : CodexPatch::paths(CodexPatch::structured(&*loose)))
            expected.push_back(CodexTools::resolve(path, std::string("/w")));
        ASSERT_TRUE(b.state().pendingPatches.count("p"));
        EXPECT_EQ(b.state().pendingPatches.at("p"), expected);
    }
}

TEST(CodexBuilder, PromptsPairsAndTurns) {
    EXPECT_FALSE(feed({meta(), event("10:00:01", R"("type":"user_message","message":"hi","kind":"review")")}).summary(1, 1.0));
    auto image = sum(feed({meta(), event("10:00:01", R"("type":"user_message","message":"","images":["data:image/png;base64,AA"])")}));
    EXPECT_EQ(image.promptCount, 1);
    EXPECT_FALSE(image.firstPrompt);

    // Prompt pairs: 10:00 → activity 10:05 → next prompt 11:00 gives 5 minutes; activity at 10:45 is cut to 30.
    auto five = sum(feed({meta(), prompt("10:00:00", "a"), assistant("10:05:00"), prompt("11:00:00", "b")}));
    EXPECT_EQ(five.activeMs, 300000);
    auto capped = sum(feed({meta(), prompt("10:00:00", "a"), assistant("10:45:00"), prompt("11:00:00", "b")}));
    EXPECT_EQ(capped.activeMs, 1800000);

    auto turn = sum(feed({meta(), event("10:00:00", R"("type":"task_started")"), prompt("10:00:00", "a"),
                          event("10:02:00", R"("type":"task_complete")")}));
    EXPECT_EQ(turn.activeMs, 120000);
    EXPECT_FALSE(turn.pendingToolCall);
    EXPECT_TRUE(turn.endedOnAssistant);
    auto open = sum(feed({meta(), event("10:00:00", R"("type":"task_started")"), prompt("10:00:00", "a")}));
    EXPECT_TRUE(open.pendingToolCall);
    EXPECT_FALSE(open.endedOnAssistant);

    // No time on the record: completed_at and duration_ms place the span.
    auto untimed = sum(feed({meta(), prompt("10:00:00", "a"),
                             e("", "event_msg", R"({"type":"task_complete","completed_at":"2025-09-15T10:02:00Z","duration_ms":30000})")}));
    ASSERT_EQ(untimed.activity.size(), 1u);
    EXPECT_EQ(untimed.activeMs, 30000);
}

TEST(CodexBuilder, ToolKindsAndBounds) {
    auto web = sum(feed({meta(), e("10:00:01", "response_item", R"({"type":"web_search_call","action":{"type":"open_page","url":"https://x"}})")}));
    EXPECT_EQ(web.webFetches, 1);
    EXPECT_EQ(web.toolCounts.at("web_search"), 1);
    EXPECT_FALSE(web.pendingToolCall);

    std::vector<std::string> lines = {meta()};
    for (int i = 0; i < 257; ++i)
        lines.push_back(e("10:00:01", "response_item", "{\"type\":\"function_call\",\"name\":\"shell\",\"call_id\":\"c" + std::to_string(i) + "\"}"));
    auto many = feed(lines);
    EXPECT_TRUE(many.state().pending.empty());
    EXPECT_FALSE(sum(many).pendingToolCall);
    EXPECT_EQ(sum(many).toolCallCount, 257);

    // Bare files have no turn ends: their open calls are bounded all the same.
    std::vector<std::string> bare = {R"({"id":"b1"})"};
    for (int i = 0; i < 300; ++i)
        bare.push_back("{\"type\":\"function_call\",\"name\":\"shell\",\"call_id\":\"c" + std::to_string(i) + "\"}");
    EXPECT_LE(feed(bare).state().pending.size(), CodexBuilder::pendingLimit);
}

TEST(CodexBuilder, InheritedHistoryIsSkipped) {
    auto child = [](bool historyBase, bool ownTurn = false) {
        std::vector<std::string> lines = {
            e("10:00:00.000", "session_meta",
              std::string(R"({"id":"child","cwd":"/w","source":{"subagent":{"thread_spawn":{"parent_thread_id":"P","agent_nickname":"scout"}}})") +
                  (historyBase ? R"(,"history_base":{}})" : "}")),
            e("10:00:00.100", "session_meta", R"({"id":"P","cwd":"/parent"})")};
        for (int i = 0; i < 38; ++i) {
            char ts[16];
            std::snprintf(ts, sizeof ts, "10:00:%02d.%03d", (200 + i * 900) / 1000, (200 + i * 900) % 1000);
            lines.push_back(i % 2 ? prompt(ts, "parent prompt") : assistant(ts, "parent answer"));
        }
        lines.push_back(e("10:00:34.500", "turn_context", R"({"model":"gpt-parent"})"));
        lines.push_back(event("10:00:35.000", R"("type":"token_count","info":{"total_token_usage":{"input_tokens":1000,"output_tokens":100,"total_tokens":1100}})"));
        if (ownTurn) lines.push_back(event("10:00:35.100", R"("type":"task_started","started_at":"2025-09-15T10:00:35Z")"));
        lines.push_back(assistant("10:00:40.000", "own answer"));
        lines.push_back(event("10:00:41.000", R"("type":"token_count","info":{"total_token_usage":{"input_tokens":1300,"output_tokens":150,"total_tokens":1450}})"));
        return feed(lines);
    };
    auto s = sum(child(false));
    EXPECT_EQ(s.extras.at("Inherited records"), "41");
    EXPECT_EQ(s.promptCount, 0);
    EXPECT_EQ(s.messageCount, 1);
    EXPECT_EQ(s.createdAt, at("10:00:00"));
    // The count within the second of the copy that time alone ended is weighed: counted, keyed as
    // a copy of the parent's running total, for the scan to take out where the parent holds it.
    EXPECT_EQ(s.tokens.input, 1300);
    EXPECT_EQ(s.models, (std::map<std::string, int64_t>{{"gpt-parent", 2}}));
    ASSERT_TRUE(s.calls && s.calls->size() == 2);
    EXPECT_TRUE(s.calls->calls()[0].copy);
    EXPECT_FALSE(s.calls->calls()[1].copy);
    // Ended by a turn of the session's own, the copy held only the parent's counts: the own call
    // counts from the parent's last total.
    const SessionSummary turned = sum(child(false, true));
    EXPECT_EQ(turned.tokens.input, 300);
    EXPECT_EQ(turned.models, (std::map<std::string, int64_t>{{"gpt-parent", 1}}));
    EXPECT_EQ(turned.requests, 1);
    EXPECT_EQ(s.title, "Subagent · scout");
    EXPECT_EQ(s.parentID, "P");
    EXPECT_TRUE(s.isProgrammatic);

    auto based = sum(child(true));
    EXPECT_EQ(based.extras.count("Inherited records"), 0u);
    EXPECT_EQ(based.promptCount, 19);
}

TEST(CodexBuilder, BareFormat) {
    auto s = sum(feed({R"({"id":"5973B6C0","timestamp":"2025-04-20T14:12:39.123Z","git":{"branch":"legacy","repository_url":"u"}})",
                       R"({"record_type":"state","timestamp":"2030-01-01T00:00:00Z"})",
                       R"({"type":"message","role":"user","content":[{"type":"input_text","text":"<environment_context>\n<cwd>/home/dev/old</cwd>\n</environment_context>\nList the files"}]})",
                       R"({"type":"message","role":"assistant","content":[{"type":"output_text","text":"Two."}]})"}));
    EXPECT_EQ(s.nativeID(), "5973b6c0");
    EXPECT_EQ(s.cwd, "/home/dev/old");
    EXPECT_EQ(s.gitBranch, "legacy");
    EXPECT_EQ(s.firstPrompt, "List the files");
    EXPECT_EQ(s.updatedAt, *DateParse::iso(std::string_view("2025-04-20T14:12:39.123Z")));  // the state line's time counts for nothing
}

// ---- the resume record ----

namespace {
using ludrel::testing::TempDir;
void write(const std::string& path, const std::string& bytes, bool append = false) {
    std::ofstream f(path, append ? std::ios::app | std::ios::binary : std::ios::binary);
    f << bytes;
}
}  // namespace

TEST(CodexResume, RoundTripsTheWholeBuilder) {
    auto b = feed({meta(R"(,"forked_from_id":"P","git":{"branch":"b"})"), e("10:00:00.500", "session_meta", R"({"id":"P"})"),
                   e("10:00:05", "turn_context", R"({"model":"m","sandbox_policy":"ro"})"), prompt("10:00:06", "go"),
                   event("10:00:07", R"("type":"token_count","info":{"total_token_usage":{"input_tokens":5,"output_tokens":1}}})"),
                   event("10:00:08", R"("type":"patch_apply_begin","call_id":"p","changes":{"a":{"type":"add"}}})")});
    CodexResume r;
    r.offset = 42;
    r.inode = 7;
    r.builder = b;
    auto bytes = ResumeCodec::encode(r);
    ASSERT_TRUE(bytes);
    auto back = ResumeCodec::decode<CodexResume>(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(Plist::toBinary(encodeRecord(back->builder)), Plist::toBinary(encodeRecord(b)));
    EXPECT_EQ(back->builder.state().gate.phase, CodexReplayGate::Phase::off);
    EXPECT_EQ(back->builder.state().gate.inherited, 1);
    EXPECT_FALSE(back->mark);
    Coded coded = encodeRecord(b);
    EXPECT_EQ(coded.find("threadName"), nullptr);  // none stays out of the bytes
    EXPECT_EQ(coded.find("heldCounts"), nullptr);

    // Within the copy of the parent's header, with a count held.
    const CodexBuilder copying = feed({meta(R"(,"forked_from_id":"P")"), e("10:00:00.500", "session_meta", R"({"id":"P"})"),
                                       event("10:00:00.700", R"("type":"token_count","info":{"total_token_usage":{"input_tokens":5,"output_tokens":1}})")});
    ASSERT_EQ(copying.state().heldCounts.size(), 1u);
    const CodexBuilder copyingBack = decodeRecord<CodexBuilder>(encodeRecord(copying));
    EXPECT_EQ(Plist::toBinary(encodeRecord(copyingBack)), Plist::toBinary(encodeRecord(copying)));
    EXPECT_EQ(sum(copyingBack).tokens, sum(copying).tokens);
    EXPECT_EQ(sum(copying).tokens.input, 5);

    // A builder missing a required key does not decode.
    CodedDict dict = *coded.dict();
    std::erase_if(dict, [](const auto& kv) { return kv.first == "compactions"; });
    EXPECT_THROW(decodeRecord<CodexBuilder>(Coded(dict)), CodingError);
}

TEST(CodexResume, OpenCallsAreStoredAsASet) {
    auto callLine = [](const char* id) {
        return e("10:00:02", "response_item", std::string(R"({"type":"function_call","name":"shell","call_id":")") + id + R"(","arguments":"{}"})");
    };
    auto b = feed({meta(), prompt("10:00:01", "go"), callLine("z"), callLine("a"), callLine("z")});
    Coded coded = encodeRecord(b);
    auto text = [](const char* t) { return Coded(std::string(t)); };
    ASSERT_NE(coded.find("pending"), nullptr);
    EXPECT_EQ(Plist::toBinary(*coded.find("pending")), Plist::toBinary(Coded(CodedArray{text("a"), text("z")})));

    // A damaged list is read as the set it stands for.
    CodedDict dict = *coded.dict();
    for (auto& [key, value] : dict)
        if (key == "pending") value = Coded(CodedArray{text("b"), text("a"), text("b")});
    EXPECT_EQ(decodeRecord<CodexBuilder>(Coded(dict)).state().pending, (std::vector<std::string>{"a", "b"}));
}

TEST(CodexResume, ResumesOnlyAppendedBytes) {
    TempDir dir;
    const std::string path = dir.path() + "/rollout-2025-09-15T10-00-00-" + kID + ".jsonl";
    write(path, meta() + "\n");
    auto fp = [&] { return *FileScanner::fingerprint(path); };

    auto first = parseRollout(path, fp(), nullptr, false).source;
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->summaries.empty());  // only the header: no session, but a record
    auto rec = ResumeCodec::decode<CodexResume>(first->resume);
    ASSERT_TRUE(rec);
    EXPECT_TRUE(rec->builder.state().metaSeen);
    EXPECT_EQ(rec->offset, static_cast<int64_t>(meta().size() + 1));

    // Two lines and half of a third.
    const std::string third = prompt("10:00:09", "third");
    write(path, prompt("10:00:01", "one") + "\n" + assistant("10:00:02") + "\n" + third.substr(0, 20), true);
    auto second = parseRollout(path, fp(), &*first, false).source;
    ASSERT_EQ(second->summaries.size(), 1u);
    EXPECT_EQ(second->summaries[0].promptCount, 1);
    // The half line is no JSON yet; once whole it is read once.
    write(path, third.substr(20) + "\n", true);
    auto third_ = parseRollout(path, fp(), &*second, false).source;
    EXPECT_EQ(third_->summaries[0].promptCount, 2);
    auto full = parseRollout(path, fp(), nullptr, false).source;
    EXPECT_EQ(third_->summaries, full->summaries);
    EXPECT_EQ(ResumeCodec::decode<CodexResume>(third_->resume)->offset, static_cast<int64_t>(std::filesystem::file_size(path)));

    // The record as stored resumes; a damaged one with a negative offset does not.
    auto damaged = ResumeCodec::decode<CodexResume>(third_->resume);
    damaged->offset = -5;
    damaged->mark = AppendMark::of(path, 0);
    EXPECT_FALSE(CodexResume::resumable(ResumeCodec::encode(*damaged), path));
    EXPECT_TRUE(CodexResume::resumable(third_->resume, path));

    // A file rewritten in place (same size and inode, other first bytes) is read from the start.
    std::string bytes;
    {
        std::ifstream f(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(f), {});
    }
    std::string rewritten = bytes;
    rewritten.replace(rewritten.find("\"/w\""), 4, "\"/x\"");
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f << rewritten;
    }
    auto again = parseRollout(path, fp(), &*third_, false).source;
    EXPECT_EQ(again->summaries[0].cwd, "/x");

    // Truncated below the offset, or unreadable resume bytes: full read.
    write(path, meta() + "\n" + prompt("10:00:01", "one") + "\n");
    EXPECT_EQ(parseRollout(path, fp(), &*third_, false).source->summaries[0].promptCount, 1);
    CachedSource garbage = *third_;
    garbage.resume = CodedData{"not a plist"};
    EXPECT_EQ(parseRollout(path, fp(), &garbage, false).source->summaries[0].promptCount, 1);

    // A file gone since it was listed gives no source and no error; one that cannot be read fails.
    auto gone = parseRollout(dir.path() + "/missing.jsonl", "x", nullptr, false);
    EXPECT_FALSE(gone.source || gone.failure);
    if (::geteuid() != 0) {
        std::filesystem::permissions(path, std::filesystem::perms::none);
        auto locked = parseRollout(path, "x", &*third_, false);
        EXPECT_FALSE(locked.source);
        ASSERT_TRUE(locked.failure);
        EXPECT_EQ(locked.failure->rfind("Couldn't read the Codex rollout ", 0), 0u);
    }
}

// Rollouts as Codex writes them for a fork made after a compaction, older forks whose copied
// turns come without the parent's header (slowly or all within a second, with the parent's totals
// or none of them, the parent there or not), a session that compacts remotely (the compaction's call
// recorded only as the token usage record its compacted record names, and a token count written
// without a time), a sub-agent spawned with nothing copied whose calls all come within a second of
// its header, a fork after a compaction written all on its header's millisecond, a fork whose own
// turn starts at the fork, one with its parent's header copied whose own call comes within the
// second of the copy, a session that compacts locally (the compaction's call in the next
// count's running total as well as in its record), an older fork whose copy holds the parent's
// remote compaction, a spawned sub-agent that copied its parent's turns without the header, and a
// fork after a compaction whose inherited total comes after its own turn began: each counts its own calls alone (all but the ones only the scan can tell
// from the parent's totals), read whole, skimmed as a scan reads it (the
// two storing the same builder), and read on from half-way.
TEST(CodexBuilder, ForksAndCompactionsCountOnlyTheirOwnCalls) {
    struct Case {
        std::string id;
        TokenUsage tokens;  // input, output, cache read, cache write, reasoning
        int64_t requests;
    };
    const std::vector<Case> cases = {
        {"0197c2a0-2222-7000-8000-00000000bb02", {4000, 900, 12000, 0, 200}, 1},
        // An older fork without its parent's header counts every count no usage record of the
        // parent's backs: those whose totals the parent holds are taken out at the scan.
        {"0197c2a0-3333-7000-8000-00000000cc03", {10000 + 10000 + 2000, 1500 + 1000 + 400, 30000 + 40000 + 6000, 0, 300 + 300 + 50}, 3},
        {"0197c2a0-3636-7000-8000-00000000cc36", {10000 + 10000 + 2500, 1500 + 1000 + 450, 30000 + 40000 + 6000, 0, 300 + 300 + 50}, 3},
        {"0197c2a0-3737-7000-8000-00000000cc37", {10000 + 10000 + 3000, 1500 + 1000 + 500, 30000 + 40000 + 6000, 0, 300 + 300 + 60}, 3},
        {"0197c2a0-3434-7000-8000-00000000cc34", {11000 + 10000 + 2000, 1500 + 1000 + 400, 30000 + 40000 + 6000, 0, 300 + 300 + 50}, 3},
        {"0197c2a0-3535-7000-8000-00000000cc35", {10000 + 10000 + 2000, 1500 + 1000 + 400, 30000 + 40000 + 6000, 0, 300 + 300 + 50}, 3},
        {"0197c2a0-4444-7000-8000-00000000dd04", {4000 + 30000 + 2000, 300 + 1500 + 400, 1000 + 5000, 0, 50 + 80}, 3},
        {"0197c2a0-5555-7000-8000-00000000ee05", {2000 + 500, 200 + 150, 1000 + 3000, 0, 40 + 30}, 2},
        {"0197c2a0-6666-7000-8000-00000000ff06", {4000, 900, 12000, 0, 200}, 1},
        {"0197c2a0-7777-7000-8000-000000000707", {1500 + 600 + 900, 120 + 130 + 100, 1000 + 2000 + 2000, 0, 20 + 20 + 10}, 3},
        {"0197c2a0-8888-7000-8000-000000000808", {4000 + 8000 + 2000, 300 + 1200 + 400, 1000 + 5000, 0, 50 + 80}, 3},
        {"0197c2a0-9999-7000-8000-000000000909", {2000, 200, 1000, 0, 20}, 1},
        // A spawned sub-agent whose file opens on its parent's copied turns without the parent's
        // header: every count is weighed, those whose totals the parent holds taken out at the scan.
        {"0197c2a0-cccc-7000-8000-000000000c0c", {10000 + 10000 + 1000, 1500 + 1000 + 150, 30000 + 40000 + 2000, 0, 300 + 300 + 30}, 3},
        // A fork after a compaction whose first count (the parent's total, without the last call's
        // usage) comes after its own turn began, half a minute on.
        {"0197c2a0-dddd-7000-8000-000000000d0d", {4000, 900, 12000, 0, 200}, 1},
    };
    const std::string folder = std::string(TOVARIN_FIXTURES) + "/codex/shapes";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::string path;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().string().find(c.id) != std::string::npos) path = entry.path().string();
        ASSERT_FALSE(path.empty());
        const std::string bytes = ludrel::testing::readText(path);

        // Whole lines, parsed in full.
        CodexBuilder whole(path, false);
        size_t from = 0;
        std::vector<std::string> lines;
        for (size_t nl; (nl = bytes.find('\n', from)) != std::string::npos; from = nl + 1) lines.push_back(bytes.substr(from, nl - from));
        for (const std::string& line : lines) whole.ingest(line);
        const SessionSummary full = sum(whole);
        EXPECT_EQ(full.tokens, c.tokens);
        EXPECT_EQ(full.requests, c.requests);
        const CodexBuilder skimmed = skimmedFeed(lines, path);
        EXPECT_EQ(Plist::toBinary(encodeRecord(skimmed)), Plist::toBinary(encodeRecord(whole)));

        // As a scan reads it (skimmed lines), in one go and in two reads cut inside a line.
        FileScanner::ParseOutcome once = parseRollout(path, "fp", nullptr, false);
        ASSERT_TRUE(once.source && once.source->summaries.size() == 1);
        EXPECT_EQ(once.source->summaries.front().tokens, c.tokens);
        EXPECT_EQ(once.source->summaries.front().usage, full.usage);

        ludrel::testing::TempDir dir;
        const std::string grown = dir.path() + "/" + std::filesystem::path(path).filename().string();
        const size_t cut = bytes.size() / 2 + 3;
        std::ofstream(grown, std::ios::binary) << bytes.substr(0, cut);
        FileScanner::ParseOutcome first = parseRollout(grown, "fp1", nullptr, false);
        ASSERT_TRUE(first.source);
        std::ofstream(grown, std::ios::binary | std::ios::app) << bytes.substr(cut);
        FileScanner::ParseOutcome second = parseRollout(grown, "fp2", &*first.source, false);
        ASSERT_TRUE(second.source && second.source->summaries.size() == 1);
        EXPECT_EQ(second.source->summaries.front().tokens, c.tokens);
        EXPECT_EQ(second.source->summaries.front().requests, c.requests);
    }
}

// A compaction's call counts once: a local one is in the next token count's running total (which
// its record's thread total equals), a remote one is not; the compacted record may come before or
// after its usage record, and until a count tells, the call counts from its record.
TEST(CodexBuilder, ACompactionCountsOnce) {
    const std::string record = e("10:05:00", "token_usage_record",
                                 R"({"thread_id":"t","response_id":"rc","usage":{"input_tokens":8000,"output_tokens":1200},)"
                                 R"("thread_token_usage":{"input_tokens":13000,"output_tokens":1500}})");
    const std::string compacted = e("10:05:01", "compacted", R"({"message":"so far","replacement_history":[],"compaction_response_id":"rc"})");
    auto count = [](std::string_view ts, int total, int totalOut, int last, int lastOut) {
        return event(ts, R"("type":"token_count","info":{"total_token_usage":{"input_tokens":)" + std::to_string(total) +
                             R"(,"output_tokens":)" + std::to_string(totalOut) + R"(},"last_token_usage":{"input_tokens":)" +
                             std::to_string(last) + R"(,"output_tokens":)" + std::to_string(lastOut) + "}}");
    };
    const std::vector<std::string> head = {meta(), prompt("10:00:01", "go"), count("10:00:09", 5000, 300, 5000, 300)};
    struct Case {
        const char* name;
        std::vector<std::string> tail;
        int64_t input, requests;
    };
    const std::vector<Case> cases = {
        {"local", {record, compacted, count("10:05:02", 13000, 1500, 8000, 1200)}, 13000, 2},
        {"local, named first", {compacted, record, count("10:05:02", 13000, 1500, 8000, 1200)}, 13000, 2},
        {"remote", {record, compacted, count("10:06:00", 7000, 400, 2000, 100)}, 5000 + 8000 + 2000, 3},
        {"no count yet", {record, compacted}, 5000 + 8000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines = head;
        lines.insert(lines.end(), c.tail.begin(), c.tail.end());
        CodexBuilder whole = feed(lines);
        CodexBuilder skimmed = skimmedFeed(lines);
        // Stored and read back before its last line.
        CodexBuilder resumed = decodeRecord<CodexBuilder>(encodeRecord(feed(std::vector<std::string>(lines.begin(), lines.end() - 1))));
        resumed.ingest(lines.back());
        for (const CodexBuilder* b : {&whole, &skimmed, &resumed}) {
            const SessionSummary s = sum(*b);
            EXPECT_EQ(s.tokens.input, c.input);
            EXPECT_EQ(s.requests, c.requests);
            EXPECT_EQ(Plist::toBinary(encodeRecord(*b)), Plist::toBinary(encodeRecord(whole)));
        }
    }
}

// Only the newest few usage records wait for a compaction to name them; the ones kept are the same
// whether the builder was stored and read back between them (at a moment its ring of records has
// wrapped) or fed in one go.
TEST(CodexBuilder, KeptUsageRecordsAreTheNewestAcrossAResume) {
    auto record = [](int n) {
        const std::string k = std::to_string(n);
        return e("10:00:1" + k, "token_usage_record",
                 R"({"response_id":"r)" + k + R"(","model":"m)" + k + R"(","usage":{"input_tokens":)" + k + R"(00,"output_tokens":)" + k +
                     R"(}})");
    };
    auto compacted = [](int n) {
        return e("10:00:20", "compacted", R"({"message":"so far","replacement_history":[],"compaction_response_id":"r)" + std::to_string(n) + R"("})");
    };
    std::vector<std::string> head = {meta(), prompt("10:00:01", "go")};
    for (int n = 1; n <= 6; ++n) head.push_back(record(n));
    // Kept after r7: r4 to r7, so that r2's compaction waits for a record that never comes.
    const std::vector<std::string> tail = {record(7), compacted(2), compacted(4), compacted(7)};

    CodexBuilder straight = feed(head);
    for (const auto& l : tail) straight.ingest(l);

    CodexBuilder resumed = decodeRecord<CodexBuilder>(encodeRecord(feed(head)));
    EXPECT_EQ(Plist::toBinary(encodeRecord(resumed)), Plist::toBinary(encodeRecord(feed(head))));
    for (const auto& l : tail) resumed.ingest(l);

    for (const CodexBuilder* b : {&straight, &resumed}) {
        const SessionSummary s = sum(*b);
        EXPECT_EQ(s.tokens.input, 400 + 700);
        EXPECT_EQ(s.tokens.output, 4 + 7);
        EXPECT_EQ(s.requests, 2);
    }
    EXPECT_EQ(Plist::toBinary(encodeRecord(resumed)), Plist::toBinary(encodeRecord(straight)));
    const auto& kept = straight.state().usageRecords;
    std::vector<std::string> ids;
    for (const auto& r : kept) ids.push_back(r.responseID);
    EXPECT_EQ(ids, (std::vector<std::string>{"r5", "r6"}));

    // As a scan hands the lines over (kept unread until a compaction names one, or the builder is
    // stored), a record that names no usage keeps its place among the four: r1 drops out for it.
    const std::vector<std::string> lines = {meta(), prompt("10:00:01", "go"), record(1), record(2), record(3),
                                            e("10:00:18", "token_usage_record", R"({"response_id":"r9","usage":null})"), record(4),
                                            compacted(1), compacted(2)};
    CodexBuilder whole = feed(lines);
    CodexBuilder skimmed(kPath, false), skimmedResumed(kPath, false);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string padded = lines[i] + std::string(JSONText::kPadding, '\0');
        skimmed.ingestPadded(std::string_view(padded.data(), lines[i].size()));
        if (i == 6) skimmedResumed = decodeRecord<CodexBuilder>(encodeRecord(skimmed));
        else if (i > 6) skimmedResumed.ingestPadded(std::string_view(padded.data(), lines[i].size()));
    }
    for (const CodexBuilder* b : {&whole, &skimmed, &skimmedResumed}) {
        const SessionSummary s = sum(*b);
        EXPECT_EQ(s.tokens.input, 200);
        EXPECT_EQ(s.requests, 1);
        EXPECT_EQ(Plist::toBinary(encodeRecord(*b)), Plist::toBinary(encodeRecord(whole)));
    }
}

}  // namespace codex_builder_tests

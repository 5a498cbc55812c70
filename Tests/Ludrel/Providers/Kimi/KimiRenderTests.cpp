// Kimi transcripts and written files over a few lines of Kimi's event and message logs: the
// events of both record forms, their rendering, the parsers that follow a live log from a cursor,
// and the files a session wrote.
#include <gtest/gtest.h>

#include <fstream>

#include "Ludrel/Providers/Kimi/KimiEvents.h"
#include "Ludrel/Providers/Kimi/KimiRender.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Util/Text.h"

namespace kimi_render_tests {

using namespace ludrel;
using ludrel::testing::TempDir;
using K = TranscriptItem::Kind;

namespace {

// The payload goes in as raw JSON text, so a caller must pass a valid object. Each record ends
// with a line feed, which lets calls be joined with + into a log.
std::string legacy(const std::string& type, const std::string& payload, int t = 100) {
    return R"({"timestamp":)" + std::to_string(t) + R"(,"message":{"type":")" + type + R"(","payload":)" + payload + "}}\n";
}
std::string loop(const std::string& event, int t = 100) {
    return R"({"timestamp":)" + std::to_string(t) + R"(,"type":"context.append_loop_event","event":)" + event + "}\n";
}

// Cuts a transcript down to kind and text, so that a failed comparison shows order and wording
// without ids, times or tokens.
std::vector<std::pair<K, std::string>> kinds(const Transcript& t) {
    std::vector<std::pair<K, std::string>> out;
    for (const auto& i : t.items) out.emplace_back(i.kind, i.text);
    return out;
}

KimiEvent ev(KimiEvent::Kind kind, std::string text = {}, std::optional<double> at = std::nullopt) {
    KimiEvent e;
    e.kind = kind;
    e.text = std::move(text);
    e.at = at;
    return e;
}
// Sets only the input count, which is enough to tell which item a step's usage landed on.
KimiEvent usage(int64_t input) {
    KimiEvent e = ev(KimiEvent::Kind::usage);
    e.tokens.input = input;
    return e;
}

// Both record forms, a call whose arguments come in pieces with a Kimi Code call between them,
// notices, a prompt with images, and a last line without a line feed.
const std::string kLog =
    R"({"type":"metadata","protocol_version":"1.1"})" "\n" +
    legacy("TurnBegin", R"({"user_input":[{"type":"text","text":"Look"},{"type":"image_url","image_url":{"url":"data:image/jpeg;base64,AA"}},{"type":"image_url","image_url":{"url":"https://x/y.png"}}]})", 100) +
    legacy("StepBegin", "{}", 101) +
    legacy("ContentPart", R"({"type":"think","think":"hmm "})", 102) +
    legacy("ContentPart", R"({"type":"text","text":"Writing "})", 103) +
    legacy("ContentPart", R"({"type":"think","text":"ignored"})", 103) +
    legacy("ToolCall", R"({"id":"c1","function":{"name":"WriteFile","arguments":"{\"path\":"}})", 104) +
    loop(R"({"type":"tool.call","name":"ReadFile","toolCallId":"r1","args":{"path":"~/in.txt"}})", 104) +
    legacy("ToolCallPart", R"({"arguments_part":"\"out.txt\","})", 105) +
    legacy("ToolCallPart", R"({"arguments_part":"\"content\":\"hi\"}"})", 105) +
    legacy("ToolResult", R"({"tool_call_id":"c1","return_value":{"is_error":false,"output":[{"type":"text","text":"a"},{"type":"image_url"},"b",3]}})", 106) +
    legacy("StatusUpdate", R"({"token_usage":{"input_other":10,"output":5}})", 107) +
    legacy("StepRetry", "{}", 108) +
    legacy("CompactionBegin", "{}", 109) +
    legacy("StepInterrupted", "{}", 110) +
    R"({"type":"config.update","modelAlias":"","model":"k2-turbo"})" "\n" +
    R"({"timestamp":111,"type":"turn.prompt","input":"next"})" "\n" +
    loop(R"({"type":"content.part","part":{"type":"think","text":"t2"}})", 112) +
    loop(R"({"type":"step.end","model":"k2-final","usage":{"inputOther":1,"output":2}})", 113) +
    loop(R"({"type":"tool.result","toolCallId":"r1","result":{"isError":true,"message":"denied"}})", 114) +
    legacy("ToolCall", R"({"id":"c9","function":{"name":"Shell","arguments":"{\"command\":\"ls"}})", 115);

}  // namespace

TEST(KimiRender, WholeLog) {
    TempDir dir;
    // Dropping the final line feed leaves the last ToolCall record unterminated. It must still be
    // read, and it becomes item 12.
    const std::string log = dir.file("wire.jsonl", kLog.substr(0, kLog.size() - 1));
    const std::vector<KimiEvent> events = KimiEvents::read(log);
    const Transcript t = KimiRender::transcript(events, std::string("k2"));
    // Texts come out trimmed, "hmm " as "hmm". The think part that carries its words under "text"
    // yields nothing. In the result's output list the image becomes "[image]", the bare string "b"
    // is kept, the number 3 is dropped, and the rest is joined by line feeds.
    const std::vector<std::pair<K, std::string>> want = {
        {K::user, "Look"}, {K::thinking, "hmm"}, {K::assistant, "Writing"}, {K::toolCall, ""}, {K::toolCall, ""},
        {K::toolResult, "a\n[image]\nb"}, {K::system, "Retrying step (error)"}, {K::system, "Context compacted"},
        {K::system, "Interrupted"}, {K::user, "next"}, {K::thinking, "t2"}, {K::toolResult, "denied"}, {K::toolCall, ""}};
    // Stops the test on a mismatch, because the checks below index items by position up to 12.
    ASSERT_EQ(kinds(t), want);
    const auto& i = t.items;
    ASSERT_EQ(i[0].images.size(), 2u);
    EXPECT_EQ(i[0].images[0].id, "0-img1");
    EXPECT_EQ(i[0].images[0].mediaType, "image/jpeg");
    EXPECT_EQ(i[0].images[0].base64, "AA");
    // This image is a web link without inline data, so what is checked is its note.
    EXPECT_EQ(i[0].images[1].note, "image");
    EXPECT_EQ(i[1].tokens, (TokenUsage{10, 5, 0, 0, 0}));  // the step's usage on its first item
    EXPECT_EQ(i[1].timestamp, 102);
    EXPECT_EQ(i[3].toolName, "ReadFile");  // the Kimi Code call lands before the open one
    EXPECT_EQ(i[4].toolName, "WriteFile");
    // The three pieces join to {"path":"out.txt","content":"hi"}, which parses and is printed
    // again with two-space indents and its keys sorted, so content comes before path.
    EXPECT_EQ(i[4].toolInput, "{\n  \"content\": \"hi\",\n  \"path\": \"out.txt\"\n}");
    // The time is that of the ToolCall record that opened the call, not the 105 of the pieces that
    // completed it.
    EXPECT_EQ(i[4].timestamp, 104);
    EXPECT_EQ(i[10].model, "k2-final");  // the step's end names its model before its usage emits the thinking
    EXPECT_EQ(i[10].tokens, (TokenUsage{1, 2, 0, 0, 0}));
    EXPECT_TRUE(i[11].isError);
    // The model named by step.end at 113 stays in force for the call at 115, which names none
    // itself.
    EXPECT_EQ(i[12].model, "k2-final");
    EXPECT_EQ(i[12].toolInput, "{\"command\":\"ls");  // unfinished arguments stay text
    // Ids are positions in the transcript, counted from 0 without gaps.
    for (size_t n = 0; n < i.size(); ++n) EXPECT_EQ(i[n].id, static_cast<int64_t>(n));
    // The line parser, which renders as it reads, gives the very same transcript.
    EXPECT_EQ(KimiRender::wireTranscript(log, std::string("k2"), std::nullopt).transcript, t);
}

TEST(KimiRender, StepRendering) {
    using E = KimiEvent::Kind;
    // The cases in turn: thinking pieces merge; thinking is placed before the step's text, whose
    // parts join around it to "ac"; thinkings "a" and "c", split by a text, stay two items; usage
    // with nothing pending makes a "no output" item; blank text and a system-reminder prompt leave
    // no items; no events give an empty transcript.
    struct Case {
        std::vector<KimiEvent> events;
        std::vector<std::pair<K, std::string>> want;
        // A nullopt entry demands that the item has no tokens, while an item past the end of the
        // list goes unchecked. For {7, nullopt} the first item must hold 7 and the second none.
        std::vector<std::optional<int64_t>> tokens;  // input tokens per item
    } cases[] = {
        {{ev(E::think, "a", 1), ev(E::think, "b"), ev(E::text, "c"), usage(7)},
         {{K::thinking, "ab"}, {K::assistant, "c"}}, {7, std::nullopt}},
        {{ev(E::text, "a"), ev(E::think, "b"), ev(E::text, "c")}, {{K::thinking, "b"}, {K::assistant, "ac"}}, {}},
        {{ev(E::think, "a", 1), ev(E::text, "b", 2), ev(E::think, "c", 3), usage(1)},
         {{K::thinking, "a"}, {K::thinking, "c"}, {K::assistant, "b"}}, {1, std::nullopt, std::nullopt}},
        {{usage(3), usage(4)}, {{K::system, "Model call (no output)"}, {K::system, "Model call (no output)"}}, {3, 4}},
        {{ev(E::text, "  "), ev(E::prompt, "<system-reminder>x</system-reminder>"), ev(E::text, "after"), usage(2)},
         {{K::assistant, "after"}}, {2}},
        {{}, {}, {}},
    };
    for (const Case& c : cases) {
        const Transcript t = KimiRender::transcript(c.events, std::nullopt);
        EXPECT_EQ(kinds(t), c.want);
        // The kinds check above does not stop the test, so the loop is also bounded by the items
        // that really came out.
        for (size_t n = 0; n < c.tokens.size() && n < t.items.size(); ++n) {
            if (c.tokens[n]) EXPECT_EQ(t.items[n].tokens->input, *c.tokens[n]);
            else EXPECT_FALSE(t.items[n].tokens);
        }
    }
    // Texts are capped, with the flag set.
    const Transcript capped = KimiRender::transcript({ev(E::text, std::string(30000, 'x')), ev(E::result, std::string(5000, 'y'))}, std::nullopt);
    // No usage event closes this step. The text still comes out as item 0, ahead of the result
    // that follows it.
    EXPECT_TRUE(capped.items[0].truncated);
    EXPECT_LT(capped.items[0].text.size(), 24100u);
    EXPECT_TRUE(capped.items[1].truncated);
    // Results have a lower cap than texts: 5000 characters would fit under the text limit, yet
    // they must be cut here.
    EXPECT_LT(capped.items[1].text.size(), 4100u);
}

TEST(KimiRender, FollowsALiveLogFromACursor) {
    TempDir dir;
    const std::string log = dir.file("wire.jsonl");
    const std::string ctxLog = dir.file("context.jsonl");
    // One assistant message fans out into several items. Its calls cover arguments that are JSON,
    // arguments that are not, and a call with no function at all.
    const std::string context =
        R"({"role":"system","content":"sys"})" "\n"
        R"({"role":"user","content":[{"type":"text","text":"hi"},{"type":"image_url","image_url":{"url":"data:,QQ"}}]})" "\n"
        R"({"role":"assistant","content":[{"type":"think","think":" a "},{"type":"text","text":"b"},{"type":"think","think":"c"},{"type":"think","think":"  "}],"tool_calls":[{"id":"t1","function":{"name":"Shell","arguments":"{\"command\":\"ls\"}"}},{"id":"t2","function":{"name":"X","arguments":"not json"}},{"id":"t3"}]})" "\n"
        R"({"role":"tool","tool_call_id":"t1","content":""})" "\n"
        R"({"role":"assistant","content":"  done\n"})" "\n";
    // For each cut (line boundaries and inside lines): a read of the prefix and then of the whole
    // through its cursor equals one read of the whole.
    for (const auto& [path, text, wire] : {std::tuple{log, kLog, true}, std::tuple{ctxLog, context, false}}) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the file is read. The writes in the loop below rely on the same thing.
        std::ofstream(path, std::ios::trunc) << text;
        // The init-captures are needed because C++17 does not let a lambda capture structured
        // bindings directly.
        auto read = [&, &path = path, wire = wire](const std::optional<TranscriptCursor>& c) {
            return wire ? KimiRender::wireTranscript(path, std::string("k2"), c) : KimiRender::contextTranscript(path, std::string("k2"), c);
        };
        const Transcript whole = read(std::nullopt).transcript;
        // On a line feed the step is 1, so the prefix is tried first with its last line complete
        // but unterminated, then with the line feed included. Elsewhere it jumps 37 bytes, which
        // mostly lands inside a record. Both halves are never empty.
        for (size_t cut = 1; cut < text.size(); cut += (text[cut] == '\n' ? 1 : 37)) {
            std::ofstream(path, std::ios::trunc) << text.substr(0, cut);
            const auto first = read(std::nullopt);
            // Appending leaves the bytes already read in place, as a growing log does, so the
            // first read's cursor still fits the file.
            std::ofstream(path, std::ios::app) << text.substr(cut);
            const auto second = read(first.cursor);
            // The whole transcript is compared, not just kinds, so an item lost, doubled or
            // renumbered at the join fails. The message names the format and offset to reproduce
            // it.
            ASSERT_EQ(second.transcript, whole) << (wire ? "wire" : "context") << " cut at " << cut;
        }
        if (!wire) {
            // The blank thinking part is dropped, but the tool message with empty content still
            // gives a result item.
            const std::vector<std::pair<K, std::string>> want = {{K::user, "hi"},       {K::thinking, "a"}, {K::assistant, "b"},
                                                                 {K::thinking, "c"},     {K::toolCall, ""},  {K::toolCall, ""},
                                                                 {K::toolCall, ""},      {K::toolResult, ""}, {K::assistant, "done"}};
            EXPECT_EQ(kinds(whole), want);
            // The URL "data:,QQ" names no media type, so PNG is assumed.
            EXPECT_EQ(whole.items[0].images.at(0).mediaType, "image/png");
            EXPECT_EQ(whole.items[0].images.at(0).id, "0-img1");
            // These messages name no model, so the one passed in by the caller is used.
            EXPECT_EQ(whole.items[2].model, "k2");
            EXPECT_EQ(whole.items[4].toolInput, "{\n  \"command\": \"ls\"\n}");
            EXPECT_EQ(whole.items[4].toolSummary, "$ ls");
            EXPECT_EQ(whole.items[5].toolInput, "not json");
            EXPECT_EQ(whole.items[6].toolName, "tool");
            EXPECT_EQ(whole.items[7].toolCallID, "t1");
        }
    }
}

TEST(KimiRender, WrittenFiles) {
    TempDir dir;
    // The id ties a call to the result that ok builds; args is raw JSON and need not be an object.
    auto call = [](const std::string& id, const std::string& name, const std::string& args) {
        return loop(R"({"type":"tool.call","name":")" + name + R"(","toolCallId":")" + id + R"(","args":)" + args + "}");
    };
    auto ok = [](const std::string& id, bool error = false) {
        return loop(R"({"type":"tool.result","toolCallId":")" + id + R"(","result":{"isError":)" + (error ? "true" : "false") + "}}");
    };
    const std::string log = dir.file(
        "wire.jsonl",
        call("r", "ReadFile", R"({"path":"a.txt"})") + call("w", "WriteFile", R"({"path":"a.txt","content":"new"})") + ok("w") +
            call("f", "WriteFile", R"({"path":"/abs/failed.txt","content":"x"})") + ok("f", true) +
            call("n", "WriteFile", R"({"path":"/abs/noresult.txt","content":"x"})") +
            call("p", "WriteFile", R"({"path":"","file_path":"~/app.log","mode":"append","content":"line"})") + ok("p") +
            call("t", "WriteFile", R"({"file_path":"/abs/t.txt","file_text":"T"})") + ok("t") +
            call("e", "StrReplaceFile", R"({"path":"/abs/e.txt","edit":[{"old":"a","old_string":"z","new":"b"},{"old_string":"c","new_string":"d"}]})") +
            ok("e") + call("e1", "StrReplaceFile", R"({"path":"/abs/one.txt","edit":{"old":"x","new":"y"}})") + ok("e1") +
            call("s", "StrReplaceFile", R"({"path":"/abs/self.txt","old_string":"q","new_string":"r"})") + ok("s") +
            call("x", "WriteFile", R"(["/abs/array.txt"])") + ok("x"));
    // "/w" is the directory that relative paths are resolved against, so a.txt is reported as
    // /w/a.txt.
    const ArtifactReport report = KimiRender::artifacts(KimiEvents::read(log), std::string("/w"));
    // The pointers refer into report.artifacts, so the report must outlive this map and stay
    // unchanged.
    std::map<std::string, const Artifact*> byPath;
    for (const auto& a : report.artifacts) byPath[a.path] = &a;
    const std::string home = PathDisplay::home();
    EXPECT_EQ(byPath.count("/abs/failed.txt"), 0u);
    EXPECT_EQ(byPath.count("/abs/noresult.txt"), 0u);  // written only once its result came back
    // The arguments are an array rather than an object, so no path is taken from them even though
    // the result succeeded.
    EXPECT_EQ(byPath.count("/abs/array.txt"), 0u);
    ASSERT_EQ(byPath.count("/w/a.txt"), 1u);
    EXPECT_FALSE(byPath.at("/w/a.txt")->created);  // it was read first
    ASSERT_EQ(byPath.count(home + "/app.log"), 1u);
    // The empty "path" gives way to "file_path", and ~ expands to the home directory. Append mode
    // counts as an edit, not a write.
    EXPECT_EQ(byPath.at(home + "/app.log")->edits, 1);
    EXPECT_EQ(byPath.at("/abs/t.txt")->writes, 1);
    ASSERT_EQ(byPath.count("/abs/e.txt"), 1u);
    ASSERT_EQ(byPath.at("/abs/e.txt")->hunks.size(), 2u);
    // With both spellings present, "old" wins over "old_string", so the hunk holds "a" and not
    // "z".
    EXPECT_EQ(byPath.at("/abs/e.txt")->hunks[0].old, "a");
    EXPECT_EQ(byPath.at("/abs/e.txt")->hunks[1].new_, "d");
    // Here "edit" is a single object instead of a list, and it gives one hunk.
    EXPECT_EQ(byPath.at("/abs/one.txt")->hunks.size(), 1u);
    // With no "edit" key, the call's own old_string and new_string form the hunk.
    EXPECT_EQ(byPath.at("/abs/self.txt")->hunks.at(0).old, "q");
}

}  // namespace kimi_render_tests

/*
 * Feeds hand-written messages through the renderer and compares what comes out: transcript items
 * in message and part order, and artifacts built from tool calls together with stored file
 * versions. The parts are written as JSON and go through CrushStore::parseParts, so the parser is
 * exercised along with the rendering. LineDiff is also tested alone, on plain strings. No database
 * or folder is involved.
 */
#include <gtest/gtest.h>

#include "Ludrel/Providers/Crush/CrushRender.h"
#include "Ludrel/Providers/Crush/LineDiff.h"

namespace crush_render_tests {

using namespace ludrel;
using CrushStore::FileContent;
using CrushStore::FullMessage;
using Kind = TranscriptItem::Kind;

namespace {

constexpr double T = 1748856600;

// A message from its parts column as Crush stores it.
FullMessage msg(std::string role, std::string_view parts, double at = T, bool summary = false) {
    FullMessage m;
    // Copied before the next line moves role away; messages of one role therefore share an id.
    m.id = role;
    m.role = std::move(role);
    m.model = "claude-sonnet-4";
    m.created = at;
    m.isSummary = summary;
    m.parts = CrushStore::parseParts(parts);
    return m;
}

std::vector<std::string> texts(const Transcript& t) {
    std::vector<std::string> out;
    for (const TranscriptItem& i : t.items) out.push_back(std::string(i.text));
    return out;
}

}  // namespace

TEST(CrushRender, TranscriptOfEveryPartType) {
    // Ten items come out: one for the user, seven for the first assistant message, one tool result
    // and one summary. The shell_command gives two of the seven, the call and its output.
    const std::vector<FullMessage> messages = {
        msg("user",
            R"([{"type":"text","data":{"text":" Fix the cart "}},{"type":"text","data":{"text":"ctx","hidden":1}},)"
            R"({"type":"binary","data":{"Path":"/tmp/a/shot.png","MIMEType":"image/png","Data":"AAAA"}},)"
            R"({"type":"binary","data":{"Path":"/tmp/a/notes.pdf"}},)"
            R"({"type":"binary","data":{"Path":"/tmp/a/nodata.png","MIMEType":"image/png"}},)"
            R"({"type":"image_url","data":{"url":"data:;base64,QUJD"}},)"
            R"({"type":"image_url","data":{"url":"https://x/y.png"}},{"type":"image_url","data":{"url":"data:image/gif"}}])"),
        msg("assistant",
            R"([{"type":"reasoning","data":{"thinking":"hmm"}},{"type":"text","data":{"text":"On it."}},)"
            R"({"type":"tool_call","data":{"id":"c1","name":"view","input":"{\"file_path\":\"src/cart.py\"}"}},)"
            R"({"type":"tool_call","data":{"id":"c2","input":"not json"}},)"
            R"({"type":"finish","data":{"reason":"error","time":1748856700}},)"
            R"({"type":"shell_command","data":{"command":"make\ntest","output":"ok","exit_code":"2"}}])"),
        msg("tool", R"([{"type":"tool_result","data":{"tool_call_id":"c1","content":"def total","is_error":true}}])"),
        msg("assistant", R"([{"type":"text","data":{"text":"a"}},{"type":"shell_command","data":{"command":"ls"}}])",
            T, true),
    };
    const Transcript t = CrushRender::transcript(messages);
    ASSERT_EQ(t.items.size(), 10u);
    const TranscriptItem& user = t.items[0];
    EXPECT_EQ(user.kind, Kind::user);
    // The text is trimmed, the hidden part is left out, and binaries without data become file
    // lines with the last component of their path.
    EXPECT_EQ(user.text, "Fix the cart\n[file: notes.pdf]\n[file: nodata.png]");
    ASSERT_EQ(user.images.size(), 2u);
    // The id is message index and part index: this picture is part 2 of message 0, with the hidden
    // part counted, and the next one is part 5. The https link and the data URL without a payload
    // give no image.
    EXPECT_EQ(user.images[0].id, "0-2");
    EXPECT_EQ(user.images[0].mediaType, "image/png");
    EXPECT_EQ(user.images[1].id, "0-5");
    EXPECT_EQ(user.images[1].mediaType, "image/png");  // nothing between "data:" and ";"
    EXPECT_EQ(user.images[1].base64, "QUJD");

    EXPECT_EQ(t.items[1].kind, Kind::thinking);
    EXPECT_EQ(t.items[2].kind, Kind::assistant);
    EXPECT_EQ(t.items[2].model, "claude-sonnet-4");
    EXPECT_EQ(t.items[3].toolName, "view");
    EXPECT_EQ(t.items[3].toolCallID, "c1");
    // A call without a name gets a fallback one, and input that isn't JSON is kept as it is.
    EXPECT_EQ(t.items[4].toolName, "tool");
    EXPECT_EQ(t.items[4].toolInput, "not json");
    EXPECT_EQ(t.items[5].kind, Kind::system);
    // Neither message nor details is given, so only the prefix remains. The time is the finish
    // part's own, not the message's T.
    EXPECT_EQ(t.items[5].text, "Error: ");
    EXPECT_EQ(t.items[5].timestamp, 1748856700.0);
    EXPECT_EQ(t.items[6].toolName, "shell");
    EXPECT_EQ(t.items[6].toolSummary, "$ make test");
    // The shell command's output: its exit code is the string "2", which counts like the number.
    EXPECT_TRUE(t.items[7].isError);
    EXPECT_EQ(t.items[8].kind, Kind::toolResult);
    EXPECT_TRUE(t.items[8].isError);
    EXPECT_EQ(t.items[9].kind, Kind::system);  // the summary hides its shell part
    EXPECT_EQ(t.items[9].text, "Conversation summarized \xe2\x80\x94 carried forward:\n\na");
}

TEST(CrushRender, FinishReasonsAndShellExitCodes) {
    struct Case {
        std::string_view part;
        std::vector<std::string> texts;
    };
    // An error shows its message, and its details only when there is no message. The ordinary
    // ends, end_turn and tool_use, give no item.
    const Case cases[] = {
        {R"({"type":"finish","data":{"reason":"canceled"}})", {"Canceled"}},
        {R"({"type":"finish","data":{"reason":"error","message":"rate limited","details":"x"}})", {"Error: rate limited"}},
        {R"({"type":"finish","data":{"reason":"error","details":"bad key"}})", {"Error: bad key"}},
        {R"({"type":"finish","data":{"reason":"content_filter"}})", {"Refused by the provider"}},
        {R"({"type":"finish","data":{"reason":"end_turn"}})", {}},
        {R"({"type":"finish","data":{"reason":"tool_use"}})", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texts(CrushRender::transcript({msg("assistant", "[" + std::string(c.part) + "]")})), c.texts) << c.part;

    // A missing exit code is no failure, and "0" as a string counts as 0.
    for (auto [exit, error] : std::initializer_list<std::pair<std::string_view, bool>>{
             {R"(,"exit_code":0)", false}, {"", false}, {R"(,"exit_code":2)", true}, {R"(,"exit_code":"0")", false}}) {
        const std::string part = R"([{"type":"shell_command","data":{"command":"ls","output":"x")" + std::string(exit) + "}}]";
        const Transcript t = CrushRender::transcript({msg("user", part)});
        ASSERT_EQ(t.items.size(), 2u) << exit;  // no prompt: the user typed nothing
        EXPECT_EQ(t.items[1].isError, error) << exit;
    }
}

TEST(CrushRender, ArtifactsFromToolCallsThenStoredVersions) {
    // a.txt, m.txt and c.txt come from calls alone, m.txt even with no edits listed. The edit of
    // b.txt failed, as the tool message says, so its q and r must not show up as a hunk. A view
    // changes nothing and gives no artifact.
    const std::vector<FullMessage> messages = {
        msg("assistant",
            R"([{"type":"tool_call","data":{"id":"w","name":"write","input":"{\"file_path\":\"new.txt\",\"content\":\"one\\ntwo\"}"}},)"
            R"({"type":"tool_call","data":{"id":"e","name":"edit","input":"{\"path\":\"a.txt\",\"old_string\":\"x\",\"new_string\":\"y\"}"}},)"
            R"({"type":"tool_call","data":{"id":"bad","name":"edit","input":"{\"file_path\":\"b.txt\",\"old_string\":\"q\",\"new_string\":\"r\"}"}},)"
            R"({"type":"tool_call","data":{"id":"m","name":"multiedit","input":"{\"file_path\":\"m.txt\"}"}},)"
            R"({"type":"tool_call","data":{"id":"c","name":"edit","input":"{\"file_path\":\"c.txt\",\"old_string\":\"\",\"new_string\":\"made\"}"}},)"
            R"({"type":"tool_call","data":{"id":"v","name":"view","input":"{\"file_path\":\"read.txt\"}"}}])"),
        msg("tool", R"([{"type":"tool_result","data":{"tool_call_id":"bad","is_error":true}}])"),
    };
    // The stored versions add lone.txt and empty.txt, which no call mentions. Relative paths are
    // joined to /w, while lone.txt is absolute already and stays as it is.
    const std::vector<FileContent> files = {
        {"b.txt", 0, "one\ntwo\nthree", T}, {"b.txt", 1, "one\nTWO\nthree", T + 5},
        {"new.txt", 0, "", T},              {"/w/lone.txt", 0, "kept", T},
        {"empty.txt", 0, "", T + 9},
    };
    const ArtifactReport r = CrushRender::artifacts(messages, files, "/w");
    // Holds pointers into r.artifacts, so r has to outlive it. Looking up an absent path with []
    // would add a null pointer, which is why b.txt is asserted before use.
    std::map<std::string, const Artifact*> byPath;
    for (const Artifact& a : r.artifacts) byPath[std::string(a.path)] = &a;
    for (const char* p : {"/w/new.txt", "/w/a.txt", "/w/b.txt", "/w/m.txt", "/w/c.txt", "/w/lone.txt", "/w/empty.txt"})
        EXPECT_TRUE(byPath.count(p)) << p;
    EXPECT_FALSE(byPath.count("/w/read.txt"));
    ASSERT_TRUE(byPath.count("/w/b.txt"));
    // The failed edit left the stored versions to speak: one hunk of the changed middle line.
    ASSERT_EQ(byPath["/w/b.txt"]->hunks.size(), 1u);
    EXPECT_EQ(byPath["/w/b.txt"]->hunks[0].old, "two");
    EXPECT_EQ(byPath["/w/b.txt"]->hunks[0].new_, "TWO");
}

TEST(LineDiff, Hunks) {
    using H = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        std::string before, after;
        H hunks;
    };
    // Lines are split at the newline alone, so with CRLF the carriage return stays in the hunk.
    // Neighbouring changed lines form one hunk, and a kept line ends it: 3 separates 2 to x from 4
    // to y. Of p, q against q, p only one line can be kept; it is p, so q is added before it and
    // removed after it.
    const Case cases[] = {
        {"a\nb\nc", "a\nB\nc", {{"b", "B"}}},
        {"a\nb\nc", "a\nb\nc", {}},
        {"a\r\nb\r\nc\r\n", "a\r\nX\r\nc\r\n", {{"b\r", "X\r"}}},
        {"a\nb", "a\nb\nc\nd", {{"", "c\nd"}}},
        {"a\nb\nc\nd", "a\nd", {{"b\nc", ""}}},
        {"1\n2\n3\n4\n5", "1\nx\n3\ny\n5", {{"2", "x"}, {"4", "y"}}},
        {"p\nq", "q\np", {{"", "q"}, {"q", ""}}},
        {"", "a", {{"", "a"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(LineDiff::hunks(c.before, c.after), c.hunks) << c.before << " -> " << c.after;

    // Middle parts of 600 and 500 lines are past the table's cap: one hunk holds both.
    std::string before = "top\n", after = "top\n";
    // The shared top and end lines stay out of the hunk, which leaves 600 by 500 lines, or 300,000
    // pairs, to compare.
    for (int i = 0; i < 600; ++i) before += "old " + std::to_string(i) + "\n";
    for (int i = 0; i < 500; ++i) after += "new " + std::to_string(i) + "\n";
    before += "end";
    after += "end";
    const H big = LineDiff::hunks(before, after);
    ASSERT_EQ(big.size(), 1u);
    // The lines are joined without a final newline, so 600 of them hold 599 and 500 hold 499.
    EXPECT_EQ(std::count(big[0].first.begin(), big[0].first.end(), '\n'), 599);
    EXPECT_EQ(std::count(big[0].second.begin(), big[0].second.end(), '\n'), 499);
}

}  // namespace crush_render_tests

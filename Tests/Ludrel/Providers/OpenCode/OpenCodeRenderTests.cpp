/*
 * Feeds OpenCodeRender small JSON fixtures and pins the exact results: transcript items, token
 * counts, records normalized by normalizeV2, lightweight rows and an artifact report. Fixtures
 * start as JSON text, which obj() parses and entry() assembles into a message's info and its
 * ordered parts. describe() flattens a transcript item into one string, so that a whole transcript
 * is compared as a list, order included. The tests share no state, and nothing here touches the
 * disk.
 */
#include <gtest/gtest.h>

#include "Ludrel/Providers/OpenCode/OpenCodeRender.h"

namespace open_code_render_tests {

using namespace ludrel;
using Kind = TranscriptItem::Kind;

namespace {

// Throws on malformed JSON so that a typo in a fixture fails the test with the offending text,
// instead of dereferencing an empty optional.
JSONObject obj(std::string_view text) {
    auto o = JSONText::parseObject(text);
    if (!o) throw std::runtime_error(std::string("bad fixture JSON: ") + std::string(text));
    return *o;
}

// The order of the parts is kept because results depend on it: items come out in part order, and
// identifiers are made from positions.
OpenCodeRender::Entry entry(std::string_view info, std::vector<std::string_view> parts) {
    OpenCodeRender::Entry e;
    e.info = obj(info);
    for (std::string_view p : parts) e.parts.push_back(obj(p));
    return e;
}

// Optional fields add a suffix just when they are set, so a line without "|model=" or "|in=" also
// asserts that the field is absent. An empty tool summary reads the same as none. The image branch
// dereferences base64 unchecked, so a fixture's image must carry inline data.
std::string describe(const TranscriptItem& i) {
    std::string s(TranscriptItem::kindText(i.kind));
    s += "|" + i.text;
    if (i.model) s += "|model=" + *i.model;
    if (i.toolName) s += "|tool=" + *i.toolName;
    if (i.toolSummary && !i.toolSummary->empty()) s += "|summary=" + *i.toolSummary;
    if (i.isError) s += "|error";
    if (i.tokens) s += "|in=" + std::to_string(i.tokens->input) + ",out=" + std::to_string(i.tokens->output);
    for (const TranscriptImage& img : i.images) s += "|image " + img.id + " " + img.mediaType + " " + *img.base64;
    return s;
}

}  // namespace

TEST(OpenCodeRender, TranscriptOfEveryItemKind) {
    // Each message covers one group of rules: m1 user parts, m2 an aborted assistant turn with
    // tools, m3 a failed call without output, m4 a compaction summary, m5 a system note, m6 a
    // message without a role, which yields nothing.
    const std::vector<OpenCodeRender::Entry> entries = {
        entry(R"({"id":"m1","role":"user","time":{"created":1700000000000}})",
              {R"({"type":"compaction","auto":true})", R"({"type":"subtask"})",
               R"({"type":"text","text":"  \"Fix the cart please\" \n"})", R"({"type":"text","text":"hidden","synthetic":true})",
               R"({"type":"file","mime":"image/png","url":"data:image/png;base64,AAAA"})",
               R"({"type":"file","mime":"text/plain","filename":"notes.md"})"}),
        entry(R"({"id":"m2","role":"assistant","modelID":"gpt-5","time":{"created":1700000001000},)"
              R"("tokens":{"input":7,"output":2,"cache":{"read":1}},"error":{"name":"MessageAbortedError"}})",
              {R"({"type":"reasoning","text":" thinking "})", R"({"type":"text","text":"Answer"})",
               R"({"type":"tool","tool":"apply_patch","callID":"c1","state":{"status":"completed",)"
               R"("input":{"patchText":"*** Begin Patch\n*** Add File: a.txt\n+x\n*** End Patch"},"output":"ok"}})",
               R"({"type":"tool","tool":"bash","state":{"status":"error"}})",
               R"({"type":"tool","state":{"status":"running"}})",
               R"({"type":"tool","tool":"task","state":{"status":"completed","output":"task_id: 1\n<task_result>\n done \n</task_result>",)"
               R"("metadata":{"sessionId":"ses_child"}}})",
               R"({"type":"retry","attempt":2,"error":{"data":{"message":"rate limited"}}})"}),
        entry(R"({"id":"m3","role":"assistant","modelID":"gpt-5","error":{"type":"APIError","data":{"message":"boom"}}})",
              {R"({"type":"step-finish","tokens":{"input":10,"output":5}})"}),
        entry(R"({"id":"m4","role":"assistant","summary":true,"tokens":{"input":0}})",
              {R"({"type":"text","text":"Earlier work"})", R"({"type":"tool","tool":"x"})"}),
        entry(R"({"id":"m5","role":"system"})", {R"({"type":"text","text":"  System note "})"}),
        entry(R"({"id":"m6"})", {R"({"type":"text","text":"no role"})"}),
    };
    std::vector<std::string> got;
    for (const TranscriptItem& i : OpenCodeRender::transcript(entries).items) got.push_back(describe(i));
    // From m1, the synthetic text vanishes, and the prompt loses its outer blanks and quotes. The
    // image id "2-4" ends in the image part's index in the message. In m2 the token counts appear
    // on the first item alone, so adding up items counts them once. The running tool has a call
    // but no result, and the errored one without a message gets "Tool failed". In m3 the step's 10
    // and 5 tokens need an item to hang on, hence "Model call (no output)" ahead of the error.
    const std::vector<std::string> want = {
        "system|Context auto-compacted",
        "system|Subtask @agent: ",
        "user|Fix the cart please\n[file: notes.md]|image 2-4 image/png AAAA",
        "thinking|thinking|model=gpt-5|in=7,out=2",
        "assistant|Answer|model=gpt-5",
        "toolCall||model=gpt-5|tool=apply_patch|summary=Patch a.txt",
        "toolResult|ok",
        "toolCall||model=gpt-5|tool=bash|summary=bash",
        "toolResult|Tool failed|error",
        "toolCall||model=gpt-5|tool=tool|summary=tool",
        "toolCall||model=gpt-5|tool=task|summary=Subagent",
        "toolResult|Subagent session: ses_child\n\ndone",
        "system|Retry #2: rate limited",
        "system|Interrupted|model=gpt-5",
        "system|Model call (no output)|model=gpt-5|in=10,out=5",
        "system|APIError: boom|model=gpt-5",
        "system|Conversation compacted \xe2\x80\x94 summary carried forward:\n\nEarlier work|in=0,out=0",
        "system|System note",
    };
    EXPECT_EQ(got, want);
    // The size is in bytes: the text has 51 characters, but the dash takes three bytes in UTF-8.
    EXPECT_EQ(std::string("Conversation compacted \xe2\x80\x94 summary carried forward:\n\n").size(), 53u);
}

TEST(OpenCodeRender, UnwrapTaskAndStepTokens) {
    // A closing tag ahead of the opening one encloses nothing, so the text comes back unchanged.
    EXPECT_EQ(OpenCodeRender::unwrapTask("</task_result> x <task_result>", std::nullopt), "</task_result> x <task_result>");
    // The "task_id" line is dropped only if something follows it; alone, it is kept so that the
    // result isn't left empty.
    EXPECT_EQ(OpenCodeRender::unwrapTask("task_id: 9", std::nullopt), "task_id: 9");
    EXPECT_EQ(OpenCodeRender::unwrapTask("task_id: 9\n answer ", std::nullopt), "answer");
    const JSONObject info = obj(R"({"tokens":{"input":99}})");
    const std::vector<JSONObject> one = {obj(R"({"type":"step-finish","tokens":{"input":10}})")};
    const std::vector<JSONObject> two = {one[0], obj(R"({"type":"step-finish","tokens":{"input":20}})")};
    // With a single step the message's own count wins, 99 over 10. With two steps their sum
    // replaces it, 10 + 20 = 30. A message count of zero gives way to the single step's 10.
    EXPECT_EQ(OpenCodeRender::tokens(info, one)->input, 99);
    EXPECT_EQ(OpenCodeRender::tokens(info, two)->input, 30);
    EXPECT_EQ(OpenCodeRender::tokens(obj(R"({"tokens":{"input":0}})"), one)->input, 10);
    const auto step = OpenCodeRender::tokens(JSONObject{}, {obj(R"({"type":"step-finish","tokens":{"input":4,"output":3,"reasoning":2,"cache":{"read":100}}})")});
    // Reasoning is counted into the output, 3 + 2 = 5, and also kept on its own as 2; the 100
    // cached tokens stay apart from the input of 4.
    EXPECT_EQ(step, (TokenUsage{4, 5, 100, 0, 2}));
}

TEST(OpenCodeRender, NormalizeV2Records) {
    using OpenCodeRender::normalizeV2;
    // Types are matched exactly, case included, and an unmatched one gives no entry rather than an
    // empty one.
    for (const char* type : {"patch", "", "User"}) EXPECT_FALSE(normalizeV2("r", type, 1.0, 1.0, {}, 0)) << type;

    // The empty text still takes index 0, so the files start at 1. The 7 is not an object and uses
    // up no file number, which is why the empty object after it becomes "r-f1". Lacking a name and
    // a type, that file shows the default type as its filename, and lacking data it has no url.
    auto user = normalizeV2("r", "user", std::nullopt, std::nullopt,
                            obj(R"({"text":"","files":[{"mime":"image/png","name":"a.png","data":"QQ=="},7,{}]})"), 3);
    ASSERT_TRUE(user);
    ASSERT_EQ(user->parts.size(), 3u);
    EXPECT_EQ(user->info.find({"time", "created"})->int_(), 0);
    EXPECT_EQ(user->parts[1].str("url"), "data:image/png;base64,QQ==");
    EXPECT_EQ(user->parts[2].str("id"), "r-f1");
    EXPECT_EQ(user->parts[2].str("filename"), "application/octet-stream");
    EXPECT_FALSE(user->parts[2].contains("url"));
    EXPECT_TRUE(normalizeV2("r", "user", std::nullopt, std::nullopt, {}, 0)->parts.empty());

    struct Shell {
        const char* data;
        const char* status;
    };
    // The exit code may be a string, so "2" counts as a failure. A status of "running" outranks an
    // exit code of 3, while "exited" without a code counts as completed.
    for (const Shell& c : std::vector<Shell>{{R"({"exit":"2","time":{"completed":5}})", "error"},
                                             {R"({"exit":0,"time":{"completed":5}})", "completed"},
                                             {R"({"status":"running","exit":3})", "running"},
                                             {R"({"status":"exited"})", "completed"}}) {
        auto e = normalizeV2("r", "shell", std::nullopt, std::nullopt, obj(c.data), 0);
        EXPECT_EQ(e->parts[0].find({"state", "status"})->str(), c.status) << c.data;
        EXPECT_EQ(e->parts[0].str("callID"), "r");
    }
    auto shell = normalizeV2("r", "shell", std::nullopt, std::nullopt, obj(R"({"output":{"output":"done"}})"), 0);
    EXPECT_EQ(shell->parts[0].find({"state", "output"})->str(), "done");

    auto assistant = normalizeV2(
        "a", "assistant", 1.7e9, std::nullopt,
        obj(R"({"time":{"completed":9},"error":"plain","content":[{"type":"text","text":"t"},{"type":"step"},)"
            R"({"type":"tool","state":{"status":"streaming"}},{"type":"tool","state":{"status":"error"}},)"
            R"({"type":"tool","state":{"status":"error","error":{"message":"denied"},)"
            R"("content":[{"type":"text","text":"a"},{"type":"image"},{"type":"text","text":"b"}]}}]})"),
        0);
    ASSERT_TRUE(assistant);
    // The record's data brings its own time object, which is used as it stands: the 1.7e9 passed
    // beside it is not filled in as "created". The error is dropped because it is a string, not an
    // object.
    EXPECT_FALSE(assistant->info.find({"time", "created"}));
    EXPECT_FALSE(assistant->info.contains("error"));
    ASSERT_EQ(assistant->parts.size(), 4u);
    // The number is the position in the content list, not among the parts kept: the skipped "step"
    // at 1 leaves the first tool with 2.
    EXPECT_EQ(assistant->parts[1].str("id"), "a-0002");
    EXPECT_EQ(assistant->parts[1].find({"state", "status"})->str(), "pending");
    EXPECT_TRUE(assistant->parts[1].find({"state", "input"})->object());
    EXPECT_EQ(assistant->parts[2].find({"state", "error"})->str(), "Tool failed");
    EXPECT_EQ(assistant->parts[3].find({"state", "error"})->str(), "denied");
    // Text pieces are joined by a newline and the image between them leaves no gap; a failed tool
    // thus keeps its output next to its error.
    EXPECT_EQ(assistant->parts[3].find({"state", "output"})->str(), "a\nb");

    auto compaction = normalizeV2("c", "compaction", std::nullopt, std::nullopt, {}, 0);
    EXPECT_EQ(compaction->info.bool_("summary"), true);
    EXPECT_EQ(compaction->parts[0].str("text"), "");
    auto system = normalizeV2("s", "system", std::nullopt, std::nullopt, obj(R"({"text":"t"})"), 0);
    EXPECT_EQ(system->info.str("role"), "system");
    EXPECT_EQ(system->parts[0].bool_("synthetic"), true);
}

TEST(OpenCodeRender, LightweightRowsMakeUpMissingIds) {
    std::vector<OpenCodeRender::Entry> entries(4);
    entries[3] = entry(R"({"role":"user"})", {});
    // Thirteen parts reach a two-digit index, which shows the zero padding in "p000012". The three
    // default entries ahead still get message rows, so this message is "m3".
    for (int i = 0; i < 13; ++i) entries[3].parts.push_back(obj(R"({"type":"text","text":"x"})"));
    const auto [messages, parts] = OpenCodeRender::lightweight(entries);
    EXPECT_EQ(messages[3].id, "m3");
    EXPECT_EQ(parts[12].id, "p000012");
    EXPECT_EQ(parts[12].messageID, "m3");
    EXPECT_EQ(parts[12].bytes, 0);
}

TEST(OpenCodeRender, ArtifactPasses) {
    OCSession session;
    // The two roots differ on purpose: relative tool paths resolve against the directory, "r.txt"
    // to "/w/app/r.txt", and diff paths against the worktree, "app/s.txt" to "/w/app/s.txt".
    session.directory = "/w/app";
    session.worktree = "/w";
    const std::vector<OpenCodeRender::Entry> entries = {
        entry(R"({"role":"assistant"})",
              {R"({"type":"tool","tool":"read","state":{"status":"completed","input":{"filePath":"r.txt"}}})",
               R"({"type":"tool","tool":"write","state":{"status":"completed","input":{"filePath":"r.txt","content":"x"}}})",
               R"({"type":"tool","tool":"write","state":{"status":"completed","input":{"filePath":"new.txt","content":"n"},"metadata":{"exists":false}}})",
               R"({"type":"tool","tool":"write","state":{"status":"running","input":{"filePath":"never.txt"}}})",
               R"({"type":"tool","tool":"edit","state":{"status":"completed","input":{"file_path":"e.txt","old_string":"a","new_string":"b"}}})",
               R"({"type":"tool","tool":"apply_patch","state":{"status":"completed","metadata":{"files":[)"
               R"({"filePath":"/w/app/add.txt","type":"add","patch":"+l1\n+l2"},)"
               R"({"filePath":"/w/app/del.txt","type":"delete"},)"
               R"({"filePath":"/w/app/old.txt","type":"move","movePath":"/w/app/moved.txt","patch":"@@\n-a\n+b"}]}}})",
               R"({"type":"tool","tool":"apply_patch","state":{"status":"completed","input":{"patchText":)"
               R"("*** Begin Patch\n*** Add File: p.txt\n+one\n+two\n*** Update File: q.txt\n*** Move to: q2.txt\n@@\n-x\n+y\n*** Delete File: z.txt\n*** End Patch"}}})",
               R"({"type":"patch","files":["/w/app/e.txt","/w/app/extra.txt",5]})"}),
        entry(R"({"role":"user","summary":{"diffs":[{"file":"app/e.txt","status":"added"},{"file":"app/s.txt","status":"added","patch":"+s"},)"
              R"({"file":"app/s.txt","before":"1","after":"2"}]}})",
              {}),
    };
    const ArtifactReport report =
        OpenCodeRender::artifacts(entries, session, {obj(R"({"file":"app/leg.txt","before":"a","after":"b"})")});
    // The map points into the report's own list, so the report must outlive it.
    std::map<std::string, const Artifact*> byPath;
    for (const Artifact& a : report.artifacts) byPath[a.path] = &a;
    for (const char* p : {"/w/app/r.txt", "/w/app/new.txt", "/w/app/e.txt", "/w/app/add.txt", "/w/app/del.txt",
                          "/w/app/old.txt", "/w/app/moved.txt", "/w/app/p.txt", "/w/app/q2.txt", "/w/app/z.txt",
                          "/w/app/s.txt", "/w/app/leg.txt", "/w/app/extra.txt"})
        EXPECT_TRUE(byPath.count(p)) << p;
    EXPECT_FALSE(byPath.count("/w/app/never.txt"));
    // Counted before the lookups below, since operator[] would add a null entry for a missing
    // path. Thirteen also proves that "q.txt", moved in patch text, is not listed, although
    // "old.txt", moved in the metadata, is.
    EXPECT_EQ(byPath.size(), 13u);
    EXPECT_TRUE(byPath["/w/app/new.txt"]->created);
    EXPECT_FALSE(byPath["/w/app/r.txt"]->created) << "read first: the write is no creation";
    EXPECT_EQ(byPath["/w/app/p.txt"]->content, "one\ntwo");
    EXPECT_EQ(byPath["/w/app/add.txt"]->content, "l1\nl2");
    EXPECT_EQ(byPath["/w/app/s.txt"]->content, "s") << "the first summary diff of a path counts";
    EXPECT_TRUE(byPath["/w/app/del.txt"]->deleted);

    // The "+++" header starts with a plus sign but is no added line.
    EXPECT_EQ(OpenCodeRender::addedLines("--- a\n+++ b\n-old\n+new1\n+new2\n ctx"), "new1\nnew2");
    // Lines ahead of the first file header belong to no section, and a path is trimmed at its ends
    // but keeps its inner blank.
    const auto sections = OpenCodeRender::patchSections("stray\n*** Add File:  a b \n+x");
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].path, "a b");
}

}  // namespace open_code_render_tests

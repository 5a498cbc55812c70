/*
 * Tests the reading of VS Code chat files, from raw text up to the provider that joins them with
 * command-line sessions. Lines are first skipped or pruned as text, then parsed and folded into a
 * VSCodeChatState, which yields a summary; transcripts and artifacts are read from the same files
 * on request. Scans take the sources of the previous scan as a cache, so the scan tests carry each
 * result into the next call, and the order of writes and scans within a test matters. Files live
 * in a temporary folder that Home lays out like a user's configuration folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "Ludrel/Providers/Copilot/CopilotJSONPrune.h"
#include "Ludrel/Providers/Copilot/CopilotProvider.h"
#include "Ludrel/Providers/Copilot/CopilotSupport.h"
#include "Ludrel/Providers/Copilot/CopilotVSCode.h"
#include "Ludrel/Providers/Copilot/CopilotVSCodeTranscript.h"
#include "Ludrel/Providers/Copilot/VSCodeChatState.h"
#include "Ludrel/Providers/RescanChanges.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSONView.h"
#include "Ludrel/Util/Text.h"
#include "Ludrel/Util/WatchedStats.h"

namespace copilot_vs_code_tests {

using namespace ludrel;
using ludrel::testing::TempDir;

namespace {

// Uses EXPECT, not ASSERT, because a gtest ASSERT returns without a value and so can't be used in
// a function that returns one. A bad literal is reported with its text, and the test goes on with
// an empty object.
JSONObject obj(std::string_view text) {
    auto o = JSONText::parseObject(text);
    EXPECT_TRUE(o) << text;
    return o.value_or(JSONObject{});
}

// The stream is a temporary, so the text is flushed and the file closed before the call returns; a
// scan made right after it sees all the bytes. Binary mode keeps the byte count equal to the
// text's length.
void append(const std::string& path, std::string_view text) { std::ofstream(path, std::ios::app | std::ios::binary) << text; }

// A request as the chat extension writes it.
std::string request(std::string_view id, std::string_view text, int64_t ts, std::string_view extra = "") {
    // The id and text are pasted in unescaped, so they must already be valid inside JSON quotes.
    // The extra text lands right after the timestamp number and must bring its own leading comma.
    return R"({"requestId":")" + std::string(id) + R"(","message":{"text":")" + std::string(text) +
           R"(","parts":[]},"variableData":{"variables":[]},"response":[{"value":"Done."}],"modelId":"copilot/gpt-4.1","timestamp":)" +
           std::to_string(ts) + std::string(extra) + "}";
}

// The opening line of a change log, with no requests in it and no newline at its end: callers add
// the newline themselves. Its sessionId is fixed, so files that share this line differ in name
// alone.
const std::string kInitial = R"({"kind":0,"v":{"version":3,"sessionId":"chat-1","creationDate":1765000000000,"initialLocation":"panel","requests":[],"inputState":{"text":""}}})";

// A temporary home with one workspace and no chats yet. The folder comes first among the members,
// as the constructor builds the context and the storage path from it, and it has to outlive each
// scan that uses them.
struct Home {
    TempDir dir;
    ProviderContext ctx;
    std::string storage;
    Home() {
        ctx.home = dir.path();
        // Keeps the lookup of configuration inside the temporary folder, whatever the environment
        // of the machine running the tests says.
        ctx.env["XDG_CONFIG_HOME"] = dir.path() + "/.config";
        storage = dir.path() + "/.config/Code/User/workspaceStorage/ab12";
        dir.file(".config/Code/User/workspaceStorage/ab12/workspace.json", R"({"folder":"file:///tmp/my%20app"})");
        dir.file(".config/Code/User/globalStorage/github.copilot-chat/x", "");
    }
    // Returns the full path of the file written, which equals storage + "/chatSessions/" + name.
    // Scan sources are keyed by that path, so tests use the result directly to look into their
    // caches.
    std::string chat(const std::string& name, std::string_view content) const {
        return dir.file(".config/Code/User/workspaceStorage/ab12/chatSessions/" + name, content);
    }
};

}  // namespace

TEST(CopilotJSONPrune, BlanksOnlyMatchingMembers) {
    const CopilotJSONPrune::Keys keys{"heavy"};
    // The value is replaced by null whatever its shape, while the bytes around it, spaces
    // included, stay as they were. A "]" inside a string doesn't close an array, and the key's
    // name within a string value is no member. Keys are compared as written, so one spelled with
    // an escape doesn't match. Cut-off text is accepted: an unclosed value is blanked to the end
    // of the input, and nothing is added to close the object.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {R"({"heavy":[1,[2,{"a":"]"}]],"b":1})", R"({"heavy":null,"b":1})"},
        {R"({"s":"\"heavy\": 1","heavy" : true ,"n":2})", R"({"s":"\"heavy\": 1","heavy" : null ,"n":2})"},
        {R"({"a":{"b":{"c":{"heavy":{"x":1}}}}})", R"({"a":{"b":{"c":{"heavy":null}}}})"},
        {R"({"he\u0061vy":1,"heavy":12.5})", R"({"he\u0061vy":1,"heavy":null})"},
        {R"({"light":1})", R"({"light":1})"},
        {R"({"heavy":1,"open":"unterminated)", R"({"heavy":null,"open":"unterminated)"},
        {R"({"heavy":[1,2)", R"({"heavy":null)"},
    };
    for (const auto& c : cases) EXPECT_EQ(CopilotJSONPrune::prune(c.in, keys), c.out) << c.in;
    // With no keys to look for, the text comes back unchanged.
    EXPECT_EQ(CopilotJSONPrune::prune(R"({"heavy":1})", {}), R"({"heavy":1})");
}

TEST(CopilotSupport, FileURIsAndURIObjects) {
    // Percent escapes are decoded in a file URI, and the host "localhost" is dropped as this
    // machine's own name. A host with no path after it gives nothing.
    EXPECT_EQ(CopilotSupport::pathFromFileURI("file:///tmp/my%20app"), "/tmp/my app");
    EXPECT_EQ(CopilotSupport::pathFromFileURI("file://localhost/srv/x"), "/srv/x");
    EXPECT_EQ(CopilotSupport::pathFromFileURI("file://host"), std::nullopt);
    // A bare absolute path is trimmed but not decoded, since a "%20" in it may be part of the real
    // file name. In a URI, an escape that isn't two hex digits stays as it stands.
    EXPECT_EQ(CopilotSupport::pathFromFileURI("  /a/b%20c "), "/a/b%20c");
    EXPECT_EQ(CopilotSupport::pathFromFileURI("file:///bad%zz"), "/bad%zz");
    // Another scheme or a relative path names no file that could be opened from here, so both give
    // no value instead of a guess.
    EXPECT_EQ(CopilotSupport::pathFromFileURI("vscode-remote://ssh/x"), std::nullopt);
    EXPECT_EQ(CopilotSupport::pathFromFileURI("rel/path"), std::nullopt);

    // URI objects come in several forms. For the file scheme fsPath wins over path, which is why
    // the two differ here; the vscode-userdata scheme is taken by its path, and a remote scheme is
    // refused even though it has one. An object with just an external string is read through that
    // URI, decoding included.
    const JSONValue file = obj(R"({"scheme":"file","fsPath":"/f/s","path":"/p"})");
    const JSONValue userdata = obj(R"({"scheme":"vscode-userdata","path":"/u"})");
    const JSONValue remote = obj(R"({"scheme":"vscode-remote","path":"/r"})");
    const JSONValue external = obj(R"({"external":"file:///e%20x"})");
    EXPECT_EQ(CopilotSupport::pathFromURI(&file), "/f/s");
    EXPECT_EQ(CopilotSupport::pathFromURI(&userdata), "/u");
    EXPECT_EQ(CopilotSupport::pathFromURI(&remote), std::nullopt);
    EXPECT_EQ(CopilotSupport::pathFromURI(&external), "/e x");
    // A JSON value that is neither text nor object gives no path and raises no error.
    const JSONValue number(3);
    EXPECT_EQ(CopilotSupport::pathFromURI(&number), std::nullopt);
}

TEST(CopilotVSCode, SkipTestAndPruneThreshold) {
    // The test looks at the raw bytes, before any parsing. The key has to match whole, so
    // "inputStateX" is kept, and a space after a comma is enough to defeat the match. A line that
    // isn't recognised is merely kept and parsed, which costs time but loses nothing.
    EXPECT_TRUE(CopilotVSCode::skipForSummary(R"({"kind":2,"k":["inputState","attachments"],"v":[]})"));
    EXPECT_FALSE(CopilotVSCode::skipForSummary(R"({"kind":1,"k":["inputStateX"],"v":1})"));
    EXPECT_FALSE(CopilotVSCode::skipForSummary(R"({"kind":1, "k":["inputState"],"v":1})"));
    // A request-set line: skipped only when the key sits within its first 80 bytes.
    EXPECT_FALSE(CopilotVSCode::skipForSummary(R"({"kind":1,"k":["requests",0,"x"]})"));
    EXPECT_TRUE(CopilotVSCode::skipForSummary(R"({"kind":1,"k":["requests",0,"variableData"],"v":{"variables":[]}})"));
    // The padding pushes the inner variableData beyond the first 80 bytes. A result that merely
    // contains the key has to be kept, because summaries take token counts from results.
    EXPECT_FALSE(CopilotVSCode::skipForSummary(R"({"kind":1,"k":["requests",0,"result"],"v":{"metadata":{"padding":"xxxxxxxxxxxxxxxxxxxxxxxxxx","variableData":1}}})"));

    const std::string head = R"({"kind":1,"k":["requests",0,"response"],"v":[{"value":")";
    const std::string tail = R"("}],"variableData":{"big":true}})";
    // One byte below 256 KiB and exactly 256 KiB: pruning starts at the second. The filler is what
    // remains after head and tail, so the line's length hits the boundary exactly.
    for (size_t size : {size_t(262143), size_t(262144)}) {
        const std::string line = head + std::string(size - head.size() - tail.size(), 'x') + tail;
        ASSERT_EQ(line.size(), size);
        const bool pruned = CopilotVSCode::prunedForSummary(line).find(R"("variableData":null)") != std::string::npos;
        EXPECT_EQ(pruned, size == 262144) << size;
    }
}

TEST(VSCodeChatState, ChangeLogFoldPerKindAndPath) {
    // Each line folded from its tree and, as the scan reads it, from a view of its parse: the two
    // states stay equal after every line.
    VSCodeChatState s, viewed;
    // Assertions below read the first state alone; the comparison inside carries them over to the
    // second, and names the line at which the two part.
    auto apply = [&](std::string_view line) {
        s.apply(obj(line));
        const std::optional<JSONView> view = JSONLine::parse(line, false);
        ASSERT_TRUE(view) << line;
        viewed.apply(*view);
        EXPECT_TRUE(viewed == s) << line;
    };
    // The opening line is read more leniently than later sets. An empty sessionId counts as none
    // here and a date in quotes is taken as a number, while a later set stores the empty id as it
    // is and drops the quoted date.
    apply(R"({"kind":0,"v":{"sessionId":"","customTitle":"First","creationDate":"1765000000000","requests":[]}})");
    EXPECT_EQ(s.sessionID, std::nullopt);
    EXPECT_EQ(s.creationDate, 1765000000000.0);
    EXPECT_EQ(s.customTitle, "First");

    // A computed title lands in the same field as a custom one, trimmed, so the later of the two
    // lines wins. A blank title clears the field instead of storing spaces.
    apply(R"({"kind":1,"k":["computedTitle"],"v":"  Computed  "})");
    EXPECT_EQ(s.customTitle, "Computed");
    apply(R"({"kind":1,"k":["customTitle"],"v":"   "})");
    EXPECT_EQ(s.customTitle, std::nullopt);
    apply(R"({"kind":1,"k":["creationDate"],"v":"1765000000000"})");
    EXPECT_EQ(s.creationDate, std::nullopt);
    apply(R"({"kind":1,"k":["sessionId"],"v":""})");
    EXPECT_EQ(s.sessionID, "");

    // A push appends, and the 7 is passed over because it is no object, leaving a, b and c.
    apply(R"({"kind":2,"k":["requests"],"v":[{"requestId":"a"},{"requestId":"b"},7,{"requestId":"c"}]})");
    ASSERT_EQ(s.requests.size(), 3u);
    // With "i" the list is first cut to that length and then extended: a stays, b and c go, and d
    // becomes request 1.
    apply(R"({"kind":2,"k":["requests"],"i":1,"v":[{"requestId":"d"}]})");
    ASSERT_EQ(s.requests.size(), 2u);
    EXPECT_EQ(s.requests[1].requestID, "d");
    // Setting at an index equal to the length appends, so e becomes request 2. Index 5 would leave
    // a gap in a list of three and adds nothing.
    apply(R"({"kind":1,"k":["requests",2],"v":{"requestId":"e"}})");
    apply(R"({"kind":1,"k":["requests",5],"v":{"requestId":"f"}})");
    ASSERT_EQ(s.requests.size(), 3u);
    // Setting a request to null removes it, and those after it move down: d is now request 0. The
    // index may be a string of digits.
    apply(R"({"kind":1,"k":["requests","0"],"v":null})");
    ASSERT_EQ(s.requests.size(), 2u);
    EXPECT_EQ(s.requests[0].requestID, "d");

    // Index forms: "1" and 1.5 reach request 1; -1, "-1" and "1.5" reach nothing.
    apply(R"({"kind":1,"k":["requests","1","modelId"],"v":"m1"})");
    // A fractional number is cut to its whole part, but the same digits in a string are refused.
    apply(R"({"kind":1,"k":["requests",1.5,"timestamp"],"v":5})");
    // The 9 is well formed but past the end, and unlike an index equal to the length it creates
    // nothing, as the path goes on to a member. Request 0 is checked below to show that no bad
    // index was clamped to it.
    for (const char* bad : {R"(-1)", R"("-1")", R"("1.5")", R"(9)"})
        apply(std::string(R"({"kind":1,"k":["requests",)") + bad + R"(,"modelId"],"v":"x"})");
    EXPECT_EQ(s.requests[1].modelID, "m1");
    EXPECT_EQ(s.requests[1].timestamp, 5.0);
    EXPECT_EQ(s.requests[0].modelID, std::nullopt);

    // Prompt text is cut to 4000 characters, which bounds the size of the state for long prompts.
    apply(R"({"kind":1,"k":["requests",1,"message","text"],"v":")" + std::string(4100, 'a') + R"("})");
    EXPECT_EQ(s.requests[1].text->size(), 4000u);
    // A number is cut to its whole part, 1.7 to 1. A string isn't converted, unlike a string
    // index; it clears the value that was there.
    apply(R"({"kind":1,"k":["requests",1,"modelState","value"],"v":1.7})");
    EXPECT_EQ(s.requests[1].state, 1);
    apply(R"({"kind":1,"k":["requests",1,"modelState","value"],"v":"1"})");
    EXPECT_EQ(s.requests[1].state, std::nullopt);

    // Strings and objects become parts, even an object with no kind; the number 4 is dropped,
    // which leaves three of the four elements.
    apply(R"({"kind":2,"k":["requests",1,"response"],"v":["text",{"kind":"toolInvocationSerialized","toolId":"t","isComplete":true},{"x":1},4]})");
    ASSERT_EQ(s.requests[1].parts.size(), 3u);
    EXPECT_EQ(s.requests[1].parts[1].tool, "t");
    EXPECT_EQ(s.requests[1].parts[1].done, true);
    // The kind may be a string as well. A cut at 0 empties the list before the push, so the edit
    // group is the single part left.
    apply(R"({"kind":"2","k":["requests",1,"response"],"i":0,"v":[{"kind":"textEditGroup","uri":"file:///w/a.c"}]})");
    ASSERT_EQ(s.requests[1].parts.size(), 1u);
    EXPECT_EQ(s.requests[1].parts[0].file, "/w/a.c");
    // An event without a readable URI still takes a place in the list, as an empty path.
    apply(R"({"kind":2,"k":["requests",1,"editedFileEvents"],"v":[{"uri":"file:///w/b.c"},"plain"]})");
    EXPECT_EQ(s.requests[1].editedFiles, (std::vector<std::string>{"/w/b.c", ""}));

    // Deeper paths and pushes at members outside the compact state change nothing.
    const VSCodeRequest before = s.requests[1];
    // The counter belongs to the class and not to one state, so it is compared with its earlier
    // value, and by "at least". Every line here is folded into two states, so one ignored line can
    // already count twice.
    const int64_t deep = VSCodeChatState::deepPathsIgnored();
    apply(R"({"kind":1,"k":["requests",1,"result","metadata"],"v":{"promptTokens":5}})");
    apply(R"({"kind":2,"k":["requests",1,"result"],"v":[1]})");
    // An unknown kind, or none, must not fall back to a set or a cut: either would change the
    // request list, and the comparison below reads request 1.
    apply(R"({"kind":7,"k":["requests"],"v":[]})");
    apply(R"({"k":["requests"],"v":[]})");
    EXPECT_EQ(s.requests[1], before);
    EXPECT_GE(VSCodeChatState::deepPathsIgnored(), deep + 2);
    // The same figures arrive when the whole result is set, because the compact fields are then
    // taken from inside the value. Of the tool-call rounds only the number is compared, 2 here.
    apply(R"({"kind":1,"k":["requests",1,"result"],"v":{"metadata":{"promptTokens":5,"toolCallRounds":[{},{}]}}})");
    EXPECT_EQ(s.requests[1].result->promptTokens, 5);
    EXPECT_EQ(s.requests[1].result->rounds, 2);

    // A value of the wrong type replaces the list with an empty one; the old requests don't
    // survive it.
    apply(R"({"kind":1,"k":["requests"],"v":{"not":"an array"}})");
    EXPECT_TRUE(s.requests.empty());
}

TEST(VSCodeChatState, RequestUsageAndSummary) {
    // Four requests that differ in what they count for: one with totals per model, one the system
    // started, one with plain token counts, and a hidden one whose 99 credits would stand out in
    // any sum.
    VSCodeChatState s;
    const std::string document = R"({"sessionId":"s1","initialLocation":"editor","customTitle":"Tidy",
        "requests":[
          {"message":{"text":"  first prompt  "},"timestamp":1765000000000,"elapsedMs":90000,"copilotCredits":2,
           "modelTotals":[{"model":"copilot/claude-sonnet-4.5","inputTokens":100,"cachedTokens":40,"outputTokens":50},
                          {"model":"gpt-4.1","outputTokens":50}],
           "result":{"metadata":{"toolCallRounds":[{"toolCalls":[{"name":"create_file","arguments":"{\"filePath\":\"/w/new.c\",\"content\":\"x\"}"}]},{},{}]}}},
          {"message":{"text":"second"},"timestamp":1765000100000,"modelId":"copilot/claude-3.5-sonnet","isSystemInitiated":true,"response":["x"]},
          {"message":{"text":"third"},"timestamp":1765000200000,"promptTokens":900,"completionTokens":30,"modelId":"gpt-5",
           "result":{"metadata":{"promptTokens":1000,"toolCallRounds":[{},{},{}]}},"sessionCopilotCredits":10,
           "modelState":{"value":4}},
          {"message":{"text":"hidden"},"hiddenFromTranscript":true,"copilotCredits":99}]})";
    s.load(obj(document));
    VSCodeChatState viewed;
    viewed.load(*JSONLine::parse(document, false));
    EXPECT_TRUE(viewed == s);

    // The 100 input tokens include 40 cached ones, so input is 60. The three rounds are booked
    // whole on the first model and none on the second, which keeps their sum at three. The 2
    // credits follow the tokens: 150 of 200 gives 1.5, and 50 of 200 gives 0.5.
    const std::vector<VSCodeRequest::Use> uses = s.requests[0].usage();
    ASSERT_EQ(uses.size(), 2u);
    EXPECT_EQ(uses[0].model, "claude-sonnet-4-5");
    EXPECT_EQ(uses[0].tokens.input, 60);
    EXPECT_EQ(uses[0].tokens.cacheRead, 40);
    EXPECT_EQ(uses[0].requests, 3);
    EXPECT_DOUBLE_EQ(*uses[0].credits, 1.5);
    EXPECT_EQ(uses[1].requests, 0);
    EXPECT_DOUBLE_EQ(*uses[1].credits, 0.5);

    auto summary = s.summary("/x/chatSessions/s1.json", "VS Code", std::string("/hint"), 123, 1.0);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->nativeID(), "s1");
    EXPECT_EQ(std::string(*summary->source), "VS Code");
    EXPECT_EQ(std::string(*summary->cwd), "/hint");
    EXPECT_EQ(summary->title, "Tidy");
    // The system's own request and the hidden one are no prompts, which leaves the first and the
    // third.
    EXPECT_EQ(summary->promptCount, 2);
    EXPECT_EQ(summary->firstPrompt, "first prompt");
    EXPECT_EQ(summary->messageCount, 3);
    EXPECT_EQ(summary->requests, 3 + 3);
    // For the third request the result's 1000 prompt tokens win over the 900 on the request
    // itself. Output adds 50 and 50 from the first request to 30 from the third.
    EXPECT_EQ(summary->tokens.input, 60 + 1000);
    EXPECT_EQ(summary->tokens.output, 100 + 30);
    // A model counts as used even when its request reports no tokens, and its name loses the
    // prefix and the dot.
    EXPECT_TRUE(summary->models.contains(Interned("claude-3-5-sonnet")));
    EXPECT_EQ(summary->artifactCount, 1);
    // Credits 2 on the first request; the session's 10 leaves 8 booked on the last visible one.
    EXPECT_NEAR(*summary->recordedCost, 0.10, 1e-9);
    EXPECT_EQ(summary->extras.at(Interned("Copilot credits")), "10.0");
    EXPECT_EQ(summary->extras.at(Interned("Location")), "editor");
    EXPECT_EQ(summary->extras.at(Interned("Token data")), "Final model call per turn (lower bound)");
    EXPECT_TRUE(summary->pendingToolCall);
    // Request times are in milliseconds and summary times in seconds. The last visible request
    // sets the update time, so the 1.0 passed in isn't used.
    EXPECT_DOUBLE_EQ(*summary->createdAt, 1765000000.0);
    EXPECT_DOUBLE_EQ(*summary->updatedAt, 1765000200.0);
    EXPECT_EQ(summary->activeMs, 90000);

    // The flag may be the number 1 as well as true. A chat with nothing visible has no summary at
    // all, not an empty one.
    VSCodeChatState hidden;
    hidden.load(obj(R"({"requests":[{"hiddenFromTranscript":1,"message":{"text":"x"}}]})"));
    EXPECT_FALSE(hidden.summary("/x/ab12.jsonl", "VS Code", std::nullopt, 1, 1.0));
    VSCodeChatState unnamed;
    unnamed.load(obj(R"({"requests":[{"message":{"text":"x"}}]})"));
    // Without a sessionId the file's name, less its extension, serves as the id. Without request
    // times the update time is the one passed in, 5.0.
    EXPECT_EQ(unnamed.summary("/x/ab12.jsonl", "VS Code", std::nullopt, 1, 5.0)->nativeID(), "ab12");
    EXPECT_EQ(unnamed.summary("/x/ab12.jsonl", "VS Code", std::nullopt, 1, 5.0)->updatedAt, 5.0);
}

TEST(CopilotVSCode, WorkspaceFolders) {
    TempDir dir;
    // The third case needs comments and a trailing comma removed from the workspace file while
    // "//keep" inside a string stays; its "../app" is resolved against the folder of that file, so
    // ws/../app gives app. In the fourth the file can't be parsed, and the folder it lies in is
    // the answer, not the "/abs" it mentions.
    const struct {
        std::string workspaceJSON;
        std::string workspaceFile;
        std::optional<std::string> expected;
    } cases[] = {
        {R"({"folder":"file:///tmp/my%20app"})", "", "/tmp/my app"},
        {R"({"folder":"vscode-remote://ssh-remote+h/x"})", "", std::nullopt},
        {R"({"workspace":"file://)" + dir.path() + R"(/ws/a.code-workspace"})",
         "// folders\n{\"folders\": [ /* first */ {\"path\": \"../app\"}, ],\n \"s\": \"//keep\"}", dir.path() + "/app"},
        {R"({"workspace":")" + dir.path() + R"(/ws/a.code-workspace"})", "{\"folders\": [{\"path\": \"/abs\"}] /* open", dir.path() + "/ws"},
        {R"([1,2])", "", std::nullopt},
    };
    for (const auto& c : cases) {
        // The same two paths are rewritten from case to case, so this depends on
        // readWorkspaceFolder reading the files each time, where workspaceFolder may answer from
        // memory.
        const std::string file = dir.file("storage/workspace.json", c.workspaceJSON);
        if (!c.workspaceFile.empty()) dir.file("ws/a.code-workspace", c.workspaceFile);
        EXPECT_EQ(CopilotVSCode::readWorkspaceFolder(file), c.expected) << c.workspaceJSON;
    }
}

// A workspace's folder is remembered by its file's size and time, except while the file was written
// so recently that a write to come may leave both: "a" rewritten as "b" within one tick keeps them.
TEST(CopilotVSCode, AWorkspaceFileWrittenRecentlyIsReadAfresh) {
    TempDir dir;
    const std::string file = dir.file("storage/workspace.json", R"({"folder":"file:///tmp/a"})");
    const FileFingerprint first = *FileFingerprint::of(file);
    // This call puts "/tmp/a" in memory under the first fingerprint; the later calls depend on it.
    EXPECT_EQ(CopilotVSCode::workspaceFolder(file, first), "/tmp/a");
    // The time is taken before the rewrite and put back after it. With paths of equal length, the
    // file then differs in content alone.
    const auto time = std::filesystem::last_write_time(file);
    dir.file("storage/workspace.json", R"({"folder":"file:///tmp/b"})");
    std::filesystem::last_write_time(file, time);
    const FileFingerprint second = *FileFingerprint::of(file);
    // If size or time had changed, the next call would read the file again and the test would show
    // nothing, so these stop it.
    ASSERT_EQ(second.size, first.size);
    ASSERT_EQ(second.mtimeMs, first.mtimeMs);
    // An equal fingerprint brings back the remembered folder although the file now says "b";
    // passing true as the third argument goes past the memory and reads the file.
    EXPECT_EQ(CopilotVSCode::workspaceFolder(file, second), "/tmp/a");
    EXPECT_EQ(CopilotVSCode::workspaceFolder(file, second, true), "/tmp/b");
}

TEST(CopilotVSCode, ScanPicksOneFilePerIdAndReadsAppendedLinesOnly) {
    Home home;
    // The same id as a document and as a change log: the change log is read, however new the document.
    home.chat("chat-1.json", R"({"sessionId":"chat-1","requests":[)" + request("r0", "from document", 1765000000000) + "]}");
    const std::string log = home.chat("chat-1.jsonl", kInitial + "\n" +
                                                           R"({"kind":2,"k":["requests"],"v":[)" + request("r1", "Fix the bug", 1765000001000) + "]}\n");
    // An hour ahead leaves no doubt that the document is the newer of the two, so its time can't
    // be why the log is picked.
    std::filesystem::last_write_time(home.storage + "/chatSessions/chat-1.json", std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
    // This document holds no sessionId, so the exclusion has to work by the file's name.
    home.chat("excluded.json", R"({"requests":[)" + request("r", "x", 1765000000000) + "]}");
    home.chat("empty.jsonl", "");
    home.chat("array.json", "[1,2]");
    home.chat("truncated.json", R"({"requests":[{"message":{"text":"cut)");
    home.dir.file(".config/Code/User/globalStorage/emptyWindowChatSessions/w1.json",
                  R"({"sessionId":"w1","requests":[)" + request("r", "no folder", 1765000000000) + "]}");

    ScanOutput first = CopilotVSCode::scan(home.ctx, {}, {"excluded"});
    std::map<std::string, CachedSource> cache;
    for (const CachedSource& s : first.sources) cache.emplace(s.key, s);
    EXPECT_FALSE(cache.contains(home.storage + "/chatSessions/chat-1.json"));
    EXPECT_FALSE(cache.contains(home.storage + "/chatSessions/excluded.json"));
    EXPECT_FALSE(cache.contains(home.storage + "/chatSessions/empty.jsonl"));
    // A file that is read but holds no chat remains a source with no summaries, whereas an empty,
    // excluded or outranked file is no source at all. The ASSERT guards the lookups by at() below,
    // which would throw.
    ASSERT_TRUE(cache.contains(home.storage + "/chatSessions/array.json"));
    EXPECT_TRUE(cache.at(home.storage + "/chatSessions/array.json").summaries.empty());
    EXPECT_TRUE(cache.at(home.storage + "/chatSessions/truncated.json").summaries.empty());
    const std::vector<SessionSummary> all = first.summaries();
    ASSERT_EQ(all.size(), 2u);
    // The order of the summaries isn't part of what is tested, so both are found by id.
    const SessionSummary& chat = all[0].nativeID() == "chat-1" ? all[0] : all[1];
    const SessionSummary& window = all[0].nativeID() == "chat-1" ? all[1] : all[0];
    EXPECT_EQ(chat.firstPrompt, "Fix the bug");
    EXPECT_EQ(std::string(*chat.cwd), "/tmp/my app");
    EXPECT_FALSE(window.cwd);
    EXPECT_TRUE(CopilotVSCode::isVSCodeSession(chat));

    // Two appended lines, the last unfinished: it shows now, and is applied once when finished.
    append(log, R"({"kind":2,"k":["requests"],"v":[)" + request("r2", "second", 1765000002000) + "]}\n" +
                    R"({"kind":1,"k":["customTitle"],"v":"Named"})");
    // A parsed count of 1 shows that the other files came from the cache. The new sources have to
    // go back into it, since they carry the point from which the next scan goes on.
    ScanOutput second = CopilotVSCode::scan(home.ctx, cache, {"excluded"});
    EXPECT_EQ(second.parsedCount, 1);
    for (const CachedSource& s : second.sources) cache[s.key] = s;
    const SessionSummary grown = cache.at(log).summaries.at(0);
    EXPECT_EQ(grown.promptCount, 2);
    EXPECT_EQ(grown.title, "Named");
    // The leading newline finishes the title line of the previous step. Were r2 or the title
    // line's neighbours applied again, the count would pass 3.
    append(log, "\n" + std::string(R"({"kind":2,"k":["requests"],"v":[)") + request("r3", "third", 1765000003000) + "]}\n");
    ScanOutput third = CopilotVSCode::scan(home.ctx, cache, {"excluded"});
    for (const CachedSource& s : third.sources) cache[s.key] = s;
    EXPECT_EQ(cache.at(log).summaries.at(0).promptCount, 3);
    EXPECT_EQ(cache.at(log).summaries.at(0).title, "Named");

    // A rewritten log (a new file in its place) is read from its start.
    std::filesystem::remove(log);
    // The new log has an opening line and no requests, so its source must be without summaries;
    // anything carried over from the old one would still show three prompts. The flag also stays
    // false if the log isn't listed at all.
    home.chat("chat-1.jsonl", kInitial + "\n");
    ScanOutput rewritten = CopilotVSCode::scan(home.ctx, cache, {"excluded"});
    bool found = false;
    for (const CachedSource& s : rewritten.sources)
        if (s.key == log) found = s.summaries.empty();
    EXPECT_TRUE(found);
}

// VS Code writes a whole-document chat file in place, so a scan can read it half written; a crash can
// leave zeros where it was. Either way the session read last stays, tokens and all, with one sentence,
// until the file reads again.
TEST(CopilotVSCode, ADocumentCaughtHalfWrittenKeepsItsSession) {
    Home home;
    // Each request adds the same usage, 60 input tokens once the 40 cached are taken off, so the
    // number of requests can be read from the total.
    auto document = [](int requests) {
        std::string out = R"({"sessionId":"d1","requests":[)";
        for (int i = 0; i < requests; ++i)
            out += (i ? "," : "") + request("r" + std::to_string(i), "Tidy the code", 1765000000000 + i * 1000,
                                            R"(,"modelTotals":[{"model":"gpt-4.1","inputTokens":100,"cachedTokens":40,"outputTokens":50}])");
        return out + "]}";
    };
    const std::string whole = document(1);
    const std::string path = home.chat("d1.json", whole);
    std::map<std::string, CachedSource> cache;
    // Puts the results back into the cache, those of a failed read included. That matters below:
    // the second damaged version is scanned against what the first one left, so a session dropped
    // or emptied once couldn't come back.
    auto rescan = [&] {
        ScanOutput out = CopilotVSCode::scan(home.ctx, cache, {});
        for (const CachedSource& s : out.sources) cache[s.key] = s;
        return out;
    };
    ASSERT_EQ(rescan().summaries().size(), 1u);
    const TokenUsage read = cache.at(path).summaries.at(0).tokens;
    EXPECT_EQ(read, (TokenUsage{.input = 60, .output = 50, .cacheRead = 40}));

    // The first half is cut-off JSON of a smaller size; the zeros have the full size, so the size
    // alone doesn't give the damage away.
    for (const std::string& caught : {whole.substr(0, whole.size() / 2), std::string(whole.size(), '\0')}) {
        home.chat("d1.json", caught);
        const ScanOutput out = rescan();
        ASSERT_EQ(out.summaries().size(), 1u) << caught.size();
        EXPECT_EQ(out.summaries().at(0).tokens, read);
        EXPECT_EQ(out.errors.size(), 1u);
        ASSERT_FALSE(out.errors.empty());
        // The sentence has to name the file, in the shortened form in which paths are displayed.
        EXPECT_NE(out.errors[0].find(PathDisplay::abbreviate(path)), std::string::npos) << out.errors[0];
    }
    home.chat("d1.json", document(2));
    const ScanOutput back = rescan();
    ASSERT_EQ(back.summaries().size(), 1u);
    // Twice 60: the new content replaces the kept session instead of being added to it, and the
    // error goes with it.
    EXPECT_EQ(back.summaries().at(0).tokens.input, 120);
    EXPECT_TRUE(back.errors.empty());
}

// The rescan's stats are those a WatchedStats keeps while inotify reports nothing in their folders:
// each change to a chat file, or to a folder chat files lie in, is seen by the next rescan, which then
// lists what a first scan lists, each stamp that of a stat of the whole path. Run with the stats kept
// and with every watch refused, where each stat is taken.
TEST(CopilotVSCode, EveryChangeIsSeenByTheNextRescan) {
    ludrel::testing::withStatsKeptAndRefused([](WatchedStats& stats) {
        Home home;
        // Builds an opening line with the given id, since kInitial has a fixed one. The newline is
        // a separate literal because a raw string doesn't read escapes.
        auto initial = [](std::string_view id) {
            return R"({"kind":0,"v":{"version":3,"sessionId":")" + std::string(id) +
                   R"(","creationDate":1765000000000,"initialLocation":"panel","requests":[],"inputState":{"text":""}}})" "\n";
        };
        auto asked = [](std::string_view text) { return R"({"kind":2,"k":["requests"],"v":[)" + request("r1", text, 1765000001000) + "]}\n"; };
        auto document = [](std::string_view text) { return R"({"requests":[)" + request("r0", text, 1765000000000) + "]}"; };
        const std::string user = ".config/Code/User/";
        home.chat("c1.jsonl", initial("c1") + asked("one"));
        home.chat("c2.jsonl", initial("c2") + asked("two"));
        home.chat("d1.json", document("whole"));
        home.dir.file(user + "workspaceStorage/cd34/workspace.json", R"({"folder":"file:///tmp/other"})");
        home.dir.file(user + "workspaceStorage/cd34/chatSessions/c3.jsonl", initial("c3") + asked("elsewhere"));
        home.dir.file(user + "globalStorage/emptyWindowChatSessions/w1.jsonl", initial("w1") + asked("no folder"));

        const CopilotProvider copilot(stats);
        // The yardstick for the stamps: a fresh stat of the full path, taken without the
        // provider's WatchedStats.
        const auto wholePathStamp = [](const std::string& key) { return FileFingerprint::of(key).value().text(); };
        ludrel::testing::FileChanges files(home.dir.path() + "/" + user);

        const ScanOutput first = copilot.scan(home.ctx, {});
        // Two logs and a document in the first workspace, one log in the second and one without a
        // workspace.
        EXPECT_EQ(first.sources.size(), 5u);
        EXPECT_TRUE(first.errors.empty());
        const std::string ab12 = "workspaceStorage/ab12/chatSessions/", cd34 = "workspaceStorage/cd34/chatSessions/";
        const std::string windows = "globalStorage/emptyWindowChatSessions";
        // Each entry has a name, an action and the number of files the following rescan should
        // have to read. The entries build on one another, so their order matters: c4's document
        // can take over only after its log was added and later removed. "owt" has the length of
        // "two", so that rewrite leaves the size as it was. Removals expect 0, except where
        // another file takes the removed one's place.
        const std::vector<ludrel::testing::RescanChange> changes{
            {"nothing", [] {}, 0},
            {"a change log grows", [&] { files.append(ab12 + "c1.jsonl", asked("more")); }, 1},
            {"a change log is rewritten in place at its size", [&] { files.inPlace(ab12 + "c2.jsonl", initial("c2") + asked("owt")); }, 1},
            {"a change log is replaced by a rename", [&] { files.replaced(ab12 + "c1.jsonl", initial("c1") + asked("another")); }, 1},
            {"a document is rewritten", [&] { files.inPlace(ab12 + "d1.json", document("rewritten")); }, 1},
            {"an empty window's chat grows", [&] { files.append(windows + "/w1.jsonl", asked("more")); }, 1},
            {"a chat comes", [&] { home.chat("c4.jsonl", initial("c4") + asked("four")); }, 1},
            // The change log of an id is read before its document.
            {"a document of a logged id comes", [&] { home.chat("c4.json", document("older")); }, 0},
            {"a workspace comes", [&] { home.dir.file(user + "workspaceStorage/ef56/chatSessions/c5.jsonl", initial("c5") + asked("five")); }, 1},
            {"an empty chat comes", [&] { home.chat("c6.jsonl", ""); }, 0},
            {"an empty chat is written", [&] { files.append(ab12 + "c6.jsonl", initial("c6")); }, 1},
            {"a chats folder is replaced", [&] { files.folderReplaced(cd34.substr(0, cd34.size() - 1), "c3.jsonl", initial("c3") + asked("re")); }, 1},
            {"a workspace is replaced", [&] { files.folderReplaced("workspaceStorage/ef56", "chatSessions/c5.jsonl", initial("c5") + asked("again")); }, 1},
            // Its document is read in its place.
            {"a change log goes", [&] { files.removed(ab12 + "c4.jsonl"); }, 1},
            {"a chat goes", [&] { files.removed(ab12 + "c2.jsonl"); }, 0},
            {"a workspace goes", [&] { files.removed("workspaceStorage/cd34"); }, 0},
            {"the empty windows' chats folder goes", [&] { files.removed(windows); }, 0},
        };
        // The actions run inside this call, one by one with a rescan after each, so everything
        // they capture by reference has to be alive until it returns.
        const ScanOutput last = ludrel::testing::expectEveryChangeSeen(copilot, home.ctx, first, changes, wholePathStamp);
        EXPECT_EQ(last.sources.size(), 5u);  // c1, d1, c4's document, c6 and c5
    });
}

TEST(CopilotVSCode, RenderedTranscript) {
    // The raw string has its own delimiter because the Markdown links in it contain a parenthesis
    // followed by a quote, which would end a plain one.
    const JSONObject doc = obj(R"J({"requests":[
      {"message":{"text":"Fix it"},"timestamp":1765000000000,"modelId":"copilot/gpt-4.1","promptTokens":10,"completionTokens":5,
       "response":[{"value":"Looking at "},{"kind":"inlineReference","inlineReference":{"uri":"file:///w/main%20file.c"}},
         {"kind":"toolInvocationSerialized","toolId":"copilot_readFile","toolCallId":"t1",
          "pastTenseMessage":{"value":"Edited [](/work/src/main%20file.ts#L10) as in [notes](docs/notes.md)"}},
         {"kind":"toolInvocation","toolId":"run"},
         {"kind":"warning","content":{"value":"careful"}}, "tail"],
       "isCanceled":true,"result":{"errorDetails":{"message":" boom "}}},
      {"message":{"text":"hidden"},"hiddenFromTranscript":1},
      {"message":{"text":"Round"},"result":{"metadata":{"resolvedModel":"gpt-5","promptTokens":7,
          "toolCallRounds":[{"thinking":{"text":"hmm"},"response":"ok","toolCalls":[{"id":"c1","arguments":"{\"a\":1}"},{"name":"x","id":"c2"}]},{}],
          "toolCallResults":{"c1":{"content":[{"text":"a"},{"value":"b"},{"children":["c",{"node":"d"}]}]}}}},
       "modelState":{"value":2}}]})J");
    const Transcript t = CopilotVSCode::render(doc);
    using K = TranscriptItem::Kind;
    // Reduced to kind and text, so that a failure prints the whole sequence and shows an item that
    // moved or was split.
    std::vector<std::pair<K, std::string>> got;
    for (const TranscriptItem& i : t.items) got.emplace_back(i.kind, i.text);
    // A text part and the file reference after it join into one reply, and a tool call ends that
    // reply, so "tail" starts a new one. A link without a label becomes the file's name, decoded
    // and without its "#L10"; one with a label keeps the label. The first request is cancelled and
    // failed, and shows its error alone. The result of c1 joins all its nested texts into "abcd",
    // and the empty round adds nothing.
    const std::vector<std::pair<K, std::string>> want{
        {K::user, "Fix it"},
        {K::assistant, "Looking at `main file.c`"},
        {K::toolCall, "Edited `main file.ts` as in notes"},
        {K::toolCall, ""},
        {K::system, "careful"},
        {K::assistant, "tail"},
        {K::system, "boom"},
        {K::user, "Round"},
        {K::thinking, "hmm"},
        {K::assistant, "ok"},
        {K::toolCall, ""},
        {K::toolResult, "abcd"},
        {K::toolCall, ""},
        {K::system, "Cancelled"},
    };
    EXPECT_EQ(got, want);
    // Item 1 is the first reply of the first request and carries that request's tokens.
    EXPECT_EQ(t.items[1].tokens->input, 10);
    // The call has no message of its own, so its text stays empty and the tool's id goes into the
    // summary.
    EXPECT_EQ(t.items[3].toolSummary, "run");
    // Item 10 is call c1, which has an id but no name, hence the general "tool". Its model comes
    // from the result's resolvedModel, as the request names none.
    EXPECT_EQ(t.items[10].toolName, "tool");
    EXPECT_EQ(t.items[10].model, "gpt-5");
    EXPECT_EQ(t.notes.size(), 1u);
}

TEST(CopilotVSCode, TranscriptResumesAndNeverAppliesALineTwice) {
    TempDir dir;
    const std::string path = dir.file("Code/User/workspaceStorage/h/chatSessions/c.jsonl",
                                      kInitial + "\n" + R"({"kind":2,"k":["requests"],"v":[)" + request("r1", "one", 1) + "]}\n");
    SessionSummary s(AgentID::copilot, "c", StorageRef::file(path));
    // With no cursor the file is read from its start; the cursor that comes back stands for the
    // state after the first request.
    auto [first, cursor] = CopilotVSCode::transcript(s, std::nullopt);
    ASSERT_TRUE(cursor);
    EXPECT_EQ(first.prompts().size(), 1u);
    append(path, R"({"kind":2,"k":["requests"],"v":[)" + request("r2", "two", 2) + "]}\n");
    // The same cursor twice (a retry, a second view): each read sees every prompt once.
    for (int i = 0; i < 2; ++i) {
        // Passing the cursor must leave it as it was. If the read changed the state behind it, the
        // second round would find r2 there already and show three prompts.
        auto [again, next] = CopilotVSCode::transcript(s, cursor);
        EXPECT_EQ(again.prompts().size(), 2u) << i;
    }
    // Push with a cut, set at a key holding a string, then a kind-0 line that is no object.
    append(path, R"({"kind":2,"k":["requests"],"i":1,"v":[)" + request("r3", "three", 3) + "]}\n" +
                     R"({"kind":1,"k":["requests",0,"response"],"v":"flat"})" + "\n" + R"({"kind":2,"k":["requests",0,"response"],"v":[{"value":"new"}]})");
    // Starts again from the first cursor, so r2's line is read here too. The push of r3 then cuts
    // the list to one request, which drops r2 and leaves "one" and "three". The response set to a
    // string is replaced by a new list when something is pushed onto it.
    auto [cut, after] = CopilotVSCode::transcript(s, cursor);
    ASSERT_EQ(cut.prompts().size(), 2u);
    EXPECT_EQ(cut.prompts()[1].text, "three");
    EXPECT_EQ(cut.items[1].text, "new");
    // The newline first completes the last line of the previous append. An opening line whose
    // value is no object leaves an empty chat, and the set that follows must cope with having
    // nothing to act on.
    append(path, "\n{\"kind\":0,\"v\":[]}\n{\"kind\":1,\"k\":[\"x\"],\"v\":1}\n");
    EXPECT_TRUE(CopilotVSCode::transcript(s, after).first.items.empty());
}

TEST(CopilotVSCode, Artifacts) {
    TempDir dir;
    // The first request has no tool-call rounds, so its edit groups count, even the one without
    // edits; the remote file doesn't. The second has rounds, and there a group alone isn't enough.
    const std::string path = dir.file("Code/User/globalStorage/emptyWindowChatSessions/a.json", R"({"requests":[
      {"timestamp":1765000000000,"response":[
        {"kind":"textEditGroup","uri":{"scheme":"file","fsPath":"/w/a.c"},"edits":[[{"text":"a"},{"text":"b"}],[{"text":"c"}]]},
        {"kind":"textEditGroup","uri":"file:///w/empty.c"},
        {"kind":"textEditGroup","uri":"vscode-remote://x/y"}]},
      {"timestamp":1765000001000,"response":[{"kind":"textEditGroup","uri":"file:///w/ignored.c"},
         {"kind":"textEditGroup","uri":"file:///w/applied.c","edits":[[{"text":"z"}]]}],
       "editedFileEvents":[{"eventKind":1,"uri":{"fsPath":"/w/applied.c","scheme":"file"}},{"eventKind":1,"uri":"file:///w/bare.c"},{"eventKind":1,"uri":"file:///w/new.c"}],
       "result":{"metadata":{"toolCallRounds":[{"toolCalls":[{"name":"create_file","arguments":"{\"filePath\":\"new.c\",\"content\":\"x\"}"}]}]}}}]})");
    SessionSummary s(AgentID::copilot, "a", StorageRef::file(path));
    // The tool call names "new.c" without a folder. It is resolved against this one to /w/new.c,
    // the path the edit event gives, so the two become one artifact.
    s.cwd = Interned("/w");
    const ArtifactReport report = CopilotVSCode::artifacts(s);
    // Holds pointers into the report's own list, so the report must stay alive and unchanged while
    // the map is used.
    std::map<std::string, const Artifact*> byPath;
    for (const Artifact& a : report.artifacts) byPath[a.path] = &a;
    ASSERT_TRUE(byPath.contains("/w/a.c"));
    EXPECT_TRUE(byPath.contains("/w/empty.c"));
    EXPECT_TRUE(byPath.contains("/w/new.c"));
    EXPECT_FALSE(byPath.contains("/w/ignored.c")) << "the tool-call rounds tell the request's edits";
    // A file the editor says the request edited and no round names: with the edit group's
    // changes where one describes it, bare otherwise; as the card counts it.
    ASSERT_TRUE(byPath.contains("/w/applied.c"));
    ASSERT_EQ(byPath["/w/applied.c"]->hunks.size(), 1u);
    EXPECT_EQ(byPath["/w/applied.c"]->hunks[0].new_, "z");
    EXPECT_TRUE(byPath.contains("/w/bare.c"));
    EXPECT_EQ(byPath.size(), 5u);

    // Asked directly for artifacts, an unreadable file throws, whereas a scan lists such a file
    // without a summary and goes on.
    const std::string broken = dir.file("Code/User/globalStorage/emptyWindowChatSessions/b.json", "{\"requests\":[");
    EXPECT_ANY_THROW(CopilotVSCode::artifacts(SessionSummary(AgentID::copilot, "b", StorageRef::file(broken))));
}

TEST(CopilotProvider, ListsAnIdOnceFromTheCommandLineAndRoutesByStorage) {
    Home home;
    home.dir.file(".copilot/session-state/shared/events.jsonl",
                  R"({"type":"session.start","data":{"sessionId":"shared","context":{"cwd":"/w"}},"timestamp":"2026-01-01T10:00:00Z"})"
                  "\n"
                  R"({"type":"user.message","data":{"content":"from the CLI"},"timestamp":"2026-01-01T10:00:01Z"})"
                  "\n");
    // Has the id of the command-line session above, taken from the file's name. The prompts
    // differ, so the one that appears tells which file was read.
    home.chat("shared.json", R"({"requests":[)" + request("r", "from VS Code", 1765000000000) + "]}");
    home.chat("own.json", R"({"requests":[)" + request("r", "only in VS Code", 1765000000000) + "]}");
    const CopilotProvider p;
    const ScanOutput out = p.scan(home.ctx, {});
    std::map<std::string, SessionSummary> byID;
    // An insertion that fails means an id was listed twice.
    for (const SessionSummary& s : out.summaries()) EXPECT_TRUE(byID.emplace(s.nativeID(), s).second) << s.nativeID();
    ASSERT_EQ(byID.size(), 2u);
    EXPECT_EQ(byID.at("shared").firstPrompt, "from the CLI");
    const SessionSummary& own = byID.at("own");
    // The provider chooses the reader by where the session is stored. For a VS Code chat there is
    // no command to resume it, but its folder can be opened through a URL, where the space decoded
    // from workspace.json is encoded again.
    EXPECT_EQ(p.transcript(own, home.ctx).prompts().at(0).text, "only in VS Code");
    EXPECT_EQ(p.resumeCommand(own), std::nullopt);
    EXPECT_EQ(p.resumeCommand(byID.at("shared")), "cd /w && copilot --resume=shared");
    EXPECT_EQ(p.openURL(own), "vscode://file/tmp/my%20app");

    const AgentInstallation found = p.detect(home.ctx);
    EXPECT_EQ(found.note, "CLI · VS Code");
    const std::vector<std::string> watched = p.watchPaths(home.ctx);
    EXPECT_NE(std::find(watched.begin(), watched.end(), home.dir.path() + "/.config/Code/User/workspaceStorage"), watched.end());
}

// Both parts examine their files on all cores, in chunks, and each scans only its own folders: among
// many sessions of both kinds, a rescan reads exactly the ones added or changed, drops the removed ones,
// keeps every other, and a session folder linked under a second name still counts once.
TEST(CopilotProvider, RescanAmongManySessionsOfBothKinds) {
    Home home;
    // Builds a minimal log, a start and one prompt. The prompt is pasted in as it is and must need
    // no escaping.
    auto cliLog = [](const std::string& id, const std::string& prompt) {
        return R"({"type":"session.start","data":{"sessionId":")" + id +
               R"(","context":{"cwd":"/w"}},"timestamp":"2026-01-01T10:00:00Z"})" "\n"
               R"({"type":"user.message","data":{"content":")" + prompt + R"("},"timestamp":"2026-01-01T10:00:01Z"})" "\n";
    };
    for (int i = 0; i < 40; ++i) {
        const std::string id = "cli" + std::to_string(i);
        home.dir.file(".copilot/session-state/" + id + "/events.jsonl", cliLog(id, "prompt " + std::to_string(i)));
        // All forty logs carry the same sessionId inside and still have to count as forty sources,
        // so a chat is told apart by its file's name here. Without requests they give sources but
        // no sessions.
        home.chat("chat" + std::to_string(i) + ".jsonl", kInitial + "\n");
    }
    std::filesystem::create_directory_symlink(home.dir.path() + "/.copilot/session-state/cli0",
                                              home.dir.path() + "/.copilot/session-state/zlink");
    const CopilotProvider p;
    const ScanOutput first = p.scan(home.ctx, {});
    // Forty of each kind. A folder counted again through its link would make 81.
    ASSERT_EQ(first.sources.size(), 80u);
    std::map<std::string, CachedSource> cache;
    for (const CachedSource& s : first.sources) EXPECT_TRUE(cache.emplace(s.key, s).second) << s.key;
    const ScanOutput same = p.scan(home.ctx, cache);
    // An unchanged tree costs no reading at all, yet all 80 sources are listed again from the
    // cache.
    EXPECT_EQ(same.parsedCount, 0);
    EXPECT_EQ(same.sources.size(), 80u);

    append(home.dir.path() + "/.copilot/session-state/cli5/events.jsonl",
           R"({"type":"user.message","data":{"content":"more"},"timestamp":"2026-01-01T10:00:02Z"})" "\n");
    append(home.storage + "/chatSessions/chat7.jsonl", R"({"kind":1,"k":["customTitle"],"v":"Named"})" "\n");
    std::filesystem::remove_all(home.dir.path() + "/.copilot/session-state/cli3");
    std::filesystem::remove(home.storage + "/chatSessions/chat9.jsonl");
    home.dir.file(".copilot/session-state/cli40/events.jsonl", cliLog("cli40", "new"));
    home.chat("chat40.jsonl", kInitial + "\n");
    const ScanOutput next = p.scan(home.ctx, cache);
    // cli5 and chat7 grew, cli40 and chat40 are new. The two removals need no reading, so with two
    // gone and two added the sources are 80 again.
    EXPECT_EQ(next.parsedCount, 4);
    std::set<std::string> keys;
    // Keys are paths, so a failed insertion would mean one file listed twice, which the count of
    // sources alone could hide.
    for (const CachedSource& s : next.sources) EXPECT_TRUE(keys.insert(s.key).second) << s.key;
    EXPECT_EQ(keys.size(), 80u);
    EXPECT_FALSE(keys.count(home.dir.path() + "/.copilot/session-state/cli3/events.jsonl"));
    EXPECT_FALSE(keys.count(home.storage + "/chatSessions/chat9.jsonl"));
    EXPECT_TRUE(keys.count(home.dir.path() + "/.copilot/session-state/cli40/events.jsonl"));
    EXPECT_TRUE(keys.count(home.storage + "/chatSessions/chat40.jsonl"));
}

}  // namespace copilot_vs_code_tests

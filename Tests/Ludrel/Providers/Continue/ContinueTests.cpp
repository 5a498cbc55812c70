#include <gtest/gtest.h>

#include "Ludrel/Providers/Cline/ClineRender.h"
#include "Ludrel/Providers/Continue/ContinueProvider.h"
#include "Ludrel/Providers/Kit/ToolSummary.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/Text.h"
#include "Ludrel/Providers/RealFiles.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/Trash.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace ludrel;
using ludrel::testing::homeContext;
using ludrel::testing::TempDir;

namespace {

TokenUsage tokensOf(const std::string& json) {
    std::string padded = json;
    padded.append(JSONText::kPadding, '\0');
    std::optional<JSONView> v = JSONLine::parse(std::string_view(padded.data(), json.size()), true);
    return ContinueProvider::tokens(*v);
}

}  // namespace

TEST(ContinueProvider, TokenRules) {
    struct Case {
        const char* usage;
        TokenUsage want;  // input, output, cacheRead, cacheWrite, reasoning
    } cases[] = {
        // The command line's Anthropic path: the prompt count is the uncached input.
        {R"({"prompt_tokens":9401,"completion_tokens":1121,"prompt_tokens_details":{"cache_write_tokens":7,"cache_read_tokens":50,"cached_tokens":50}})",
         {9401, 1121, 50, 7, 0}},
        // The OpenAI shape: the prompt count holds the cached tokens.
        {R"({"prompt_tokens":1000,"completion_tokens":200,"prompt_tokens_details":{"cached_tokens":600},"completion_tokens_details":{"reasoning_tokens":30}})",
         {400, 200, 600, 0, 30}},
        {R"({"promptTokens":1000,"completionTokens":200,"promptTokensDetails":{"cachedTokens":600}})", {400, 200, 600, 0, 0}},
        {R"({"promptTokens":1000,"completionTokens":200,"promptTokensDetails":{"cachedTokens":1500}})", {1000, 200, 1500, 0, 0}},
        {R"({"promptTokens":"1000","completionTokens":-5,"promptTokensDetails":{"cachedTokens":-5}})", {1000, 0, 0, 0, 0}},
        // Counts no call can have used are none, and the cache counts' sum does not wrap.
        {R"({"prompt_tokens":9223372036854775807,"completion_tokens":5,"prompt_tokens_details":{"cache_write_tokens":8000000000000000000,"cache_read_tokens":8000000000000000000},"completion_tokens_details":{"reasoning_tokens":-3}})",
         {0, 5, 8000000000000000000, 8000000000000000000, 0}},
    };
    for (const Case& c : cases) {
        const TokenUsage u = tokensOf(c.usage);
        EXPECT_EQ(u.input, c.want.input) << c.usage;
        EXPECT_EQ(u.output, c.want.output) << c.usage;
        EXPECT_EQ(u.cacheRead, c.want.cacheRead) << c.usage;
        EXPECT_EQ(u.cacheWrite, c.want.cacheWrite) << c.usage;
        EXPECT_EQ(u.reasoning, c.want.reasoning) << c.usage;
    }
}

TEST(ContinueProvider, RealCommandLineSessionTakesItsIndexDateAndReplyModels) {
    TOVARIN_NEEDS_REALFILES();
    const ludrel::testing::RealRun real("continue", "long");
    const ContinueProvider provider;
    const std::vector<SessionSummary> sessions = provider.scan(real.context(), {}).summaries();
    ASSERT_EQ(sessions.size(), 1u);
    const SessionSummary& s = sessions.front();
    EXPECT_EQ(s.source, "CLI");
    EXPECT_EQ(s.createdAt, DateParse::iso(std::string_view("2026-12-16T09:37:52.977Z")));  // "dateCreated" of sessions.json
    EXPECT_EQ(s.models, (std::map<std::string, int64_t>{{"claude-sonnet-4-5-20250929", 8}}));
    EXPECT_EQ(s.messageCount, real.expected().at("assistant_turns").get<int64_t>());
    EXPECT_NEAR(s.recordedCost.value_or(0), 0.093228, 1e-9);
    EXPECT_EQ(provider.resumeCommand(s),
              "cd /home/dev/rd/continue/long/ws/continue-long-demo && cn --fork 041cc6e2-964c-4c02-b5e5-bbf961eb0cfb");

    // The command line keeps its tools' results only in the calls' states: one result per call.
    const Transcript t = provider.transcript(s, real.context());
    size_t results = 0;
    for (const TranscriptItem& item : t.items) results += item.kind == TranscriptItem::Kind::toolResult;
    EXPECT_EQ(results, real.expected().at("tool_calls").size());
}

TEST(ContinueProvider, StateResultsReasoningTokensAndCanceledCalls) {
    TempDir dir;
    dir.file(".continue/sessions/sessions.json", R"([{"sessionId": "s", "title": "t"}, {"sessionId": "-rf", "title": "dash"}])");
    const std::string turn = R"({"history": [
        {"message": {"role": "user", "content": "list and write"}},
        {"message": {"role": "assistant", "content": "On it.", "usage": {"prompt_tokens": 100, "completion_tokens": 20},
                     "toolCalls": [{"id": "t1", "function": {"name": "Bash", "arguments": "{\"command\": \"ls\"}"}},
                                   {"id": "t2", "function": {"name": "Write", "arguments": "{\"filepath\": \"/w/a.txt\", \"content\": \"x\"}"}}]},
         "reasoning": {"text": "first list", "active": false},
         "toolCallStates": [{"toolCallId": "t1", "status": "done", "output": [{"name": "Bash", "content": "a.txt\nb.txt"}]},
                            {"toolCallId": "t2", "status": "canceled", "output": []}]}
    ]})";
    dir.file(".continue/sessions/s.json", turn);
    dir.file(".continue/sessions/-rf.json", turn);
    const ProviderContext ctx = homeContext(dir.path());
    const ContinueProvider provider;
    std::map<std::string, SessionSummary> byID;
    for (const SessionSummary& s : provider.scan(ctx, {}).summaries()) byID.emplace(s.nativeID(), s);
    ASSERT_EQ(byID.size(), 2u);
    const SessionSummary& s = byID.at("s");

    const Transcript t = provider.transcript(s, ctx);
    std::vector<std::pair<TranscriptItem::Kind, std::string>> items;
    for (const TranscriptItem& item : t.items) items.emplace_back(item.kind, item.text);
    using K = TranscriptItem::Kind;
    EXPECT_EQ(items, (std::vector<std::pair<K, std::string>>{{K::user, "list and write"}, {K::thinking, "first list"},
                                                             {K::assistant, "On it."}, {K::toolCall, ""},
                                                             {K::toolResult, "a.txt\nb.txt"}, {K::toolCall, ""}}));
    // The turn's usage shows on its reasoning, where the summary counts it.
    ASSERT_TRUE(t.items[1].tokens);
    EXPECT_EQ(t.items[1].tokens->output, 20);
    EXPECT_EQ(s.tokens.output, 20);

    // The canceled write wrote nothing.
    EXPECT_TRUE(provider.artifacts(s, ctx).artifacts.empty());
    EXPECT_EQ(s.artifactCount, 0);

    // An identifier that "cn --fork" would take for an option gets no command.
    EXPECT_FALSE(provider.resumeCommand(byID.at("-rf")));
}

TEST(ContinueProvider, IndexToolStatesAndFileOperations) {
    TempDir dir;
    dir.file(".continue/sessions/sessions.json", R"([
        {"sessionId": "a", "title": "Refactor login", "dateCreated": "2026-01-02T03:04:05Z", "workspaceDirectory": "file:///home/u/my%20app"},
        {"sessionId": "b", "session_id": "b", "title": "skipped"},
        {"sessionId": "empty", "dateCreated": 1767323045000}
    ])");
    dir.file(".continue/sessions/a.json", R"({"history": [
        {"message": {"role": "user", "content": [{"type": "text", "text": "Fix it"}]}},
        {"message": {"role": "assistant", "content": "", "toolCalls": [
            {"id": "t1", "function": {"name": "create_new_file", "arguments": "{\"filepath\": \"src/a.txt\", \"contents\": \"x\"}"}},
            {"id": "t2", "function": {"name": "multi_edit", "arguments": "{}"}},
            {"id": "t3", "function": {"name": "single_find_and_replace", "arguments": "{\"filepath\": \"/home/u/other/b.txt\"}"}}]},
         "toolCallStates": [
            {"toolCallId": "t2", "status": "errored", "parsedArgs": {"filepath": "src/c.txt", "edits": [{"old_string": "a", "new_string": "b"}]}},
            {"toolCallId": "t3", "status": "calling"}]},
        {"message": {"role": "tool", "toolCallId": "t1", "content": "created"}}
    ], "chatModelTitle": "Sonnet", "mode": "agent"})");
    dir.file(".continue/sessions/empty.json", R"({"history": []})");
    dir.file(".continue/sessions/orphan.json", R"({"history": []})");
    dir.file(".continue/sessions/.hidden.json", R"({"history": []})");
    const ProviderContext ctx = homeContext(dir.path());
    const ContinueProvider provider;
    std::map<std::string, SessionSummary> byID;
    for (const SessionSummary& s : provider.scan(ctx, {}).summaries()) byID.emplace(s.nativeID(), s);
    ASSERT_EQ(byID.size(), 2u);  // "orphan" has no turn and no index entry

    const SessionSummary& a = byID.at("a");
    EXPECT_EQ(a.title, "Refactor login");
    EXPECT_EQ(a.cwd, "/home/u/my app");
    EXPECT_EQ(a.source, "IDE");
    EXPECT_EQ(a.createdAt, DateParse::iso(std::string_view("2026-01-02T03:04:05Z")));
    EXPECT_EQ(a.toolCallCount, 3);
    EXPECT_EQ(a.toolErrorCount, 1);
    EXPECT_TRUE(a.pendingToolCall);  // t3 is still being called
    EXPECT_EQ(a.extras, (std::map<std::string, std::string>{{"Mode", "agent"}, {"Model", "Sonnet"}}));

    const ArtifactReport report = provider.artifacts(a, ctx);
    std::set<std::string> paths;
    for (const Artifact& f : report.artifacts) paths.insert(f.path);
    // The failed edit changed nothing; relative paths are under the session's folder.
    EXPECT_EQ(paths, (std::set<std::string>{"/home/u/my app/src/a.txt", "/home/u/other/b.txt"}));

    // A title given in the index alone reads the session again.
    const ScanOutput first = provider.scan(ctx, {});
    std::map<std::string, CachedSource> cache;
    for (const CachedSource& c : first.sources) cache[c.key] = c;
    EXPECT_EQ(provider.scan(ctx, cache).parsedCount, 0);
    dir.file(".continue/sessions/sessions.json", R"([{"sessionId": "orphan", "title": "Named later"}])");
    const ScanOutput renamed = provider.scan(ctx, cache);
    EXPECT_EQ(renamed.parsedCount, 3);  // every entry's stamp moved: "orphan" gained one, the others lost theirs
    bool named = false;
    for (const SessionSummary& s : renamed.summaries()) named = named || (s.nativeID() == "orphan" && s.title == "Named later");
    EXPECT_TRUE(named);

    const Transcript t = provider.transcript(a, ctx);
    ASSERT_FALSE(t.items.empty());
    EXPECT_EQ(t.items.front().text, "Fix it");
    EXPECT_EQ(byID.at("empty").promptCount, 0);
    dir.file(".continue/sessions/a.json", "[]");
    EXPECT_THROW(provider.transcript(a, ctx), ProviderError);
}

namespace {

// One command-line session in the shape "cn" writes, with what the editor adds: a pasted image and
// a web image, calls that errored, were canceled or are still running, tool messages with and
// without a call of their own, and a turn without usage. Its file URIs are percent-encoded as the
// editor writes them, the home's path too (it may hold a space).
std::string editorSession(const std::string& home) {
    return R"({"sessionId": "ed", "title": "Images and tools", "workspaceDirectory": "file://)" + Trash::percentEncodePath(home) + R"(/my%20app", "history": [
  {"message": {"role": "user", "content": [{"type": "text", "text": "What is in these?"},
      {"type": "imageUrl", "imageUrl": {"url": "data:image/jpeg;base64,QUJD"}},
      {"type": "imageUrl", "imageUrl": {"url": "https://example.com/cat.png"}},
      {"type": "imageUrl", "imageUrl": "data:image/png;base64,QUJD"}]}, "contextItems": []},
  {"message": {"role": "assistant", "content": "Reading.", "usage": {"completion_tokens": 5, "prompt_tokens": 100},
      "toolCalls": [{"id": "r1", "type": "function", "function": {"name": "Read", "arguments": "{\"filepath\":\"file://)" + Trash::percentEncodePath(home) + R"(/my%20app/a.txt\"}"}},
                    {"id": "w1", "type": "function", "function": {"name": "Write", "arguments": "{\"filepath\":\"b.txt\",\"content\":\"x\"}"}},
                    {"id": "w2", "type": "function", "function": {"name": "create_new_file", "arguments": "{\"filepath\":\"c.txt\",\"contents\":\"y\"}"}},
                    {"id": "b1", "type": "function", "function": {"name": "Bash", "arguments": "{\"command\":\"make\"}"}}]},
   "toolCallStates": [{"toolCallId": "r1", "status": "done", "output": [{"name": "Read", "content": "alpha"}]},
                      {"toolCallId": "w1", "status": "errored", "output": []},
                      {"toolCallId": "w2", "status": "canceled"},
                      {"toolCallId": "b1", "status": "calling"}]},
  {"message": {"role": "tool", "toolCallId": "r1", "content": "alpha again"}},
  {"message": {"role": "tool", "toolCallId": "elsewhere", "content": "from a call not in the file"}},
  {"message": {"role": "tool", "toolCallId": "elsewhere", "content": "the same call twice"}},
  {"message": {"role": "tool", "content": "no call named"}},
  {"message": {"role": "assistant", "content": "Still building."}},
  {"message": {"role": "user", "content": "   "}},
  {"message": "not an object"}
]})";
}

}  // namespace

TEST(ContinueProvider, EditorSessionTranscriptAndSummary) {
    TempDir dir;
    const std::string home = PathDisplay::home();
    const std::string file = dir.file(".continue/sessions/ed.json", editorSession(home));
    const ProviderContext ctx = homeContext(dir.path());
    const ContinueProvider provider;
    const std::vector<SessionSummary> sessions = provider.scan(ctx, {}).summaries();
    ASSERT_EQ(sessions.size(), 1u);
    const SessionSummary& s = sessions.front();

    // Replies are the assistant messages; a request only for the one with usage.
    EXPECT_EQ(s.promptCount, 1);
    EXPECT_EQ(s.messageCount, 2);
    EXPECT_EQ(s.requests, 1);
    EXPECT_EQ(s.activeMs, 0);
    EXPECT_EQ(s.toolCallCount, 4);
    EXPECT_EQ(s.toolErrorCount, 1);
    // "make" is still running: pending, and the last reply's text is no ending.
    EXPECT_TRUE(s.pendingToolCall);
    EXPECT_FALSE(s.endedOnAssistant);
    // The errored and the canceled writes wrote nothing.
    EXPECT_EQ(s.artifactCount, 0);
    EXPECT_EQ(s.cwd, home + "/my app");
    // No index entry: created when the file was made (or last written, where the file system keeps no birth time).
    EXPECT_EQ(s.createdAt, FS::created(file));

    const Transcript t = provider.transcript(s, ctx);
    using K = TranscriptItem::Kind;
    std::vector<std::pair<K, std::string>> items;
    for (const TranscriptItem& item : t.items) items.emplace_back(item.kind, item.kind == K::toolCall ? item.toolSummary.value_or("") : item.text);
    EXPECT_EQ(items, (std::vector<std::pair<K, std::string>>{
                         {K::user, "What is in these?"},
                         {K::assistant, "Reading."},
                         {K::toolCall, "Read ~/my app/a.txt"},
                         {K::toolResult, "alpha"},
                         {K::toolCall, "Write b.txt"},  // errored without output: no result made up
                         {K::toolCall, "Write c.txt"},
                         {K::toolCall, ToolSummary::describe("Bash", JSONText::parseObject(R"({"command":"make"})").value())},
                         {K::toolResult, "from a call not in the file"},
                         {K::toolResult, "no call named"},
                         {K::assistant, "Still building."},
                     }));
    // The pasted image keeps its data, the web one is a placeholder; ids are the history position
    // and the place in the content.
    ASSERT_EQ(t.items[0].images.size(), 2u);
    EXPECT_EQ(t.items[0].images[0], (TranscriptImage{"0-1", "image/jpeg", std::string("QUJD"), std::nullopt, std::nullopt}));
    EXPECT_EQ(t.items[0].images[1], (TranscriptImage{"0-2", "image/png", std::nullopt, std::nullopt, std::string("image")}));
    ASSERT_TRUE(t.items[1].tokens);
    EXPECT_EQ(t.items[1].tokens->output, 5);
    EXPECT_FALSE(t.items[3].isError);
    EXPECT_EQ(t.items[7].toolCallID, "elsewhere");
    EXPECT_FALSE(t.items[8].toolCallID);

    // The writes that never happened are no written files.
    EXPECT_TRUE(provider.artifacts(s, ctx).artifacts.empty());
}

TEST(ContinueProvider, OneLineTextsAndImages) {
    const std::string home = PathDisplay::home();
    struct Case {
        const char* name;
        std::string args;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"Write", R"({"filepath": "file://)" + Trash::percentEncodePath(home) + R"(/a%20b.txt"})", "Write ~/a b.txt"},
        {"create_new_file", R"({"filepath": "/tmp/n.txt"})", "Write /tmp/n.txt"},
        {"multi_edit", R"({"file_path": "rel/x.c"})", "Edit rel/x.c"},
        {"read_file_range", R"({"filepath": "/etc/hosts"})", "Read /etc/hosts"},
        // Only the exact names: any other falls back on the shared summary, "filepath" lent as "file_path".
        {"write", R"({"filepath": "/tmp/n.txt"})", ToolSummary::describe("write", JSONText::parseObject(R"({"filepath": "/tmp/n.txt", "file_path": "/tmp/n.txt"})").value())},
        {"read_currently_open_file", R"({"filepath": "/tmp/n.txt"})",
         ToolSummary::describe("read_currently_open_file", JSONText::parseObject(R"({"filepath": "/tmp/n.txt", "file_path": "/tmp/n.txt"})").value())},
        {"Write", R"({})", ToolSummary::describe("Write", JSONObject{})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContinueProvider::callSummary(c.name, JSONText::parseObject(c.args).value()), c.want) << c.name << " " << c.args;

    EXPECT_EQ(ClineRender::image("data:;base64,QUJD", "i"), (TranscriptImage{"i", "image/png", std::string("QUJD"), std::nullopt, std::nullopt}));
    EXPECT_EQ(ClineRender::image("data:image/gif,R0lG", "i")->mediaType, "image/gif");
    EXPECT_FALSE(ClineRender::image("data:image/png;base64", "i"));
    EXPECT_FALSE(ClineRender::image("https://example.com/a.png", "i"));
}

TEST(ContinueProvider, SummaryRulesOfTheIndexAndTheSessionTotals) {
    TempDir dir;
    dir.file(".continue/sessions/sessions.json", R"([{"sessionId": "a", "title": "Refactor login", "dateCreated": "2026-01-02T03:04:05Z"},
        {"sessionId": "b", "title": "Refactor login"}])");
    // A placeholder title does not take the index's; the session's totals stand in for replies
    // without usage, counting no request.
    dir.file(".continue/sessions/a.json", R"({"title": "New Session", "chatModelTitle": "gpt-x", "history": [
        {"message": {"role": "user", "content": "Hello there, fix the login"}},
        {"message": {"role": "assistant", "content": "Done."}}],
        "usage": {"promptTokens": 1200, "completionTokens": 300, "totalCost": 0.42}})");
    // Per-message usage: the totals add only their cost.
    dir.file(".continue/sessions/b.json", R"({"history": [
        {"message": {"role": "user", "content": "Hello there"}},
        {"message": {"role": "assistant", "content": "Hi.", "usage": {"promptTokens": 10, "completionTokens": 2}}, "promptLogs": [{"modelTitle": "gpt-y"}]}],
        "usage": {"promptTokens": 1200, "completionTokens": 300, "totalCost": 0.5}})");
    // Totals that are no counts (at the 64-bit limit) count nothing, and adding them up to decide
    // whether they count does not overflow.
    dir.file(".continue/sessions/c.json", R"({"history": [
        {"message": {"role": "user", "content": "Hello again"}},
        {"message": {"role": "assistant", "content": "Hi."}}],
        "usage": {"promptTokens": 9223372036854775807, "completionTokens": 9223372036854775807}})");
    const ProviderContext ctx = homeContext(dir.path());
    std::map<std::string, SessionSummary> byID;
    for (const SessionSummary& s : ContinueProvider().scan(ctx, {}).summaries()) byID.emplace(s.nativeID(), s);
    ASSERT_EQ(byID.size(), 3u);
    EXPECT_EQ(byID.at("c").tokens, TokenUsage{});
    const SessionSummary& a = byID.at("a");
    EXPECT_FALSE(a.generatedTitle);
    EXPECT_EQ(a.title, "Hello there, fix the login");
    EXPECT_EQ(a.createdAt, DateParse::iso(std::string_view("2026-01-02T03:04:05Z")));
    EXPECT_EQ(a.tokens.output, 300);
    EXPECT_EQ(a.requests, 0);
    EXPECT_NEAR(a.recordedCost.value_or(0), 0.42, 1e-12);
    EXPECT_TRUE(a.endedOnAssistant);
    const SessionSummary& b = byID.at("b");
    EXPECT_EQ(b.generatedTitle, "Refactor login");
    EXPECT_EQ(b.tokens.output, 2);
    EXPECT_EQ(b.requests, 1);
    EXPECT_EQ(b.models, (std::map<std::string, int64_t>{{"gpt-y", 1}}));
    EXPECT_NEAR(b.recordedCost.value_or(0), 0.5, 1e-12);
}

TEST(ContinueProvider, FileCaughtHalfWrittenIsReadAgainAtTheNextScan) {
    TempDir dir;
    const std::string file = dir.file(".continue/sessions/s.json", R"({"history": [{"message": {"role": "user", "content": "Hello th)");
    dir.file(".continue/sessions/arr.json", R"([{"message": {"role": "user", "content": "Hello there"}}])");
    const ProviderContext ctx = homeContext(dir.path());
    const ContinueProvider provider;
    const ScanOutput first = provider.scan(ctx, {});
    EXPECT_TRUE(first.summaries().empty());
    std::map<std::string, CachedSource> cache;
    for (const CachedSource& c : first.sources) cache[c.key] = c;
    // Finished without moving its stamp (same size and time would hide it from a kept source).
    dir.file(".continue/sessions/s.json", R"({"history": [{"message": {"role": "user", "content": "Hello there"}}]})");
    const auto second = provider.scan(ctx, cache).summaries();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second.front().firstPrompt, "Hello there");
}

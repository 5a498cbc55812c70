#include <gtest/gtest.h>

#include "Ludrel/Providers/Continue/ContinueProvider.h"
#include "Ludrel/Providers/RealFiles.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/JSONL.h"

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

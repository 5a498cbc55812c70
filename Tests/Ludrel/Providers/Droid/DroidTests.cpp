#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Ludrel/Providers/Droid/DroidBuilder.h"
#include "Ludrel/Providers/Droid/DroidProvider.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Util/Text.h"

using namespace ludrel;
using ludrel::testing::TempDir;

namespace {

// A few records in the shape Droid 0.225 writes.
const char* session = R"({"type":"session_start","id":"s-1","title":"Fix it","version":2,"cwd":"/w/proj"}
{"type":"message","timestamp":"2026-01-01T10:00:00Z","message":{"role":"user","content":[{"type":"text","text":"<system-reminder>\nModel: Mock Claude\n</system-reminder>"}]}}
{"type":"message","timestamp":"2026-01-01T10:00:01Z","message":{"role":"user","content":[{"type":"text","text":"Create a.txt"}]}}
{"type":"message","timestamp":"2026-01-01T10:00:02Z","message":{"role":"assistant","content":[{"type":"thinking","thinking":"hm"},{"type":"text","text":"On it."},{"type":"tool_use","id":"t1","name":"Create","input":{"file_path":"a.txt","content":"A\n"}}]}}
{"type":"message","timestamp":"2026-01-01T10:00:03Z","message":{"role":"user","content":[{"type":"tool_result","tool_use_id":"t1","isError":true,"content":[{"type":"text","text":"denied"},{"type":"image"}]}]}}
{"type":"compaction_state"}
{"type":"message","timestamp":"2026-01-01T10:20:00Z","message":{"role":"assistant","content":[{"type":"tool_use","id":"t2","name":"ApplyPatch","input":{"patch":"","input":"*** Begin Patch\n*** Update File: b.txt\n*** Move to: c.txt\n@@\n-x\n+y\n*** End Patch"}},{"type":"tool_use","name":"MultiEdit","input":{"file_path":"/w/proj/d.txt","edits":[{"old_str":"1","new_str":"2"},{"old_string":"3","new_string":"4"},5]}}]}}
{"type":"message","timestamp":"2026-01-01T10:20:01Z","message":{"role":"user","content":[{"type":"image","source":{"data":"QUJD","media_type":"image/jpeg"}}]}}
{"type":"message","timestamp":"2026-01-01T10:20:02Z","message":{"role":"assistant","content":[{"type":"text","text":"Done."}]}}
)";

const char* settings = R"({"model":"custom:Mock-Claude-0","reasoningEffort":"high","providerLock":"anthropic",
  "tokenUsage":{"inputTokens":1000,"outputTokens":90,"cacheCreationTokens":7,"cacheReadTokens":50,"thinkingTokens":9}})";

struct Home {
    TempDir dir;
    ProviderContext ctx;
    std::string log;
    Home() {
        ctx.home = dir.path();
        log = dir.file(".factory/sessions/-w-proj/s-1.jsonl", session);
        dir.file(".factory/sessions/-w-proj/s-1.settings.json", settings);
    }
};

SessionSummary scanOne(const Home& h) {
    const ScanOutput out = DroidProvider().scan(h.ctx, {});
    EXPECT_TRUE(out.errors.empty());
    auto all = out.summaries();
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? SessionSummary(AgentID::droid, "", {}) : all.front();
}

TEST(DroidBuilder, Apportion) {
    struct Case {
        int64_t total;
        std::vector<int64_t> weights, shares;
    };
    for (const Case& c : std::vector<Case>{{10, {1, 1, 1}, {3, 3, 4}}, {0, {5}, {0}}, {7, {0, 0}, {0, 0}}, {5, {}, {}}, {100, {1, 3}, {25, 75}}})
        EXPECT_EQ(DroidBuilder::apportion(c.total, c.weights), c.shares) << c.total;
}

TEST(DroidReader, SummaryOfASession) {
    Home h;
    const SessionSummary s = scanOne(h);
    EXPECT_EQ(s.nativeID(), "s-1");
    EXPECT_EQ(s.title, "Fix it");
    EXPECT_EQ(s.cwd, "/w/proj");
    EXPECT_EQ(s.agentVersion, "2");
    // The reminder-only message and the tool result are not prompts; an image alone is.
    EXPECT_EQ(s.promptCount, 2);
    EXPECT_EQ(s.firstPrompt, "Create a.txt");
    EXPECT_EQ(s.messageCount, 3);
    EXPECT_EQ(s.toolCallCount, 3);
    EXPECT_EQ(s.toolErrorCount, 1);
    EXPECT_EQ(s.toolCounts.at("MultiEdit"), 1);
    // a.txt (relative, joined to the folder), b.txt and c.txt from the patch's headers, d.txt.
    EXPECT_EQ(s.artifactCount, 4);
    // The patch call "t2" never got its result.
    EXPECT_FALSE(s.endedOnAssistant);
    EXPECT_TRUE(s.pendingToolCall);
    // The totals, spread over the two slots with replies; one request per reply.
    EXPECT_EQ(s.tokens, (TokenUsage{1000, 90, 50, 7, 9}));
    EXPECT_EQ(s.requests, 3);
    ASSERT_EQ(s.usage.size(), 2u);
    EXPECT_EQ(s.models.begin()->first, "mock-claude");
    EXPECT_EQ(s.extras.at("Provider"), "anthropic");
    EXPECT_EQ(s.extras.at("Compactions"), "1");
    EXPECT_EQ(s.storage.related.size(), 1u);
    EXPECT_EQ(*DroidProvider().resumeCommand(s), "cd /w/proj && droid --resume s-1");
}

TEST(DroidReader, NoSettingsStillCountsReplies) {
    Home h;
    std::filesystem::remove(DroidBuilder::settingsPath(h.log));
    const SessionSummary s = scanOne(h);
    EXPECT_EQ(s.tokens, TokenUsage{});
    EXPECT_EQ(s.requests, 3);
    EXPECT_EQ(s.extras.at("Tokens"), "Not recorded (no settings.json usage)");
}

TEST(DroidReader, ForeignLogsAndTheDataFolderItself) {
    Home h;
    // Not a Droid log: its first typed record decides, whatever follows.
    h.dir.file(".factory/sessions/-w-x/other.jsonl", "nope\n{\"type\":\"message\",\"message\":\"text\"}\n" + std::string(session));
    // A session run inside the data folder itself.
    h.dir.file(".factory/sessions/-x/own.jsonl", R"({"type":"session_start","id":"own","cwd":")" + h.dir.path() +
                                                     "/.factory\"}\n" + R"({"type":"message","message":{"role":"user","content":"hello there"}})" + "\n");
    const auto all = DroidProvider().scan(h.ctx, {}).summaries();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all.front().nativeID(), "s-1");
}

TEST(DroidReader, GrownLogResumesToTheSameSummary) {
    Home h;
    const std::string full(session);
    const size_t cut = full.find("{\"type\":\"compaction_state\"}") + 10;  // mid-line
    std::ofstream(h.log, std::ios::binary | std::ios::trunc) << full.substr(0, cut);
    ScanOutput first = DroidProvider().scan(h.ctx, {});
    std::map<std::string, CachedSource> cache;
    for (const CachedSource& src : first.sources) cache.emplace(src.key, src);
    ASSERT_TRUE(cache.begin()->second.resume);
    std::ofstream(h.log, std::ios::binary | std::ios::app) << full.substr(cut);
    const auto resumed = DroidProvider().scan(h.ctx, cache).summaries();
    ASSERT_EQ(resumed.size(), 1u);
    Home fresh;
    const SessionSummary whole = scanOne(fresh);
    EXPECT_EQ(resumed.front().promptCount, whole.promptCount);
    EXPECT_EQ(resumed.front().tokens, whole.tokens);
    EXPECT_EQ(resumed.front().requests, whole.requests);
    EXPECT_EQ(resumed.front().artifactCount, whole.artifactCount);
    EXPECT_EQ(resumed.front().extras, whole.extras);
}

TEST(DroidReader, RootsFromOverrideAndVariables) {
    TempDir dir;
    ProviderContext ctx;
    ctx.home = dir.path();
    const std::string a = dir.folder("a"), b = dir.folder("b"), logs = dir.folder("logs");
    dir.folder(".factory/sessions");
    ctx.env["DROID_SESSIONS_DIR"] = a + ", ,  " + b + "," + a + ",";
    ctx.overrides[AgentID::droid] = logs;
    EXPECT_EQ(DroidProvider::sessionRoots(ctx), (std::vector<std::string>{logs, a, b, dir.path() + "/.factory/sessions"}));
    // An override holding "sessions" is the data folder itself.
    const std::string data = dir.folder("data/projects");
    ctx.overrides[AgentID::droid] = "~/data";
    ctx.env.erase("DROID_SESSIONS_DIR");
    EXPECT_EQ(DroidProvider::factoryDir(ctx), dir.path() + "/data");
    EXPECT_EQ(DroidProvider::sessionRoots(ctx), std::vector<std::string>{data});
    ctx.overrides.clear();
    ctx.env["FACTORY_DIR"] = " ~/droid ";
    EXPECT_EQ(DroidProvider::factoryDir(ctx), dir.path() + "/droid");
    EXPECT_FALSE(DroidProvider().detect(ctx).isInstalled && !DroidProvider().detect(ctx).binaryPath);
    // Depth: three folders below a root, not four.
    dir.file("a/1/2/3/in.jsonl", session);
    dir.file("a/1/2/3/4/out.jsonl", session);
    ctx.env["DROID_SESSIONS_DIR"] = a;
    const auto files = DroidProvider::sessionFiles(ctx);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files.front().ends_with("in.jsonl"));
}

TEST(DroidReader, TranscriptAndWrittenFiles) {
    Home h;
    const SessionSummary s = scanOne(h);
    const DroidProvider p;
    const Transcript t = p.transcript(s, h.ctx);
    using K = TranscriptItem::Kind;
    std::vector<K> kinds;
    for (const auto& item : t.items) kinds.push_back(item.kind);
    EXPECT_EQ(kinds, (std::vector<K>{K::user, K::thinking, K::assistant, K::toolCall, K::toolResult, K::system, K::toolCall,
                                     K::toolCall, K::user, K::assistant}));
    EXPECT_EQ(t.items[3].model, "mock-claude");
    EXPECT_EQ(t.items[4].text, "denied\n[image]");
    EXPECT_TRUE(t.items[4].isError);
    EXPECT_EQ(t.items[5].text, "Context compacted");
    ASSERT_EQ(t.items[8].images.size(), 1u);
    EXPECT_EQ(t.items[8].images[0].id, "8-0");
    EXPECT_EQ(t.items[8].images[0].mediaType, "image/jpeg");
    EXPECT_EQ(t.notes.size(), 1u);

    const ArtifactReport r = p.artifacts(s, h.ctx);
    std::map<std::string, const Artifact*> by;
    for (const auto& a : r.artifacts) by[a.path] = &a;
    ASSERT_TRUE(by.count("/w/proj/a.txt"));
    ASSERT_TRUE(by.count("/w/proj/c.txt"));
    ASSERT_TRUE(by.count("/w/proj/d.txt"));
    EXPECT_EQ(by["/w/proj/d.txt"]->edits, 2);
    // The moved file's old path is deleted.
    ASSERT_TRUE(by.count("/w/proj/b.txt"));
    EXPECT_TRUE(by["/w/proj/b.txt"]->deleted);

    std::filesystem::remove(h.log);
    EXPECT_THROW(p.transcript(s, h.ctx), ProviderError);
}

}  // namespace

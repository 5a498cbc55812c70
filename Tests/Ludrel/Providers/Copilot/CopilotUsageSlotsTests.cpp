/*
 * Checks how a command-line session's event lines become usage figures: split shares a whole total
 * among weights without losing a unit, and a builder takes lines through ingest, in file order,
 * before summary is asked for. The second test sees such a split at work, as the totals of a
 * shutdown are shared among 15-minute slots.
 */
#include <gtest/gtest.h>

#include "Ludrel/Providers/Copilot/CopilotCLIBuilder.h"

using namespace ludrel;

TEST(CopilotCLIBuilder, SplitSpreadsWholeParts) {
    // The parts must add up to the total, so a leftover unit has to land somewhere definite: 7
    // over weights 1 and 3 is 1.75 and 5.25, and the odd unit joins the heavier weight, giving 1
    // and 6. When both weights are zero the last part takes everything.
    const struct {
        int64_t total;
        std::vector<double> weights;
        std::vector<int64_t> parts;
    } cases[] = {
        {10, {1, 1, 1}, {4, 3, 3}}, {7, {1, 3}, {1, 6}}, {5, {0, 0}, {0, 5}}, {0, {2, 1}, {0, 0}}, {3, {}, {}}, {5, {1, 2, 2}, {1, 2, 2}},
    };
    for (const auto& c : cases) EXPECT_EQ(CopilotCLIBuilder::split(c.total, c.weights), c.parts) << c.total;
}

// A run whose messages fall in two 15-minute slots, a compaction, then a shutdown: its totals are
// spread over the two slots by message count, the compaction booked at its own time.
TEST(CopilotCLIBuilder, ShutdownTotalsSpreadOverTheirSlotsWithCompactions) {
    auto event = [](const std::string& type, const std::string& data, const std::string& ts) {
        return R"({"type":")" + type + R"(","data":)" + data + R"(,"timestamp":")" + ts + "\"}";
    };
    CopilotCLIBuilder b("/h/.copilot/session-state/s/events.jsonl");
    for (const std::string& line : {
             event("session.start", R"({"sessionId":"s","selectedModel":"gpt-5","context":{"cwd":"/w"}})", "2026-01-01T10:00:00Z"),
             event("user.message", R"({"content":"go"})", "2026-01-01T10:00:01Z"),
             event("assistant.message", R"({"content":"a","outputTokens":5})", "2026-01-01T10:01:00Z"),
             event("assistant.message", R"({"content":"b","outputTokens":5})", "2026-01-01T10:20:00Z"),
             event("assistant.message", R"({"content":"c","outputTokens":5})", "2026-01-01T10:21:00Z"),
             event("session.compaction_complete",
                   R"({"compactionTokensUsed":{"model":"copilot/claude-sonnet-4.5","inputTokens":100,"cacheReadTokens":40,"outputTokens":9}})",
                   "2026-01-01T10:40:00Z"),
             event("session.compaction_complete", R"({"compactionTokensUsed":{"inputTokens":0}})", "2026-01-01T10:41:00Z"),
             event("session.shutdown",
                   R"({"totalPremiumRequests":1,"modelMetrics":{"gpt-5":{"requests":{"count":3},"usage":{"inputTokens":300,"outputTokens":30}}}})",
                   "2026-01-01T10:50:00Z"),
         })
        b.ingest(line);
    const std::optional<SessionSummary> s = b.summary(100, std::nullopt);
    ASSERT_TRUE(s);
    std::map<std::pair<int64_t, std::string>, std::pair<TokenUsage, int64_t>> buckets;
    for (const UsageBucket& u : s->usage) buckets[{u.slot, std::string(u.model)}] = {u.tokens, u.requests};
    // The division is exact, 1963624. One reply falls in this slot and two in the next, so 300
    // input tokens split into 100 and 200.
    const int64_t first = int64_t(1767261600 / 900);  // 10:00
    const auto gpt10 = buckets.at({first, "gpt-5"}), gpt15 = buckets.at({first + 1, "gpt-5"});
    EXPECT_EQ(gpt10.first.input, 100);
    EXPECT_EQ(gpt15.first.input, 200);
    EXPECT_EQ(gpt10.first.output + gpt15.first.output, 30);
    EXPECT_EQ(gpt10.second + gpt15.second, 3);
    // 10:40 lies in the third slot. The 100 input tokens include 40 read from cache, which leaves
    // 60.
    const auto compaction = buckets.at({first + 2, "claude-sonnet-4-5"});
    EXPECT_EQ(compaction.first.input, 60);
    EXPECT_EQ(compaction.first.cacheRead, 40);
    EXPECT_EQ(s->tokens.input, 360);
    // Three requests from the shutdown plus one for the compaction; the compaction with zero
    // tokens adds none.
    EXPECT_EQ(s->requests, 4);
}

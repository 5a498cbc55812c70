/*
 * Checks how CrushStore::summary turns a session row, its messages and its file versions into one
 * SessionSummary. The rows are built in memory by small helpers, so no database is opened and the
 * path passed in only has to show up in the storage reference. The tests cover when a session is
 * worth listing, how its cost is shared among replies, which parts count as prompts, tools and
 * artifacts, and how active time is added up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Ludrel/Providers/Crush/CrushStore.h"

namespace crush_summary_tests {

using namespace ludrel;
using CrushStore::FileVersion;
using CrushStore::MessageRow;
using CrushStore::PartRow;
using CrushStore::SessionRow;

namespace {

// The base time in seconds; messages are placed at offsets from it, so the expected spans can be
// read off the code.
constexpr double T = 1748856600;

// Sets created but not updated, and defaults to a real title so that a session without messages
// still gives a summary.
SessionRow row(std::string id, std::optional<std::string> title = "Fix it") {
    SessionRow r;
    r.id = std::move(id);
    r.title = std::move(title);
    r.created = T;
    return r;
}

// The id joins the role and the whole second, so two messages of one role need different times to
// get different ids. It must be built before role is moved from.
MessageRow msg(std::string role, double at, std::vector<PartRow> parts = {}) {
    MessageRow m;
    m.id = role + std::to_string(static_cast<int64_t>(at));
    m.role = std::move(role);
    m.created = at;
    m.updated = at;
    m.parts = std::move(parts);
    return m;
}

PartRow text(std::string t) { return PartRow{.type = "text", .text = std::move(t)}; }
PartRow call(std::string id, std::string name, std::optional<std::string> path = {}) {
    return PartRow{.type = "tool_call", .name = std::move(name), .callID = std::move(id), .filePath = std::move(path)};
}
// Answers the call whose callID equals id; a call that no result names stays pending.
PartRow result(std::string id, bool error = false) {
    return PartRow{.type = "tool_result", .resultFor = std::move(id), .isError = error};
}
PartRow finish(std::string reason) { return PartRow{.type = "finish", .finishReason = std::move(reason)}; }

// For sessions that must give a summary. If none comes back the test is marked failed, and the
// placeholder returned keeps the caller from dereferencing an empty optional.
SessionSummary summarize(const SessionRow& r, const std::vector<MessageRow>& m, const std::vector<FileVersion>& f = {},
                         std::optional<std::string> cwd = "/w") {
    std::optional<SessionSummary> s = CrushStore::summary(r, m, f, "/db/crush.db", cwd);
    EXPECT_TRUE(s.has_value());
    return s ? *s : SessionSummary(AgentID::crush, "missing", StorageRef{});
}

}  // namespace

// With no messages, the title alone decides: none, blanks only, "New Session" and "Generate a
// title" give no session at all.
TEST(CrushSummary, SessionsWithoutMessagesNeedARealTitle) {
    for (std::optional<std::string> title : {std::optional<std::string>(), std::optional<std::string>("New Session"),
                                             std::optional<std::string>("  \n"), std::optional<std::string>("Generate a title")})
        EXPECT_FALSE(CrushStore::summary(row("s", title), {}, {}, "/db", std::nullopt)) << title.value_or("(null)");

    const SessionSummary s = summarize(row("s", " Plan the port "), {});
    EXPECT_EQ(s.title, "Plan the port");
    EXPECT_EQ(s.promptCount, 0);
    EXPECT_EQ(s.messageCount, 0);
    // Neither an updated time nor a message exists here, so the created time stands in.
    EXPECT_EQ(s.updatedAt, s.createdAt);
    EXPECT_EQ(std::string(*s.source), "CLI");
    EXPECT_EQ(s.storage.key, "s");
    EXPECT_EQ(s.storage.path, "/db/crush.db");

    // With messages a default title still gives a session, titled by its prompt.
    const SessionSummary p = summarize(row("s", "New Session"), {msg("user", T, {text("Add a flag")})});
    EXPECT_FALSE(p.generatedTitle);
    EXPECT_EQ(p.title, "Add a flag");
}

TEST(CrushSummary, CostIsSplitOverRepliesAndSubAgentsLeaveItToTheParent) {
    SessionRow r = row("s");
    r.cost = 0.9;
    r.promptTokens = 800;
    r.completionTokens = 150;
    const std::vector<MessageRow> three = {msg("assistant", T), msg("assistant", T + 60), msg("assistant", T + 120)};
    const SessionSummary s = summarize(r, three);
    ASSERT_TRUE(s.recordedCost);
    EXPECT_NEAR(*s.recordedCost, 0.9, 1e-9);
    EXPECT_EQ(s.requests, 3);
    // The row's token numbers are not reported as usage; their sum, 800 + 150 = 950, appears only
    // as the context size.
    EXPECT_EQ(s.tokens, TokenUsage{});
    EXPECT_EQ(s.extras.at("Context (last step)"), "950 tokens");
    ASSERT_FALSE(s.usage.empty());
    // A bucket may hold several replies, so its cost is divided by its requests before the
    // comparison with 0.3.
    for (const UsageBucket& b : s.usage) EXPECT_NEAR(b.recordedCost.value_or(0) / b.requests, 0.3, 1e-9);

    // The child's cost of 2 must stay out of recordedCost, or adding up parent and child would
    // count it twice.
    SessionRow child = row("task");
    child.parentID = "s";
    child.cost = 2;
    const SessionSummary c = summarize(child, three);
    EXPECT_FALSE(c.recordedCost);
    EXPECT_EQ(c.extras.at("Cost"), "Counted in the parent session");
    EXPECT_EQ(std::string(*c.source), "Subagent");
    EXPECT_TRUE(c.isProgrammatic);

    // Also has a parent, but the "title-" id makes it a title session, which keeps its own cost.
    SessionRow titler = row("title-s");
    titler.parentID = "s";
    titler.cost = 0.01;
    const SessionSummary t = summarize(titler, three);
    EXPECT_NEAR(t.recordedCost.value_or(0), 0.01, 1e-12);
    EXPECT_EQ(std::string(*t.source), "Title");

    // Negative, zero, infinite and NaN costs are all treated as no cost, so none of them can spoil
    // a total.
    for (double bad : {-1.0, 0.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        SessionRow b = row("b");
        b.cost = bad;
        EXPECT_FALSE(summarize(b, three).recordedCost) << bad;
    }

    // A cost without replies is recorded once, without a request.
    SessionRow lone = row("lone");
    lone.cost = 0.25;
    const SessionSummary l = summarize(lone, {});
    EXPECT_NEAR(l.recordedCost.value_or(0), 0.25, 1e-12);
    EXPECT_EQ(l.requests, 0);
}

TEST(CrushSummary, PromptsToolsFilesAndEndState) {
    // One conversation that mixes the cases: hidden text, tool names in different letter case, a
    // failed call, a call without a result, and a prompt that is only an image.
    const std::vector<MessageRow> m = {
        msg("user", T, {text("Fix the cart"), PartRow{.type = "text", .text = "secret", .hidden = true}}),
        msg("assistant", T + 5,
            {call("c1", "write", "src/a.py"), call("c2", "edit", "src/b.py"), call("c3", "Write", "src/c.py"),
             call("c4", "WEB_SEARCH"), call("c5", "agentic_fetch"), call("c6", "view", "src/d.py")}),
        msg("tool", T + 6, {result("c1"), result("c2", true), result("c3"), result("c4"), result("c5")}),
        msg("user", T + 10, {PartRow{.type = "image_url"}}),
        msg("assistant", T + 15, {text("Done."), finish("end_turn")}),
    };
    const std::vector<FileVersion> files = {{"src/a.py", 0, T}, {"/w/src/e.py", 0, T}};
    const SessionSummary s = summarize(row("s"), m, files);
    EXPECT_EQ(s.promptCount, 2);  // the image-only message counts
    EXPECT_EQ(s.firstPrompt, "Fix the cart");
    EXPECT_EQ(s.lastPrompt, "Fix the cart");  // the image set no text
    EXPECT_EQ(s.messageCount, 2);
    // Every call counts, whether it succeeded, failed or was never answered.
    EXPECT_EQ(s.toolCallCount, 6);
    EXPECT_EQ(s.toolErrorCount, 1);
    // "WEB_SEARCH" is recognised in capitals, although "Write" is not accepted as the write tool.
    EXPECT_EQ(s.webSearches, 1);
    EXPECT_EQ(s.webFetches, 1);
    EXPECT_EQ(s.artifactCount, 2);  // a.py (written and stored once) and e.py; b.py failed, "Write" is no write tool
    EXPECT_TRUE(s.pendingToolCall);  // c6 has no result
    EXPECT_TRUE(s.endedOnAssistant);
    // Hidden text must not be findable through search.
    EXPECT_EQ(std::string_view(s.searchText).find("secret"), std::string_view::npos);

    // The last reply ends the session when it has text that is not blank and its finish reason is
    // not tool_use, error or canceled. A missing reason and content_filter both count as ended.
    struct Case {
        std::vector<PartRow> parts;
        bool ended;
    };
    const Case cases[] = {
        {{text("Done.")}, true},
        {{text("   ")}, false},
        {{text("Done."), finish("tool_use")}, false},
        {{text("Done."), finish("error")}, false},
        {{text("Done."), finish("canceled")}, false},
        {{text("Done."), finish("content_filter")}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(summarize(row("s"), {msg("user", T, {text("go")}), msg("assistant", T + 1, c.parts)}).endedOnAssistant,
                  c.ended);
}

TEST(CrushSummary, SummaryMessagesAndActiveSpans) {
    // Has the user role, yet must not count as a prompt because it is a summary; its 40 bytes
    // still count towards the size.
    MessageRow summaryMessage = msg("user", T + 100, {text("summary of it all")});
    summaryMessage.isSummary = true;
    summaryMessage.bytes = 40;
    MessageRow slow = msg("assistant", T + 1300);
    slow.finished = T + 1300 + 7200;  // two hours: counts at most 30 minutes
    const std::vector<MessageRow> m = {
        msg("user", T, {text("start")}),
        msg("assistant", T + 60),  // the first span: prompt to reply, 60 s
        summaryMessage,
        slow,  // 20 minutes after the last work: a new span
    };
    const SessionSummary s = summarize(row("s"), m);
    EXPECT_EQ(s.promptCount, 1);
    EXPECT_EQ(s.sizeBytes, 40);
    // The last finish time is used in full, T + 8500, even though active time caps the same reply.
    EXPECT_EQ(s.updatedAt, T + 1300 + 7200);
    // 60 s for the first span plus the capped 1800 s gives 1860 s, or 1,860,000 ms; the idle gap
    // between the spans adds nothing.
    EXPECT_EQ(s.activeMs, (60 + 1800) * 1000);
}

}  // namespace crush_summary_tests

// A session followed end to end with the real Claude Code and Codex readers: the fixture log loads,
// grows by two lines, loads again from the stored cursor, and the conversation keeps its rows and its
// place at the bottom.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "Ludrel/Providers/Claude/ClaudeProvider.h"
#include "Ludrel/Providers/Codex/CodexProvider.h"
#include "Corvane/Store/AgentStore.h"
#include "Corvane/Store/ConversationState.h"
#include "Corvane/Store/SessionDocument.h"
#include "Corvane/Views/Conversation/ConversationView.h"
#include "Corvane/Views/List/LazyList.h"
#include "Support/AppFakes.h"

namespace conversation_end_to_end_tests {

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// A case pairs a log with the reader that understands it. The appended text is written raw to the
// end of the copied log, so it has to bring its own newlines.
struct Case {
    const char* name;
    ludrel::AgentID agent;
    const char* fixture;  // under Tests/fixtures
    std::string appended;
};

// One user line and one assistant line. The test expects exactly two more rows with the question
// second from last, so a change in number or order here breaks its checks.
const std::string claudeLines =
    R"({"type":"user","message":{"role":"user","content":"One more question"},"uuid":"u-x1","timestamp":"2025-10-01T10:00:00.000Z","sessionId":"s"})"
    "\n"
    R"({"type":"assistant","message":{"id":"msg_X1","type":"message","role":"assistant","model":"claude-sonnet-4-5-20250929","content":[{"type":"text","text":"Here is **the answer**."}]},"uuid":"u-x2","timestamp":"2025-10-01T10:00:01.000Z","sessionId":"s"})"
    "\n";
// The question has the same wording as in the other case because both share one assertion on its
// text.
const std::string codexLines =
    R"({"timestamp":"2025-09-15T11:00:00.000Z","type":"event_msg","payload":{"type":"user_message","message":"One more question","kind":"plain"}})"
    "\n"
    R"({"timestamp":"2025-09-15T11:00:01.000Z","type":"response_item","payload":{"type":"message","role":"assistant","content":[{"type":"output_text","text":"Here is the answer."}]}})"
    "\n";

}  // namespace

TEST(ConversationEndToEnd, GrowingLogsAppendRowsFromTheStoredCursor) {
    const Case cases[] = {
        {"claude", ludrel::AgentID::claude, "claude/home/.claude/projects/-home-dev-proj/0b5c1a9e-6f1d-4c3e-9a51-2f8d3c4e5a01.jsonl", claudeLines},
        {"codex", ludrel::AgentID::codex,
         "codex/home/.codex/sessions/2025/09/15/rollout-2025-09-15T10-00-00-0199a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b.jsonl", codexLines},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const fs::path source = fs::path(TOVARIN_FIXTURES) / c.fixture;
        const std::string log = dir.path().toStdString() + "/" + source.filename().string();
        // The test appends to the log, so it works on a copy and the fixture stays as it was for
        // the next run.
        fs::copy_file(source, log);
        ludrel::SessionSummary summary(c.agent, "s", ludrel::StorageRef::file(log));
        summary.sizeBytes = int64_t(fs::file_size(log));
        summary.updatedAt = 100.0;

        // The reader, the cursor list and the clock are declared before the document, which holds
        // callbacks and a pointer to them, so they are destroyed after it.
        std::unique_ptr<ludrel::AgentProvider> reader;
        if (c.agent == ludrel::AgentID::claude) reader = std::make_unique<ludrel::ClaudeProvider>();
        else reader = std::make_unique<ludrel::CodexProvider>();
        std::vector<std::optional<int64_t>> cursorsGiven;

        corvane::testing::FakeScheduler clock;
        SessionDocument::Services services;
        services.scheduler = &clock;
        services.parse = [&](const ludrel::SessionSummary& s, const ludrel::ProviderContext& ctx,
                             const std::optional<ludrel::TranscriptCursor>& cursor) {
            // Each parse leaves one entry: the offset it was handed, or nullopt when it got no
            // cursor. The entry is made before the real reader runs.
            cursorsGiven.push_back(cursor ? std::optional<int64_t>(cursor->offset()) : std::nullopt);
            return reader->transcriptResuming(s, ctx, cursor);
        };
        services.readArtifacts = [](const ludrel::SessionSummary&, const ludrel::ProviderContext&) { return ludrel::ArtifactReport::empty(); };
        // Deferred work runs at once inside the call, so the test has no thread to wait for.
        services.defer = [](const QString&, std::function<void()> work) { work(); };
        SessionDocument doc(summary.id(), std::move(services));
        // The session is working, so the conversation follows it at its bottom.
        AgentStore store(c.agent);
        store.setLive({{doc.id(), ludrel::LiveState::running}});
        ConversationState state(doc, &store, nullptr, c.agent, summary.sizeBytes, {});
        ConversationView view(state);
        // The test never refreshes the view itself; the rows it checks arrive through this signal.
        QObject::connect(&state, &ConversationState::changed, &view, &ConversationView::refresh);
        view.resize(900, 500);
        view.show();

        doc.load(summary);
        clock.advance(0);
        ASSERT_TRUE(doc.transcript());
        ASSERT_FALSE(doc.error()) << *doc.error();
        // Kept as an object of its own, to compare with the rows after the second load.
        const ludrel::ConvRowList first = doc.rows();
        ASSERT_FALSE(first.empty());
        ASSERT_TRUE(doc.cursor());
        const int64_t storedOffset = doc.cursor()->offset();
        // Both must hold before the log grows, or the check at the end would not show that the
        // place was kept.
        ASSERT_TRUE(view.following());
        ASSERT_TRUE(view.list()->pinnedToBottom());

        // The temporary stream closes at the end of this statement, which flushes the text before
        // the file size is read.
        std::ofstream(log, std::ios::app) << c.appended;
        summary.sizeBytes = int64_t(fs::file_size(log));
        summary.updatedAt = 200.0;
        clock.advance(5);
        doc.load(summary);
        clock.advance(5);

        ASSERT_EQ(cursorsGiven.size(), 2u);
        EXPECT_EQ(cursorsGiven[0], std::nullopt);
        EXPECT_EQ(cursorsGiven[1], storedOffset);  // the reader continued from the stored cursor
        const ludrel::ConvRowList& second = doc.rows();
        // With 10 rows at first there must now be 12, the question at index 10 and the answer at
        // 11. A mismatch stops here, before the indexing below.
        ASSERT_EQ(second.size(), first.size() + 2);
        for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(second[i].id, first[i].id);
        EXPECT_EQ(second[second.size() - 2].item.text, "One more question");
        EXPECT_EQ(doc.version(), 2);
        EXPECT_EQ(view.shownRowIDs().back(), second.back().id);
        EXPECT_TRUE(view.list()->pinnedToBottom());
        // Content of 1300 in a viewport of 480 puts the bottom at 820; content shorter than the
        // viewport gives 0, not a negative offset.
        EXPECT_NEAR(view.list()->scrollOffset(),
                    std::max(0.0, view.list()->contentHeight() - view.list()->viewport()->height()), 1.0);
    }
}

}  // namespace conversation_end_to_end_tests

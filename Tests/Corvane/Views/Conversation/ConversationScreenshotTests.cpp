// Screenshots of the conversation under build/artifacts/transcript/, light and dark: every turn kind,
// tool cards folded, open and failed, long code folded and wide code scrolled, a Markdown reply with
// every block kind, find with marks, the loading, failed and empty states, and a session of every
// agent's real home whose reader exists. Each is compared with its baseline (Support/ShotBaseline.h):
// the light shots of the made-up states at full detail, their dark twins and the real homes as
// thumbnails (coarse for the real homes' dark twins).
#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <filesystem>

#include "Ludrel/Providers/ProviderRegistry.h"
#include "CorvaneTheme/AgentTheme.h"
#include "Corvane/Views/Conversation/ConversationView.h"
#include "Corvane/Views/Conversation/ToolTurn.h"
#include "Corvane/Views/List/LazyList.h"
#include "Support/ConversationFakes.h"
#include "Support/HomeCopy.h"
#include "Support/ShotBaseline.h"
#include "RealFilesFolder.h"

namespace conversation_screenshot_tests {

using namespace corvane;
using Kind = ludrel::TranscriptItem::Kind;
namespace fs = std::filesystem;

namespace {

using ShotModel = corvane::testing::FakeConversationModel;

ludrel::Transcript sample() {
    const std::string markdown =
        "## Plan\n\nThe **parser** keeps `state` between reads; see [the docs](https://example.com).\n\n"
        "1. Read the log\n2. Build the rows\n   - nested detail\n- [x] done\n- [ ] open\n\n"
        "> A quoted remark\n\n| file | lines |\n|---|---:|\n| a.cpp | 120 |\n| b.cpp | 80 |\n| c.cpp | 7 |\n\n"
        "```cpp\nint main() {\n  // entry\n  return 42;\n}\n```\n\n---\n\nDone.";
    std::string longOutput;
    for (int i = 0; i < 40; ++i) longOutput += "PASS test_" + std::to_string(i) + " (0.01 s)\n";
    ludrel::TranscriptBuilder b;
    b.add(Kind::user, "Fix the **login** bug and add a cart total", {.at = 1.75e9});
    b.add(Kind::thinking, "The login handler compares the password hash before trimming the input, so a trailing space fails.");
    b.add(Kind::assistant, markdown, {.at = 1.75e9 + 5, .model = "claude-sonnet-4-5-20250929"});
    b.add(Kind::toolCall, "", {.toolName = "Bash", .toolCallID = "1", .toolInput = "npm test -- --grep login", .toolSummary = "Run the login tests"});
    b.add(Kind::toolResult, longOutput, {.toolCallID = "1"});
    b.add(Kind::toolCall, "", {.toolName = "Edit", .toolCallID = "2", .toolInput = std::string(180, '=') + " wide line"});
    b.add(Kind::toolResult, "Error: file is read-only", {.toolCallID = "2", .isError = true});
    b.add(Kind::system, "Context compacted: 12,345 tokens summarised into a recap that the agent keeps reading from here on.");
    b.add(Kind::assistant, "All tests pass now.", {.at = 1.75e9 + 60, .model = "claude-sonnet-4-5-20250929"});
    return b.build();
}

// The light shot of a made-up state holds every pixel; the dark one repeats its layout in other colours.
// A real home's light shot is kept as a thumbnail, its dark twin coarse.
corvane::testing::ShotDetail detailFor(Appearance appearance, bool real = false) {
    using corvane::testing::ShotDetail;
    if (real) return appearance == Appearance::light ? ShotDetail::thumbnail : ShotDetail::coarse;
    return appearance == Appearance::light ? ShotDetail::full : ShotDetail::thumbnail;
}

void shoot(QWidget& view, const QString& name, Appearance appearance, bool real = false) {
    // A card opened in place reaches the list through a few layout passes.
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    const QImage img = corvane::testing::stillShot(&view);
    EXPECT_TRUE(corvane::testing::matchesBaseline(img, "transcript",
                                                  name + (appearance == Appearance::dark ? "-dark" : "-light"),
                                                  detailFor(appearance, real)));
}

// The longest session of each agent's "long" run in the real files (four prompts, a file written, a
// shell command), read by the agent's own reader from a copy of its home: the agent and its
// transcript, for every agent whose reader exists.
std::vector<std::pair<std::string, ludrel::Transcript>> realTranscripts() {
    const fs::path root(TOVARIN_REALFILES);
    EXPECT_TRUE(fs::exists(root)) << root;
    std::vector<std::pair<std::string, ludrel::Transcript>> out;
    for (const auto& agentDir : fs::directory_iterator(root)) {
        if (!agentDir.is_directory() || !fs::exists(agentDir.path() / "long" / "home")) continue;
        const std::string folder = agentDir.path().filename().string();
        const auto agent = ludrel::agentIDFromRaw(folder == "auggie" ? "augment" : folder);
        const ludrel::AgentProvider* reader = agent ? ludrel::ProviderRegistry::provider(*agent) : nullptr;
        if (!reader) continue;
        QTemporaryDir home;
        corvane::testing::copyHome(agentDir.path() / "long" / "home", home.path().toStdString());
        ludrel::ProviderContext ctx;
        ctx.home = home.path().toStdString();
        const std::vector<ludrel::SessionSummary> sessions = reader->scan(ctx, {}).summaries();
        const auto longest = std::max_element(sessions.begin(), sessions.end(), [](const auto& a, const auto& b) {
            return a.messageCount < b.messageCount;
        });
        EXPECT_NE(longest, sessions.end()) << folder;
        if (longest != sessions.end()) out.emplace_back(folder, reader->transcript(*longest, ctx));
    }
    return out;
}

// The conversation's background as the window gives it, in Claude Code's theme.
void themeHost(QWidget& host, Appearance appearance) {
    setThemeOverride(&host, &Themes::of(ludrel::AgentID::claude));
    setAppearanceOverride(&host, appearance);
    host.resize(1000, 1500);
    host.setAutoFillBackground(true);
    QPalette pal = host.palette();
    pal.setColor(QPalette::Window, Themes::of(ludrel::AgentID::claude).bg.in(appearance));
    host.setPalette(pal);
}

}  // namespace

TEST(ConversationScreenshots, EveryStateLightAndDark) {
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        ShotModel m;
        m.snap.agent = ludrel::AgentID::claude;
        QWidget host;
        themeHost(host, appearance);
        auto* view = new ConversationView(m, &host);
        view->resize(1000, 1500);
        host.show();

        m.snap.loading = true;
        view->refresh();
        shoot(*view, "loading", appearance);
        m.snap.loading = false;
        m.snap.error = "The session file could not be read: permission denied.";
        view->refresh();
        shoot(*view, "failed", appearance);
        m.snap.error.reset();
        m.snap.hasTranscript = true;
        view->refresh();
        shoot(*view, "empty", appearance);

        m.setTranscript(sample());
        view->refresh();
        shoot(*view, "turns", appearance);
        // The reply shown block by block keeps its header line.
        QWidget* header = view->itemWidgetForRow(2);
        ASSERT_TRUE(header);
        EXPECT_GE(header->height(), 20);
        // Tool cards opened: folded long output, a wide line scrolled sideways, a failure.
        for (ToolTurn* card : view->findChildren<ToolTurn*>()) card->setOpen(true);
        shoot(*view, "tools-open", appearance);

        view->toggleFind();
        view->setQuery("login");
        QSignalSpy spy(view, &ConversationView::searchFinished);
        ASSERT_TRUE(spy.wait(3000));
        EXPECT_FALSE(view->matchIDs().empty());
        shoot(*view, "find", appearance);
        view->closeFind();
    }
}

TEST(ConversationScreenshots, RealTranscriptsLightAndDark) {
    TOVARIN_NEEDS_REALFILES();
    const std::vector<std::pair<std::string, ludrel::Transcript>> real = realTranscripts();
    EXPECT_GE(real.size(), 12u);
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        QWidget host;
        themeHost(host, appearance);
        host.show();
        for (const auto& [folder, transcript] : real) {
            SCOPED_TRACE(folder);
            EXPECT_FALSE(transcript.items.empty());
            ShotModel model;
            model.snap.agent = *ludrel::agentIDFromRaw(folder == "auggie" ? "augment" : folder);
            model.setTranscript(transcript);
            auto* realView = new ConversationView(model, &host);
            realView->resize(1000, 1500);
            realView->show();
            realView->raise();
            shoot(*realView, QString::fromStdString("real-" + folder), appearance, true);
            delete realView;
        }
    }
}

// A tool card opened on a long output, folded to its preview, and one whose wide input scrolls
// sideways, scrolled half way: each card alone on the conversation's background.
TEST(ConversationScreenshots, FoldedAndScrolledCodeLightAndDark) {
    std::string longOutput;
    for (int i = 0; i < 40; ++i) longOutput += "PASS test_" + std::to_string(i) + " (0.01 s)\n";
    ludrel::TranscriptBuilder b;
    b.add(Kind::toolCall, "", {.toolName = "Bash", .toolCallID = "1", .toolInput = "npm test", .toolSummary = "Run the tests"});
    b.add(Kind::toolResult, longOutput, {.toolCallID = "1"});
    std::string wide = "const routes = [";
    for (int i = 0; i < 24; ++i) wide += "\"/api/v1/item" + std::to_string(i) + "\", ";
    b.add(Kind::toolCall, "", {.toolName = "Write", .toolCallID = "2", .toolInput = wide + "];\nexport default routes;"});
    const ludrel::Transcript t = b.build();

    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        for (auto [name, call, result] : {std::tuple{"card-folded", 0, 1}, std::tuple{"code-scrolled", 2, -1}}) {
            QWidget host;
            setThemeOverride(&host, &Themes::of(ludrel::AgentID::claude));
            setAppearanceOverride(&host, appearance);
            host.setAutoFillBackground(true);
            QPalette pal = host.palette();
            pal.setColor(QPalette::Window, Themes::of(ludrel::AgentID::claude).bg.in(appearance));
            host.setPalette(pal);
            auto* layout = new QVBoxLayout(&host);
            layout->setContentsMargins(28, 18, 28, 18);
            std::optional<ludrel::TranscriptItem> answer;
            if (result >= 0) answer = t.items[std::size_t(result)];
            auto* card = new ToolTurn(t.items[std::size_t(call)], answer, std::nullopt, &host);
            layout->addWidget(card);
            card->setOpen(true);
            host.resize(760, 10);
            host.show();
            QApplication::processEvents();
            host.resize(760, layout->totalHeightForWidth(760));
            QApplication::processEvents();
            if (result >= 0) {
                EXPECT_EQ(card->findChildren<QScrollArea*>().size(), 0) << "the output wraps";
            } else {
                const QList<QScrollArea*> scrollers = card->findChildren<QScrollArea*>();
                ASSERT_EQ(scrollers.size(), 1);
                QScrollBar* bar = scrollers[0]->horizontalScrollBar();
                ASSERT_GT(bar->maximum(), 0);
                bar->setValue(bar->maximum() / 2);
                QApplication::processEvents();
            }
            shoot(host, name, appearance);
        }
    }
}

}  // namespace conversation_screenshot_tests

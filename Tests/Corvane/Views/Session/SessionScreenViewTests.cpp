// The session screen's view and tabs over a stand-in model, and the session window over a root state of
// fakes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "Corvane/Store/SessionDocument.h"
#include "Corvane/Store/SessionScreenState.h"
#include "Corvane/Theme/AgentTheme.h"
#include "Corvane/Theme/Appearance.h"
#include "Corvane/Theme/Fonts.h"
#include "Corvane/Views/Components/AnimationGate.h"
#include "Corvane/Views/Components/Buttons.h"
#include "Corvane/Views/Components/FoldHeight.h"
#include "Corvane/Views/Components/Segments.h"
#include "Corvane/Views/Overlay/ContextMenus.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Session/ArtifactsTab.h"
#include "Corvane/Views/Session/InsightsTab.h"
#include "Corvane/Views/Session/PromptsTab.h"
#include "Corvane/Views/Session/SessionHeader.h"
#include "Corvane/Views/Session/SessionScreenView.h"
#include "Corvane/Views/Shell/SessionWindow.h"
#include "Support/AppFakes.h"
#if TOVARIN_DEV_TOOLS
#include "Support/HangDetectorOn.h"
#endif
#include "Support/SessionScreenFakes.h"

namespace session_screen_view_tests {

using namespace corvane;
using namespace corvane::testing;
using ludrel::AgentID;
using ludrel::LiveState;
using ludrel::SessionSummary;

TEST(SessionScreenView, HeaderFollowsTheSnapshotAndTheTabBarTheCounts) {
    FakeScreen model;
    model.set(sample());
    model.snap.terminal = "Terminal";
    model.snap.back = "Claude Code";
    model.snap.agentName = "Claude Code";
    SessionScreenView view(model, namedTabs());
    view.resize(900, 700);
    view.show();
    SessionHeader* header = view.header();
    EXPECT_EQ(header->titleLabel()->text(), "Make the importer skip broken rows and report them");
    EXPECT_FALSE(header->resumeButton()->isVisibleTo(&view));
    EXPECT_FALSE(header->liveBadge()->isVisibleTo(&view));
    EXPECT_FALSE(header->deletedBadge()->isVisibleTo(&view));
    EXPECT_EQ(header->pillTexts().mid(0, 2), (QStringList{"fix/broken-rows", "VS Code"}));
    EXPECT_EQ(header->folderLabel()->accessibleDescription(), "/home/user/src/importer");
    EXPECT_EQ(header->starButton()->accessibleDescription(), "Add to Favorites");
    EXPECT_EQ(view.tabBar()->segmentRect(3).isEmpty(), false);
    EXPECT_EQ(view.tabContent()->objectName(), "conversation");

    model.snap.resume = true;
    model.snap.terminal = "Ghostty";
    model.snap.favorite = true;
    model.snap.live = LiveState::waiting;
    view.refresh();
    settle();
    EXPECT_TRUE(header->resumeButton()->isVisibleTo(&view));
    EXPECT_EQ(header->resumeButton()->accessibleDescription(), "Resume this session in Ghostty");
    EXPECT_EQ(header->resumeItems()[1].title, "Resume in Ghostty");
    EXPECT_EQ(header->starButton()->accessibleDescription(), "Remove from Favorites");
    EXPECT_TRUE(header->liveBadge()->isVisibleTo(&view));

    QTest::mouseClick(header->starButton(), Qt::LeftButton);
    QTest::mouseClick(header->resumeButton(), Qt::LeftButton);
    for (const PopupItem& item : header->moreItems())
        if (item.title == "Copy Session ID" || item.title == "Open in New Window") item.action();
    EXPECT_EQ(model.calls, (std::vector<std::string>{"favorite", "resume", "window", "copyID"}));
}

#if TOVARIN_DEV_TOOLS  // the detector exists with the developer tools only
TEST(SessionScreenView, EachRefreshReportsTheScreenAndItsHeaderToTheHangDetector) {
    FakeScreen model;
    model.set(sample());
    SessionScreenView view(model, namedTabs());
    HangDetectorOn on;
    HangDetector::beginPass();
    view.refresh();
    EXPECT_EQ(HangDetector::passCounts(), (std::map<std::string, int, std::less<>>{{"SessionDetailView.body", 1}, {"SessionHeader.body", 1}}));
    // Without a session there is no header to draw.
    model.snap.session.reset();
    HangDetector::beginPass();
    view.refresh();
    EXPECT_EQ(HangDetector::passCounts(), (std::map<std::string, int, std::less<>>{{"SessionDetailView.body", 1}}));
}
#endif

TEST(SessionScreenView, OnlyTheChosenTabExistsAndARemovedTranscriptLeavesInsights) {
    FakeScreen model;
    model.set(sample());
    SessionScreenView view(model, namedTabs());
    view.show();
    QPointer<QWidget> conversation = view.tabContent();
    model.selectTab(DetailTab::prompts);
    view.refresh();
    EXPECT_TRUE(conversation.isNull());
    EXPECT_EQ(view.tabContent()->objectName(), "prompts");

    SessionSummary removed = sample();
    removed.removedAt = 1'749'000'000.0;
    model.set(removed);
    view.refresh();
    EXPECT_EQ(view.tabContent()->objectName(), "transcriptDeleted");
    EXPECT_TRUE(view.header()->deletedBadge()->isVisibleTo(&view));
    model.selectTab(DetailTab::insights);
    view.refresh();
    EXPECT_EQ(view.tabContent()->objectName(), "insights");

    model.snap.session.reset();
    view.refresh();
    EXPECT_TRUE(view.showsNotFound());
}

TEST(SessionWindow, TurnsIntoTheScreenWhenTheSessionAppearsAndKeepsItsDialogsToItself) {
    ModelRig rig;
    rig.addReader(AgentID::claude);
    AppModel& app = rig.make();
    auto build = [&app](const std::string& id, QWidget* parent) {
        const SessionScreenState::Parts parts{app.feed(), app.operations(), app.appContext()};
        auto* state = new SessionScreenState(parts, id, nullptr, {});
        auto* view = new SessionScreenView(*state, namedTabs(), parent);
        state->setParent(view);
        QObject::connect(state, &SessionScreenState::changed, view, &SessionScreenView::refresh);
        return std::make_pair(state, view);
    };
    SessionWindow* first = SessionWindow::open("claude:one", build, rig.toaster.get());
    SessionWindow* second = SessionWindow::open("claude:two", build, rig.toaster.get());
    EXPECT_EQ(SessionWindow::open("claude:one", build, rig.toaster.get()), first);
    EXPECT_TRUE(first->showsEmpty());
    EXPECT_EQ(first->size(), QSize(980, 820));

    app.feed().publish(AgentID::claude, ludrel::SessionList({makeSession(AgentID::claude, "one", rig.clock.wall),
                                                             makeSession(AgentID::claude, "two", rig.clock.wall)}));
    rig.clock.drain();
    EXPECT_FALSE(first->showsEmpty());
    EXPECT_FALSE(second->showsEmpty());
    EXPECT_EQ(first->windowTitle(), "prompt of one");
    // The screen was made before its session was known, in its agent's theme all the same.
    const QFont display = Fonts::font(19, Weight::bold, Themes::of(AgentID::claude).displayFont);
    EXPECT_EQ(first->screen()->header()->titleLabel()->font().family(), display.family());

    ContextMenus::centerFor(first->screen()->header()).confirm("Sure?", std::nullopt, std::nullopt, "Yes", false, "No", nullptr, {});
    EXPECT_TRUE(first->overlays().dialog().has_value());
    EXPECT_FALSE(second->overlays().dialog().has_value());
    EXPECT_FALSE(OverlayCenter::main().dialog().has_value());
    first->overlays().dismissAll();

    QPointer<SessionWindow> closing = second;
    QTest::keyClick(second, Qt::Key_Escape);
    settle();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closing.isNull());
    EXPECT_EQ(SessionWindow::find("claude:two"), nullptr);
    delete first;
}


TEST(SessionTabs, PromptsAreNumberedFilteredAndCopied) {
    FakeScreen model;
    model.set(sample());
    PromptsTab tab(model);
    EXPECT_TRUE(tab.showsSpinner());
    EXPECT_FALSE(tab.copyAllButton()->isEnabled());
    model.transcript = sampleTranscript();
    model.load();
    EXPECT_FALSE(tab.showsSpinner());
    EXPECT_EQ(tab.cardNumbers(), (std::vector<int>{1, 2, 3}));
    model.newestFirst = true;
    tab.setFilter("");  // the order is read when the list is made again
    tab.setFilter("REPORT");
    EXPECT_EQ(tab.cardNumbers(), (std::vector<int>{2}));
    tab.setFilter("nothing like it ");
    EXPECT_EQ(tab.emptyMessage(), "No prompt matches “nothing like it ”.");
    tab.copyAll();
    ASSERT_FALSE(model.calls.empty());
    EXPECT_TRUE(QString::fromStdString(model.calls.back()).startsWith("copy:Make the importer skip broken rows\n\n---\n\nAnd report"));
}

TEST(SessionTabs, ArtifactsListRowsAndOpenOnlyTheServicesPages) {
    FakeScreen model;
    model.set(sample());
    model.snap.agentName = "Claude Code";
    ArtifactsTab tab(model);
    EXPECT_EQ(tab.stateTitle(), "Collecting artifacts…");
    model.report = sampleReport();
    model.load();
    EXPECT_EQ(tab.rowTitles(), (QStringList{"Import report", "Odd link", "import.py", "NOTES.md"}));
    EXPECT_EQ(tab.toggleTitles(), (QStringList{"Work 2", "Memory 1", "claude.ai 2"}));
    EXPECT_EQ(*tab.leftOut(), "Left out: 2 scratch");

    auto titles = [](const std::vector<PopupItem>& items) {
        QStringList out;
        for (const auto& i : items) out << (i.kind == PopupItem::Kind::separator ? "—" : i.title + (i.isEnabled ? "" : " (off)"));
        return out;
    };
    EXPECT_EQ(titles(tab.rowMenu(1)), (QStringList{"Open on claude.ai (off)", "Copy Link"}));
    EXPECT_EQ(titles(tab.rowMenu(3)), (QStringList{"Open File", "Show in File Manager", "Copy Path", "—", "Open on claude.ai"}));
    for (const PopupItem& item : tab.rowMenu(3))
        if (item.pickable()) item.action();
    EXPECT_EQ(model.calls, (std::vector<std::string>{"openFile:/home/user/src/importer/NOTES.md", "revealFile:/home/user/src/importer/NOTES.md",
                                                     "copy:/home/user/src/importer/NOTES.md",
                                                     "openLink:https://claude.ai/public/artifacts/0b1c2d3e-0000-4000-8000-000000000001"}));
    tab.filters().query = "zzz";
    tab.rebuild();
    EXPECT_EQ(tab.stateTitle(), "Nothing to show");
}

TEST(SessionTabs, FileRowsAndLongPromptsUnfoldInAShortMoveUnlessMotionIsReduced) {
    FakeScreen model;
    model.set(sample());
    model.report = sampleReport();
    ludrel::TranscriptBuilder b;
    std::string words;
    for (int i = 0; i < 400; ++i) words += "broken rows ";
    b.add(ludrel::TranscriptItem::Kind::user, words, {.at = 1'749'990'000.0});
    model.transcript = b.build();
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* artifacts = new ArtifactsTab(model, &window);
    auto* prompts = new PromptsTab(model, &window);
    column->addWidget(artifacts, 1);
    column->addWidget(prompts, 1);
    window.resize(900, 1400);
    window.show();
    model.load();
    settle();

    // Each folding widget: the move starts at its old height and ends at the height its new contents
    // ask for; once done it holds that height.
    auto checkMove = [](QWidget* w, const std::function<void()>& toggle) {
        SCOPED_TRACE(w->objectName().toStdString());
        auto* fold = w->findChild<FoldHeight*>();
        ASSERT_TRUE(fold);
        const int before = w->height();
        toggle();
        QVariantAnimation* move = fold->running();
        ASSERT_TRUE(move);
        EXPECT_EQ(move->startValue().toInt(), before);
        EXPECT_GT(move->endValue().toInt(), before);
        EXPECT_EQ(move->duration(), 180);
        const int after = move->endValue().toInt();
        move->setCurrentTime(move->duration());
        EXPECT_FALSE(fold->running());
        settle();
        EXPECT_EQ(w->height(), after);

        ReduceMotion::setEnabled(true);  // folding back is instant
        toggle();
        EXPECT_FALSE(fold->running());
        settle();
        EXPECT_EQ(w->height(), before);
        ReduceMotion::setEnabled(false);
    };
    QWidget* file = artifacts->row(2);  // import.py, with its hunk
    ASSERT_TRUE(file);
    checkMove(file, [&] { artifacts->openRow(2); });
    QWidget* longPrompt = prompts->card(0);
    ASSERT_TRUE(longPrompt);
    auto* button = longPrompt->findChild<QAbstractButton*>("foldButton");
    ASSERT_TRUE(button);
    checkMove(longPrompt, [&] { button->click(); });
}

TEST(SessionTabs, InsightsShowTheSectionsTheDataHas) {
    FakeScreen model;
    SessionSummary s = sample();
    model.set(s);
    ludrel::PricingTable pricing;
    {
        InsightsTab tab(model, &pricing);
        EXPECT_EQ(tab.sectionTitles(), (QStringList{"Token mix", "By model", "Details"}));
    }
    s.toolCounts = {{"Read", 4}, {"Edit", 2}};
    model.set(s);
    model.transcript = sampleTranscript();
    model.load();
    InsightsTab tab(model, &pricing);
    EXPECT_EQ(tab.sectionTitles(), (QStringList{"Token mix", "By model", "Tool usage", "Context per model call", "Details"}));
}

}  // namespace session_screen_view_tests

// The first-run onboarding over the real root state with a temporary home: the sheet shown once
// detection ends and closed by finishing; the welcome step's found agents, revealed one by one; the
// setup rows with and without Claude Code; Escape and Return; a finish that reads no login and writes
// no file unless asked; the debugging step; and screenshots of both steps, light and dark.
#include "Corvane/Views/Onboarding/OnboardingView.h"

#include <gtest/gtest.h>

#include <QVariantAnimation>

#include "CorvaneTheme/Motion.h"
#include "Corvane/Views/Overlay/CardMotion.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "Corvane/Store/AppModel.h"
#include "Corvane/Store/NavigationState.h"
#include "Corvane/Store/OnboardingState.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/RetentionService.h"
#include "Corvane/Store/SessionFeed.h"
#include "Corvane/Support/AppFakes.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Onboarding/IntroMark.h"
#include "Corvane/Views/Onboarding/IntroTitle.h"
#include "Corvane/Views/Shell/RootView.h"
#include "Corvane/Views/Shell/SidebarFooter.h"
#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/ProviderRegistry.h"
#include "RealFilesFolder.h"
#include "Support/HomeCopy.h"
#include "Support/ShotBaseline.h"

namespace onboarding_view_tests {

using namespace corvane;
using ludrel::AgentID;

namespace {

struct Rig {
    corvane::testing::ModelRig rig;
    AppModel* model;
    std::unique_ptr<RetentionService> retention;
    std::unique_ptr<OnboardingState> state;
    std::unique_ptr<OnboardingView> view;

    // `prepare` may lay out the home and choose readers before the root state is made.
    explicit Rig(std::vector<AgentID> agents, bool animate = false,
                 const std::function<void(corvane::testing::ModelRig&)>& prepare = {}) {
        QDir(rig.dir.path()).mkpath(".claude/projects");
        for (AgentID a : agents) rig.addReader(a);
        if (prepare) prepare(rig);
        model = &rig.make();
        model->start();
        rig.clock.drain();
        RetentionService::Options o;
        o.accounts = &rig.accounts;
        o.scheduler = &rig.clock;
        o.home = rig.dir.path().toStdString();
        o.managedFile = o.home + "/managed.json";
        retention = std::make_unique<RetentionService>(o);
        state = std::make_unique<OnboardingState>(model->appContext(), model->feed(), model->navigation(), *retention);
        rig.clock.drain();
        view = std::make_unique<OnboardingView>(*state, animate);
        QObject::connect(state.get(), &OnboardingState::changed, view.get(), &OnboardingView::refresh);
        view->show();
    }
};

}  // namespace

TEST(Onboarding, WelcomeThenSetupThenFinish) {
    Rig r({AgentID::claude, AgentID::codex});
    EXPECT_EQ(r.view->stepTitle(), "Tovarin");
    EXPECT_EQ(r.view->foundNames(), (QStringList{"Claude Code", "Codex"}));
    EXPECT_FALSE(r.view->findChild<QWidget*>("back")->isVisibleTo(r.view.get())) << "nothing before the welcome";
    QTest::keyClick(r.view.get(), Qt::Key_Escape);
    EXPECT_EQ(r.state->flow().step(), OnboardingFlow::Step::welcome);
    QTest::keyClick(r.view.get(), Qt::Key_Return);
    ASSERT_EQ(r.state->flow().step(), OnboardingFlow::Step::setup);
    EXPECT_EQ(r.view->stepTitle(), "Set up Tovarin");
    EXPECT_EQ(r.view->setupRows(), (QStringList{"Show Claude's live usage limits", "Open Tovarin at login", "Notifications"}));
    EXPECT_TRUE(r.view->retentionText().contains("Claude Code deletes a session 30 days after you last used it."));
    EXPECT_TRUE(r.view->retentionText().endsWith("[Claude Code's default: delete after 30 days]"))
        << "the choice starts at the current value: " << r.view->retentionText().toStdString();

    // A choice survives a trip back.
    OnboardingChoices c = r.state->flow().choices();
    EXPECT_TRUE(c.liveLimits) << "the live limits start on";
    c.liveLimits = false;
    c.openAtLogin = false;
    r.state->flow().setChoices(c);
    QTest::keyClick(r.view.get(), Qt::Key_Escape);
    QTest::keyClick(r.view.get(), Qt::Key_Return);
    EXPECT_FALSE(r.state->flow().choices().openAtLogin);
    EXPECT_FALSE(r.state->flow().choices().liveLimits);

    r.rig.prefs->setAutostartPathForTesting(r.rig.dir.filePath("autostart/tovarin.desktop"));
    QTest::keyClick(r.view.get(), Qt::Key_Return);
    r.rig.clock.drain();
    EXPECT_TRUE(r.rig.prefs->onboarded());
    EXPECT_FALSE(r.rig.prefs->limitsConsent(ludrel::AgentID::claude));
    EXPECT_FALSE(QFile::exists(r.rig.dir.filePath(".claude/settings.json"))) << "Continue alone writes no file";
    EXPECT_FALSE(QFile::exists(r.rig.dir.filePath("autostart/tovarin.desktop")));
}

TEST(Onboarding, WithoutClaudeCodeOrAnyAgent) {
    Rig codex({AgentID::codex});
    codex.state->flow().forward();
    EXPECT_EQ(codex.view->setupRows(), (QStringList{"Open Tovarin at login", "Notifications"}));
    EXPECT_EQ(codex.view->retentionText(), "") << "no retention card";

    Rig none({});
    EXPECT_TRUE(none.view->foundNames().isEmpty());
    bool noneText = false;
    for (QLabel* l : none.view->findChildren<QLabel*>()) noneText |= l->text() == "No coding agents on this computer yet";
    EXPECT_TRUE(noneText);
}

TEST(Onboarding, FoundAgentsAppearOneByOne) {
    Rig r({AgentID::claude, AgentID::codex, AgentID::gemini}, /*animate*/ true);
    EXPECT_TRUE(r.view->foundNames().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(r.view->revealed(), 1, 5000);
    // Each arrives growing from 0.9 of its size as it fades in.
    const auto cards = r.view->findChildren<QWidget*>(QStringLiteral("found"));
    ASSERT_EQ(cards.size(), 3);
    const CardMotion* arriving = CardMotion::of(cards[0]);
    ASSERT_NE(arriving, nullptr);
    EXPECT_EQ(arriving->from().scale, 0.9);
    EXPECT_EQ(arriving->animation()->duration(), Motion::spring().durationMs());
    QTRY_COMPARE_WITH_TIMEOUT(r.view->revealed(), 3, 5000);
    EXPECT_EQ(r.view->foundNames().size(), 3);
}

TEST(Onboarding, ShownOnceDetectionEndsAndClosedByFinishing) {
    corvane::testing::ModelRig rig;
    rig.addReader(AgentID::codex);
    AppModel& model = rig.make();
    rig.prefs->setAutostartPathForTesting(rig.dir.filePath("autostart/tovarin.desktop"));
    std::unique_ptr<RootView> window(makeMainWindow(model));
    window->resize(1000, 700);
    window->show();
    QApplication::processEvents();
    EXPECT_FALSE(OverlayCenter::main().sheet()) << "not before detection ends";
    model.start();
    rig.clock.drain();
    QApplication::processEvents();
    const auto& sheet = OverlayCenter::main().sheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->tag, std::optional<QString>("onboarding"));
    EXPECT_FALSE(sheet->dismissable);
    auto* view = qobject_cast<OnboardingView*>(sheet->content.data());
    ASSERT_NE(view, nullptr);

    // The debugging index picks the step.
    model.navigation().setDebugOnboardingStep(1);
    EXPECT_EQ(view->stepTitle(), "Set up Tovarin");
    model.navigation().setDebugOnboardingStep(5);
    EXPECT_EQ(view->stepTitle(), "Tovarin");

    view->pressContinue();
    view->pressContinue();
    rig.clock.drain();
    QApplication::processEvents();
    EXPECT_TRUE(rig.prefs->onboarded());
    EXPECT_FALSE(OverlayCenter::main().sheet()) << "finishing closes it";
}

// Shows the main window at `size`, starts the state and returns the onboarding sheet over it (none
// when no sheet came).
static OnboardingView* startUnder(RootView& window, corvane::testing::ModelRig& rig, AppModel& model, QSize size) {
    window.resize(size);
    window.show();
    model.start();
    rig.clock.drain();
    QApplication::processEvents();
    const auto& sheet = OverlayCenter::main().sheet();
    return sheet ? qobject_cast<OnboardingView*>(sheet->content.data()) : nullptr;
}

// Over the main window the onboarding keeps the keyboard: Tab goes round its own controls (Continue
// within a few presses), never to the sidebar behind; Return goes on, Escape back; the window's
// shortcuts do nothing behind it.
TEST(Onboarding, TheKeyboardStaysInTheSheet) {
    corvane::testing::ModelRig rig;
    rig.addReader(AgentID::claude);
    rig.addReader(AgentID::codex);
    AppModel& model = rig.make();
    std::unique_ptr<RootView> window(makeMainWindow(model));
    OnboardingView* view = startUnder(*window, rig, model, QSize(1000, 700));
    ASSERT_NE(view, nullptr);
    auto inside = [&] {
        QWidget* f = QApplication::focusWidget();
        return f && (f == view || view->isAncestorOf(f));
    };
    EXPECT_TRUE(inside()) << "the sheet has the focus once shown";
    QWidget* next = view->findChild<QWidget*>("continue");
    int presses = 0;
    for (; presses < 10 && QApplication::focusWidget() != next; ++presses) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(inside()) << "Tab reached " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    }
    EXPECT_LT(presses, 4) << "Continue is a few Tabs away";
    const SidebarItem before = model.navigation().selection();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_1, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(model.navigation().selection(), before) << "nothing behind the sheet moved";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(OverlayCenter::main().sheet());
    EXPECT_EQ(view->stepTitle(), "Set up Tovarin");
    EXPECT_TRUE(inside());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(view->stepTitle(), "Tovarin");
    EXPECT_TRUE(OverlayCenter::main().sheet());
    OverlayCenter::main().dismissAll();
}

TEST(OnboardingScreenshots, BothStepsOverTheRealHomes) {
    // Every agent's home of its long run in one home, read by the agents' own readers: the agents
    // the onboarding finds are those whose folders the runs left.
    TOVARIN_NEEDS_REALFILES();
    namespace fs = std::filesystem;
    std::vector<AgentID> copied;
    Rig r({}, false, [&](corvane::testing::ModelRig& rig) {
        for (const auto& agentDir : fs::directory_iterator(fs::path(TOVARIN_REALFILES))) {
            std::string raw = agentDir.path().filename().string();
            if (raw == "auggie") raw = "augment";
            const auto agent = ludrel::agentIDFromRaw(raw);
            const ludrel::AgentProvider* reader = agent ? ludrel::ProviderRegistry::provider(*agent) : nullptr;
            if (!reader || !fs::exists(agentDir.path() / "long" / "home")) continue;
            corvane::testing::copyHome(agentDir.path() / "long" / "home", rig.dir.path().toStdString());
            rig.realReaders.push_back(reader);
            copied.push_back(*agent);
        }
        rig.clock.wall = corvane::testing::kRealFilesTime + 86400;
    });
    ASSERT_TRUE(std::count(copied.begin(), copied.end(), AgentID::claude) &&
                std::count(copied.begin(), copied.end(), AgentID::codex));
    const auto installed = r.model->feed().installedAgents();
    for (AgentID a : {AgentID::claude, AgentID::codex})
        EXPECT_TRUE(std::count(installed.begin(), installed.end(), a)) << ludrel::rawValue(a) << " found";
    for (int step : {0, 1}) {
        r.state->flow().setStep(OnboardingFlow::debugStep(step));
        for (Appearance a : {Appearance::light, Appearance::dark}) {
            applyAppearance(a == Appearance::dark ? AppearanceMode::dark : AppearanceMode::light);
            for (int i = 0; i < 3; ++i) QApplication::processEvents();
            // As tall as its content (adjustSize would hold a window of twelve agents to the small
            // offscreen screen and squeeze the title into the mark).
            r.view->resize(r.view->sizeHint());
            const QString name = QString(step == 0 ? "real-welcome" : "real-setup") + (a == Appearance::dark ? "-dark" : "-light");
            EXPECT_TRUE(corvane::testing::matchesBaseline(corvane::testing::stillShot(r.view.get()), "onboarding", name,
                                                          corvane::testing::ShotDetail::thumbnail));
        }
    }
    applyAppearance(AppearanceMode::light);
}

TEST(OnboardingScreenshots, BothStepsWithAndWithoutAgents) {
    for (bool agents : {true, false}) {
        Rig r(agents ? std::vector<AgentID>{AgentID::claude, AgentID::codex, AgentID::gemini} : std::vector<AgentID>{});
        for (int step : {0, 1}) {
            r.state->flow().setStep(OnboardingFlow::debugStep(step));
            for (Appearance a : {Appearance::light, Appearance::dark}) {
                applyAppearance(a == Appearance::dark ? AppearanceMode::dark : AppearanceMode::light);
                for (int i = 0; i < 3; ++i) QApplication::processEvents();
                r.view->adjustSize();
                const QString name = QString(step == 0 ? "welcome" : "setup") + (agents ? "" : "-empty") +
                                     (a == Appearance::dark ? "-dark" : "-light");
                EXPECT_TRUE(corvane::testing::matchesBaseline(corvane::testing::stillShot(r.view.get()), "onboarding",
                                                              name,
                                                              a == Appearance::light ? corvane::testing::ShotDetail::full
                                                                                     : corvane::testing::ShotDetail::thumbnail));
            }
        }
    }
}

namespace {

// Every visible label of the step shows all of its lines, and none overlaps another.
void expectNothingCut(QWidget* step, const std::string& where) {
    std::vector<QRect> boxes;
    for (QLabel* l : step->findChildren<QLabel*>()) {
        if (!l->isVisibleTo(step) || l->text().isEmpty()) continue;
        const int needed = l->wordWrap() ? l->heightForWidth(l->width()) : l->sizeHint().height();
        EXPECT_GE(l->height(), needed) << where << ": \"" << l->text().toStdString() << "\" is cut";
        if (!l->wordWrap()) {
            EXPECT_GE(l->width(), l->sizeHint().width()) << where << ": \"" << l->text().toStdString() << "\"";
        }
        boxes.push_back(QRect(l->mapTo(step, QPoint(0, 0)), l->size()));
    }
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j)
            EXPECT_FALSE(boxes[i].intersects(boxes[j])) << where << ": two labels overlap";
}

}  // namespace

// The sheet over the main window with 1, 12 and 26 agents, from a small window to a large one: the
// mark, the name and the byline never meet, every line is whole, and a step taller than the window
// scrolls (the last agent can be scrolled to) while the marks and Continue stay on view.
TEST(OnboardingScreenshots, ManyAgentsInSmallAndLargeWindows) {
    const auto& all = ludrel::allAgentIDs();
    ASSERT_EQ(all.size(), 26u);
    IntroTitle::setPlayed(true);  // the name and byline shown whole
    for (size_t count : {size_t(1), size_t(12), size_t(26)}) {
        corvane::testing::ModelRig rig;
        for (size_t i = 0; i < count; ++i) rig.addReader(all[i]);
        AppModel& model = rig.make();
        std::unique_ptr<RootView> window(makeMainWindow(model));
        // The window behind the sheet is shot as it stands once its first scans are done ("Index up to
        // date" in the footer), not as it happened to be at the first shot. On a loaded machine the scans
        // may not even have begun when the sheet is up, so the wait is for their end, not for no scan.
        QSignalSpy scanned(&model.feed(), &SessionFeed::firstScansFinished);
        OnboardingView* view = startUnder(*window, rig, model, QSize(980, 640));
        ASSERT_NE(view, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(scanned.count() > 0 && model.feed().indexing().empty(), 10000);
        auto* footer = window->findChild<SidebarFooter*>();
        ASSERT_NE(footer, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!footer->statusText().startsWith(QStringLiteral("Indexing")), 10000);
        for (QSize size : {QSize(980, 640), QSize(1600, 1000)}) {
            window->resize(size);
            for (int step : {0, 1}) {
                model.navigation().setDebugOnboardingStep(step);
                for (Appearance a : {Appearance::light, Appearance::dark}) {
                    applyAppearance(a == Appearance::dark ? AppearanceMode::dark : AppearanceMode::light);
                    for (int i = 0; i < 3; ++i) QApplication::processEvents();
                    if (step == 0) QTRY_COMPARE_WITH_TIMEOUT(view->revealed(), int(count), 10000);
                    for (int i = 0; i < 3; ++i) QApplication::processEvents();
                    const std::string where = std::to_string(count) + " agents, " + std::to_string(size.width()) + "x" +
                                              std::to_string(size.height()) + ", step " + std::to_string(step);
                    auto* scroll = view->findChild<QScrollArea*>("stepScroll");
                    ASSERT_NE(scroll, nullptr);
                    QWidget* page = scroll->widget();
                    ASSERT_NE(page, nullptr);
                    EXPECT_GE(page->height(), page->heightForWidth(page->width())) << where;
                    expectNothingCut(page, where);
                    QWidget* next = view->findChild<QWidget*>("continue");
                    EXPECT_TRUE(window->rect().contains(QRect(next->mapTo(window.get(), QPoint(0, 0)), next->size())))
                        << where << ": Continue is on view";
                    if (step == 0) {
                        IntroMark* mark = nullptr;
                        IntroTitle* title = nullptr;
                        for (QWidget* w : page->findChildren<QWidget*>()) {
                            if (!mark) mark = dynamic_cast<IntroMark*>(w);
                            if (!title) title = dynamic_cast<IntroTitle*>(w);
                        }
                        ASSERT_TRUE(mark && title);
                        const int markBottom = mark->mapTo(page, QPoint(0, mark->height())).y();
                        const int titleTop = title->mapTo(page, QPoint(0, 0)).y();
                        EXPECT_LE(markBottom, titleTop) << where << ": the name is over the mark";
                        EXPECT_EQ(view->foundNames().size(), int(count));
                        const auto cards = page->findChildren<QWidget*>("found");
                        ASSERT_EQ(cards.size(), qsizetype(count));
                        if (page->height() > scroll->viewport()->height()) {
                            scroll->ensureWidgetVisible(cards.back(), 0, 0);
                            const QRect last(cards.back()->mapTo(scroll->viewport(), QPoint(0, 0)), cards.back()->size());
                            EXPECT_TRUE(scroll->viewport()->rect().contains(last)) << where << ": the last agent is reachable";
                            scroll->verticalScrollBar()->setValue(0);
                        }
                    }
                    const QString name = QStringLiteral("agents-%1-%2x%3-%4-%5")
                                             .arg(count)
                                             .arg(size.width())
                                             .arg(size.height())
                                             .arg(step == 0 ? "welcome" : "setup")
                                             .arg(a == Appearance::dark ? "dark" : "light");
                    EXPECT_TRUE(corvane::testing::matchesBaseline(corvane::testing::stillShot(window.get()), "onboarding",
                                                                  name, corvane::testing::ShotDetail::thumbnail))
                        << where;
                }
            }
        }
        OverlayCenter::main().dismissAll();
    }
    applyAppearance(AppearanceMode::light);
}

}  // namespace onboarding_view_tests

// The first-run onboarding over the real root state with a temporary home: the sheet shown once
// detection ends and closed by finishing; the welcome step's found agents, revealed one by one; the
// setup rows with and without Claude Code; Escape and Return; a finish that reads no login and writes
// no file unless asked; the debugging step; and screenshots of both steps, light and dark.
#include "Corvane/Views/Onboarding/OnboardingView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "Corvane/Store/AppModel.h"
#include "Corvane/Store/NavigationState.h"
#include "Corvane/Store/OnboardingState.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/RetentionService.h"
#include "Corvane/Support/AppFakes.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Shell/RootView.h"
#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/ProviderRegistry.h"
#include "RealFilesFolder.h"
#include "Support/HomeCopy.h"
#include "Support/ShotBaseline.h"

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
    EXPECT_FALSE(c.liveLimits) << "the login is read only when the user ticks it";
    c.openAtLogin = false;
    r.state->flow().setChoices(c);
    QTest::keyClick(r.view.get(), Qt::Key_Escape);
    QTest::keyClick(r.view.get(), Qt::Key_Return);
    EXPECT_FALSE(r.state->flow().choices().openAtLogin);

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

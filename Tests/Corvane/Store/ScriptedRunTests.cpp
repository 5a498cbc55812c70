// A scripted screenshot run drives the settings and the onboarding like a user, and must leave the
// user's machine as it found it: the settings file, the login item and Claude Code's settings.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "Corvane/Store/AppModel.h"
#include "Corvane/Store/GeneralSettingsState.h"
#include "Corvane/Store/OnboardingState.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/RetentionService.h"
#include "Corvane/Support/AppFakes.h"

namespace scripted_run_tests {

using namespace corvane;

namespace {

// Known files are seeded in a temporary home, the settings and onboarding are driven by direct
// calls, and the disk is then compared with the seed. The model, the retention service and the
// onboarding run their work on the rig's one fake clock, so it is drained after each stage before
// anything is checked. A file that is missing or can't be opened reads as "(none)", so a deletion
// fails the comparison too.
QByteArray bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

}  // namespace

TEST(ScriptedRun, LeavesSettingsLoginItemAndClaudeCodesFilesUnchanged) {
    corvane::testing::ModelRig rig;
    rig.scripted = true;
    const QDir home(rig.dir.path());
    const QString ini = home.filePath("settings.ini");
    const QString claudeSettings = home.filePath(".claude/settings.json");
    const QString autostart = home.filePath("config/autostart/tovarin.desktop");
    ASSERT_TRUE(home.mkpath(".claude/projects"));
    for (const auto& [path, text] : {std::pair{ini, QByteArray("[General]\nshowCost=true\n")},
                                     std::pair{claudeSettings, QByteArray("{\"cleanupPeriodDays\": 20}\n")}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    rig.addReader(ludrel::AgentID::claude);
    AppModel& model = rig.make();
    // Redirected before the login switch is touched, so that even a failing run would write its
    // entry inside the temporary home.
    rig.prefs->setAutostartPathForTesting(autostart);
    model.start();
    rig.clock.drain();
    // Listed after startup, so only what the settings and the onboarding add counts. Hidden
    // entries are included because a backup could have a dotted name.
    const QStringList claudeFiles = QDir(home.filePath(".claude")).entryList(QDir::AllEntries | QDir::Hidden);

    GeneralSettingsState general(model.appContext(), model.menuBar(), &model.feed());
    general.setLaunchAtLogin(true);
    general.setAppearance(AppearanceMode::dark);
    general.setShowCost(false);
    general.setNotifyFinished(false);

    RetentionService::Options o;
    o.accounts = &rig.accounts;
    o.scheduler = &rig.clock;
    o.home = home.path().toStdString();
    // The service gets its own flag here, since its options are filled by hand and not by the rig.
    o.scripted = true;
    o.managedFile = o.home + "/managed.json";
    RetentionService retention(o);
    OnboardingState onboarding(model.appContext(), model.feed(), model.navigation(), retention);
    rig.clock.drain();
    // 730 differs from the seeded 20, so a write that got through would change the file's bytes.
    onboarding.flow().setChoices({/*liveLimits*/ true, /*openAtLogin*/ true, /*notifications*/ false, /*keepDays*/ 730});
    onboarding.finish();
    rig.clock.drain();

    EXPECT_EQ(bytes(ini), "[General]\nshowCost=true\n");
    EXPECT_FALSE(QFile::exists(autostart));
    EXPECT_FALSE(general.snapshot().launchAtLogin) << "the switch shows what the desktop has";
    EXPECT_EQ(bytes(claudeSettings), "{\"cleanupPeriodDays\": 20}\n");
    EXPECT_EQ(QDir(home.filePath(".claude")).entryList(QDir::AllEntries | QDir::Hidden), claudeFiles) << "no backup";
}

}  // namespace scripted_run_tests

// The launch's side of the developer tools: the one line a copy built without them says about their
// switches, and, in such a copy, the executable saying it and starting none of them.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "Corvane/App/DevTools.h"
#include "CorvaneTheme/Switches.h"
#include "Support/LaunchHome.h"

namespace dev_tools_tests {

using namespace corvane;

TEST(DevTools, TheUnavailableLineNamesTheToolsSwitchesGivenAndNothingElse) {
    EXPECT_EQ(DevTools::unavailableLine(Switches::read({{"CV_PERF_NOSHADOW", ""}, {"TV_SHOW_ONBOARDING", "1"}})), "");
    EXPECT_EQ(DevTools::unavailableLine(Switches::read({{"CORVANE_HANGS", "/tmp/h.txt"}})),
              "tovarin: this copy is built without the developer tools; CORVANE_HANGS is unavailable");
    EXPECT_EQ(DevTools::unavailableLine(Switches::read({{"CORVANE_SHOTS", "overview"}, {"CORVANE_SHOTS_DIR", "/tmp/s"},
                                                        {"CORVANE_BENCH", "claude"}})),
              "tovarin: this copy is built without the developer tools; CORVANE_SHOTS, CORVANE_SHOTS_DIR, "
              "CORVANE_BENCH are unavailable");
}

#if !TOVARIN_DEV_TOOLS
// A copy built without the tools, asked for a scripted run and a hang report, says so once and starts
// neither: no shots folder, no report.
TEST(DevTools, ACopyWithoutThemSaysSoInOneLineAndStartsNothing) {
    const QString tovarin = corvane::testing::tovarinPath();
    ASSERT_TRUE(QFileInfo::exists(tovarin)) << "build the tovarin target";
    QTemporaryDir home, out;
    corvane::testing::copyFixtureHome(home.path(), "app-home");
    QProcessEnvironment env = corvane::testing::launchEnvironment(home.path());
    env.insert("CORVANE_SHOTS", "overview");
    env.insert("CORVANE_SHOTS_DIR", out.filePath("shots"));
    env.insert("CORVANE_HANGS", out.filePath("hangs.txt"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(tovarin, {"--quit-after-scan"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(err.count("built without the developer tools"), 1) << err.toStdString();
    EXPECT_TRUE(err.contains("tovarin: this copy is built without the developer tools; CORVANE_SHOTS, CORVANE_SHOTS_DIR, "
                             "CORVANE_HANGS are unavailable\n"))
        << err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out.filePath("shots")));
    EXPECT_FALSE(QFileInfo::exists(out.filePath("hangs.txt")));
}
#endif

}  // namespace dev_tools_tests

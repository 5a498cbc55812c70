// A scripted run over a root state of fakes: the run's own words, captures after each step, the log,
// and nothing at all without the environment's variables.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "Corvane/Dev/Diagnostics/DebugSnapshots.h"
#include "Corvane/Dev/Diagnostics/ScriptedRun.h"
#include "Support/AppFakes.h"
#include "Support/FileText.h"

namespace scripted_run_tests {

using namespace corvane;
using namespace corvane::testing;

namespace {

// Sorted by name, so a test can compare the list with a literal one. The text files of a run are
// left out.
QStringList pngs(const QString& dir) { return QDir(dir).entryList({"*.png"}, QDir::Files, QDir::Name); }

// A model of fakes and one plain window for a run to act on. The shots folder it sets is shared by
// the whole process, so two of these must not be alive together.
struct RunRig {
    ModelRig rig;
    QTemporaryDir shots;
    QWidget window;
    // Owned by the window through its layout, so it is valid as long as the window.
    QScrollArea* area = nullptr;

    RunRig() {
        rig.addReader(ludrel::AgentID::codex);
        rig.make();
        window.resize(500, 400);
        auto* layout = new QVBoxLayout(&window);
        area = new QScrollArea;
        auto* content = new QWidget;
        // Content of 8000 in a window of 400 leaves a range of more than 7600, enough for the
        // scrolls of these tests to stay clear of the end.
        content->setFixedSize(400, 8000);
        area->setWidget(content);
        layout->addWidget(area);
        window.show();
        DebugSnapshots::trackWindows();
        DebugSnapshots::setShotsDir(shots.path());
    }
    // Clears the shared folder before the member `shots` removes it from the disk, so later log
    // lines do not aim at a path that is gone.
    ~RunRig() { DebugSnapshots::setShotsDir({}); }

    // Runs the steps without the run's long waits; true when it finished.
    bool run(const QString& steps, ScriptWords words = ScriptWords::standard()) {
        ScriptedRun::Options o;
        o.steps = steps;
        o.dir = shots.path();
        o.startMs = o.setUpMs = 0;
        o.settleMs = 10;
        // Declared before the run, whose callback holds a reference to it, so it outlives the run.
        bool ended = false;
        ScriptedRun run(*rig.model, nullptr, std::move(words), o, {}, [&] { ended = true; });
        run.start();
        // Waiting turns the event loop, which the run needs to go from step to step. After a
        // minute without an end the result is false.
        return QTest::qWaitFor([&] { return ended; }, 60000);
    }
};

}  // namespace

TEST(ScriptedRun, RunWordsWaitForTheirEndAndCaptureAsTheySay) {
    RunRig r;
    // One run mixes a benchmark, a wait whose duration is no number, a bare wait and a word that
    // does not exist, and it must get past all four.
    ASSERT_TRUE(r.run("scroll:codex:100:list,wait:soon,wait,nosuchword"));

    EXPECT_EQ(r.rig.model->navigation().selection(), SidebarItem::agent(ludrel::AgentID::codex));
    EXPECT_EQ(r.rig.model->dashboards().of(ludrel::AgentID::codex).layout(), DashboardLayout::list);
    const QString scroll = fileText(r.shots.filePath("scroll.txt"));
    EXPECT_TRUE(scroll.startsWith("scroll:codex:100:list  frames 100  ")) << scroll.toStdString();
    // 100 frames of 36 px make 3600.
    EXPECT_TRUE(scroll.contains("scrolled 3600 px of ")) << scroll.toStdString();
    // A wait with a duration captures nothing; "wait" alone is an unknown word: paused and captured,
    // and so is a word nobody knows.
    EXPECT_EQ(pngs(r.shots.path()), QStringList({"nosuchword.png", "scroll-codex-100-list.png", "wait.png"}));
    EXPECT_EQ(DebugSnapshots::stepName(), "done");
    // The run has resized the window, so the picture is held against its present size and not the
    // rig's 500 by 400, in device pixels.
    EXPECT_EQ(QImage(r.shots.filePath("wait.png")).size(), r.window.size() * r.window.devicePixelRatio());
}

// During the run the window stays on top (unless the steps go full screen) and lets the pointer through;
// left running afterwards, it is an ordinary window again, where the run put it.
TEST(ScriptedRun, WithoutTheQuitTheWindowGetsItsLevelAndThePointerBack) {
    // Both texts call the word "probe". The second has "fullscreen" behind the colon, which is
    // enough for the run to leave the window off the top.
    for (const char* probe : {"probe", "probe:fullscreen"}) {
        SCOPED_TRACE(probe);
        RunRig r;
        Qt::WindowFlags during;
        ScriptWords words = ScriptWords::standard();
        // The word reads the flags while the run is going on; once it has ended they are
        // different.
        words.add("probe", [&](const ScriptStep&, ScriptContext&) { during = r.window.windowFlags(); });
        ASSERT_TRUE(r.run(probe, std::move(words)));
        EXPECT_TRUE(during.testFlag(Qt::WindowTransparentForInput));
        EXPECT_EQ(during.testFlag(Qt::WindowStaysOnTopHint), QString(probe) == "probe");
        const Qt::WindowFlags after = r.window.windowFlags();
        EXPECT_FALSE(after.testFlag(Qt::WindowTransparentForInput));
        EXPECT_FALSE(after.testFlag(Qt::WindowStaysOnTopHint));
        // Qt hides a window when its flags are changed, so giving the flags back must include
        // showing it again.
        EXPECT_TRUE(r.window.isVisible());
        EXPECT_EQ(r.window.geometry(), QRect(60, 60, 1320, 860));
    }
}

TEST(ScriptedRun, RunWordsWhoseConditionsFailAreCapturedLikeUnknownWords) {
    RunRig r;
    // The first step names no agent and the second an unknown one. The third is valid, and shows
    // that the run goes on after them and that the accent survives in both the state and the file
    // name.
    ASSERT_TRUE(r.run("search::abc,scroll:nobody,search:codex:héllo"));
    // No file means that the benchmark never started for the unknown agent.
    EXPECT_FALSE(QFile::exists(r.shots.filePath("scroll.txt")));
    EXPECT_EQ(pngs(r.shots.path()), QStringList({"scroll-nobody.png", "search--abc.png", "search-codex-héllo.png"}));
    EXPECT_EQ(r.rig.model->dashboards().of(ludrel::AgentID::codex).search(), "héllo");
}

TEST(ScriptedRun, RealScrollRunsOnTheMainWindowAndGoesOnWithoutACapture) {
    RunRig r;
    // Without a label the word starts nothing and is captured like an unknown word.
    ASSERT_TRUE(r.run("realscroll:x:0.5:nohover:down,realscroll"));
    const QString text = fileText(r.shots.filePath("realscroll.txt"));
    EXPECT_TRUE(text.startsWith("x  ")) << text.toStdString();
    // One newline for two steps: the bare "realscroll" added no line.
    EXPECT_EQ(text.count('\n'), 1) << text.toStdString();
    EXPECT_FALSE(text.contains("scrolled 0 pt")) << text.toStdString();
    EXPECT_TRUE(QFile::exists(r.shots.filePath("x.started")));
    EXPECT_GT(r.area->verticalScrollBar()->value(), 0);
    EXPECT_EQ(pngs(r.shots.path()), QStringList({"realscroll.png"}));
}

TEST(ScriptedRun, ScreenWordsChangeTheState) {
    RunRig r;
    // The second sort differs from the first in its capital alone, and tokens must still be the
    // order after it. The number given to "onboarding" counts from 1 and the state from 0, so 3
    // becomes step 2.
    ASSERT_TRUE(r.run("usage,agent:codex:list,sort:codex:tokens,sort:codex:Tokens,settings:2,onboarding:3"));
    auto& dashboard = r.rig.model->dashboards().of(ludrel::AgentID::codex);
    EXPECT_EQ(dashboard.layout(), DashboardLayout::list);
    EXPECT_EQ(dashboard.sort(), SessionSort::tokens);
    EXPECT_EQ(r.rig.model->navigation().settingsTab(), SettingsTab::limits);
    EXPECT_TRUE(r.rig.model->navigation().debugOnboarding());
    EXPECT_EQ(r.rig.model->navigation().debugOnboardingStep(), 2);
    // Runs on the same rig, so "close" has the onboarding of the first run to end.
    ASSERT_TRUE(r.run("close,overview"));
    EXPECT_FALSE(r.rig.model->navigation().debugOnboarding());
    EXPECT_EQ(r.rig.model->navigation().selection(), SidebarItem::overview());
}

TEST(ScriptedRun, DumpViewsWritesEveryVisibleWindowsTree) {
    RunRig r;
    ASSERT_TRUE(r.run("dumpviews"));
    const QString views = fileText(r.shots.filePath("views.txt"));
    EXPECT_TRUE(views.startsWith("WINDOW QWidget frame=")) << views.toStdString();
    EXPECT_TRUE(views.contains("\n  QWidget (0, 0, 500, 400)\n") || views.contains("\n    QScrollArea ")) << views.toStdString();
    EXPECT_TRUE(views.contains("QScrollArea (")) << views.toStdString();
}

TEST(ScriptedRun, CapturesNameWindowsByTheirPlaceAndSkipNarrowOnes) {
    QTemporaryDir dir;
    DebugSnapshots::trackWindows();
    QWidget first, hidden, narrow, wide;
    for (QWidget* w : {&first, &hidden, &narrow, &wide}) w->resize(200, 150);
    // At 120 wide this one is left out of the captures, while those of 200 are taken.
    narrow.resize(120, 150);
    for (QWidget* w : {&first, &hidden, &narrow, &wide}) w->show();
    // Hidden after it was shown, so it keeps a place in the list but gives no picture. The windows
    // behind it must not move up.
    hidden.hide();
    // Windows of earlier tests may still be kept ahead of these: find this test's places.
    const auto kept = DebugSnapshots::windows();
    // A window that is not kept gets the list's size as its place, which the next check rules out
    // for the last one.
    auto place = [&](QWidget* w) { return int(std::find(kept.begin(), kept.end(), w) - kept.begin()); };
    ASSERT_LT(place(&wide), int(kept.size()));
    for (QWidget* w : kept)
        if (w != &first && w != &hidden && w != &narrow && w != &wide) w->hide();

    DebugSnapshots::capture("shot", dir.path());
    // Place 0 gives the bare name, another place its number: at places 0 and 3 the files are
    // shot.png and shot-w3.png.
    const QString firstName = place(&first) == 0 ? "shot.png" : QStringLiteral("shot-w%1.png").arg(place(&first));
    QStringList expected{firstName, QStringLiteral("shot-w%1.png").arg(place(&wide))};
    // Sorted as text like the folder's list, where shot-w10.png comes before shot-w9.png.
    expected.sort();
    EXPECT_EQ(pngs(dir.path()), expected);
}

TEST(ScriptedRun, LogAppendsLinesAsGiven) {
    QTemporaryDir dir;
    DebugSnapshots::setShotsDir(dir.path());
    DebugSnapshots::appendLog("a");
    // A line break inside the text is kept, and one newline is added at the end of each call, so
    // this call makes two lines.
    DebugSnapshots::appendLog("b\nc");
    DebugSnapshots::setShotsDir({});
    DebugSnapshots::appendLog("lost");  // no run, no file
    EXPECT_EQ(fileText(dir.filePath("log.txt")), "a\nb\nc\n");
}

TEST(ScriptedRun, ResponderLineNamesFocusPaletteAndSearch) {
    ModelRig rig;
    rig.addReader(ludrel::AgentID::codex);
    rig.make();
    QWidget window;
    auto* field = new QLineEdit(&window);
    field->setPlaceholderText("Search sessions");
    field->setText("fix");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A widget gets the application's focus when its window is active, so the window is activated
    // before setFocus.
    QApplication::setActiveWindow(&window);
    field->setFocus();
    rig.model->dashboards().of(ludrel::AgentID::codex).setSearch("abc");
    rig.model->navigation().setSelection(SidebarItem::agent(ludrel::AgentID::codex));
    EXPECT_EQ(DebugSnapshots::responderLine("focus", *rig.model).toStdString(),
              "focus: key=QWidget responder=QLineEdit text=\"fix\" field=\"Search sessions\" palette=false seed=\"\" "
              "dashboardSearch=\"abc\"");
    // The search of codex is still "abc", but with no agent selected there is no dashboard to
    // name.
    rig.model->navigation().setSelection(SidebarItem::overview());
    EXPECT_FALSE(DebugSnapshots::responderLine("focus", *rig.model).contains("dashboardSearch"));
}

TEST(ScriptedRun, CardBottomFindsTheLowestOpaqueRowOfTheMiddleColumn) {
    // Nine columns put the middle one at index 4, where the rows below are painted.
    QImage image(9, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    EXPECT_EQ(DebugSnapshots::cardBottom(image), 0);
    // Rows 0 to 39 are opaque, and the answer is 40, the row just under the last of them. A full
    // image of 100 rows gives 100 by the same count.
    for (int y = 0; y < 40; ++y) image.setPixel(4, y, qRgba(10, 10, 10, 255));
    image.setPixel(4, 70, qRgba(0, 0, 0, 200));  // not opaque enough
    image.setPixel(0, 90, qRgba(0, 0, 0, 255));  // not the middle column
    EXPECT_EQ(DebugSnapshots::cardBottom(image), 40);
    image.fill(Qt::black);
    EXPECT_EQ(DebugSnapshots::cardBottom(image), 100);
    EXPECT_EQ(DebugSnapshots::cardBottom(QImage()), 0);
}

// Without CORVANE_SHOTS and CORVANE_SHOTS_DIR (the test's environment has neither) nothing starts.
TEST(ScriptedRun, NothingWithoutTheVariables) {
    // With both variables set a run would start here, and the checks below would say nothing.
    ASSERT_FALSE(qEnvironmentVariableIsSet("CORVANE_SHOTS") && qEnvironmentVariableIsSet("CORVANE_SHOTS_DIR"));
    ModelRig rig;
    rig.make();
    EXPECT_FALSE(DebugSnapshots::scripted());
    // The quit callback fails the test if it is called, so doing nothing includes not quitting.
    EXPECT_FALSE(startDiagnostics(*rig.model, nullptr, [] { FAIL() << "quit"; }));
    EXPECT_TRUE(DebugSnapshots::shotsDir().isEmpty());
}

}  // namespace scripted_run_tests

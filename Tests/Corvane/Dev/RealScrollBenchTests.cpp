// The real-window scroll benchmark: its scroll cycle, its summary figures, the selection cycle, and
// runs over a small window with and without a scroll area under the probe.
#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>

#include "Corvane/Dev/Scroll/RealScrollBench.h"
#include "Support/FileText.h"

namespace real_scroll_bench_tests {

using corvane::RealScrollBench;
using corvane::SidebarItem;
using ludrel::AgentID;

using corvane::testing::fileText;

namespace {

// Runs a bench to its end in a real event loop, which blocks between events as the application's does.
void runToEnd(QWidget& window, RealScrollBench::Options options) {
    // The options come by value, so the done callback set here never reaches the caller's copy,
    // and a test can pass the same options to a second run.
    bool done = false;
    QEventLoop loop;
    options.done = [&done, &loop] {
        done = true;
        loop.quit();
    };
    // This timer is the way out if the bench never calls done: after 60 seconds the loop quits
    // with done still false, and the assertion below fails instead of the test hanging.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    RealScrollBench::start(&window, std::move(options));
    // If done has already run inside start, its quit came before the loop was running and had no
    // effect. Entering exec then would wait for the 60 second timer, hence the check.
    if (!done) loop.exec();
    ASSERT_TRUE(done);
    EXPECT_EQ(RealScrollBench::running(), nullptr);
}

// A window whose probe point lies over a tall scroll area.
struct ScrollWindow {
    QWidget window;
    // Owned by window through Qt's parent chain, so it must not be deleted here and is valid only
    // as long as the window.
    QScrollArea* area;
    ScrollWindow() {
        window.resize(600, 500);
        auto* box = new QVBoxLayout(&window);
        area = new QScrollArea(&window);
        auto* content = new QLabel(QString("line\n").repeated(2000), area);
        area->setWidget(content);
        box->addWidget(area);
        window.show();
        // EXPECT rather than ASSERT, because ASSERT returns from the function with a value-less
        // return, which gtest does not support in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

}  // namespace

TEST(RealScrollBench, TheCycleThrowsThenCoastsThenRestsAndTurnsBackEveryFourthCycle) {
    struct Case {
        int64_t tick;
        std::optional<RealScrollBench::WheelStep> step;
        Qt::ScrollPhase phase;
    };
    const double coast1 = 34 * 0.955;
    // The coast starts at 34 on tick 26 and shrinks by 0.955 a tick, so tick 118 has decayed 118 -
    // 26 = 92 times, to about 0.49. Tick 119 then ends it.
    const double coast92 = 34 * std::pow(0.955, 92);
    const Case cases[] = {
        {0, RealScrollBench::WheelStep{1, 0, -4}, Qt::ScrollBegin},
        {1, RealScrollBench::WheelStep{2, 0, -22}, Qt::ScrollUpdate},
        {24, RealScrollBench::WheelStep{2, 0, -22}, Qt::ScrollUpdate},
        {25, RealScrollBench::WheelStep{4, 0, 0}, Qt::ScrollEnd},
        {26, RealScrollBench::WheelStep{0, 1, -34}, Qt::ScrollMomentum},
        {27, RealScrollBench::WheelStep{0, 2, -coast1}, Qt::ScrollMomentum},
        {118, RealScrollBench::WheelStep{0, 2, -coast92}, Qt::ScrollMomentum},
        {119, RealScrollBench::WheelStep{0, 3, 0}, Qt::ScrollEnd},
        {120, std::nullopt, Qt::NoScrollPhase},
        {143, std::nullopt, Qt::NoScrollPhase},
    };
    // Both variables outlive the loop below, because a coasting delta depends on the ticks before
    // it. Every tick from 0 is played once, in order, even those without a row of their own.
    double velocity = 0;
    int64_t at = 0;
    // Rows must stay in ascending tick order. For a tick already passed, the inner loop would not
    // run and s would stay empty, which looks like a rest.
    for (const Case& c : cases) {
        std::optional<RealScrollBench::WheelStep> s;
        while (at <= c.tick) s = RealScrollBench::cycleStep(at++, "mixed", velocity);
        // ASSERT, since the lines below dereference both optionals. After it they are either both
        // set or both empty, and the empty pair is a rest tick with nothing more to compare.
        ASSERT_EQ(s.has_value(), c.step.has_value()) << c.tick;
        if (!s) continue;
        EXPECT_EQ(s->scrollPhase, c.step->scrollPhase) << c.tick;
        EXPECT_EQ(s->momentumPhase, c.step->momentumPhase) << c.tick;
        // The expected coast comes from one pow call, so a tolerance absorbs rounding differences
        // from a value reached step by step.
        EXPECT_NEAR(s->delta, c.step->delta, 1e-9) << c.tick;
        EXPECT_EQ(s->phase(), c.phase) << c.tick;
    }
    // Three cycles one way, one back; "up" and "down" hold one way; other spellings are mixed.
    for (int cycle = 0; cycle < 8; ++cycle) {
        // A fresh velocity is enough here: offset 3 lies in the steady throw of ticks 1 to 24,
        // before any coasting. Cycles are 144 ticks long, so cycle 3 is sampled at tick 435 and
        // has the opposite sign.
        double v = 0;
        const double sign = cycle % 4 == 3 ? 1 : -1;
        EXPECT_EQ(RealScrollBench::cycleStep(cycle * 144 + 3, "mixed", v)->delta, 22 * sign) << cycle;
        EXPECT_EQ(RealScrollBench::cycleStep(cycle * 144 + 3, "Up", v)->delta, 22 * sign) << cycle;
        EXPECT_EQ(RealScrollBench::cycleStep(cycle * 144 + 3, "up", v)->delta, 22) << cycle;
        EXPECT_EQ(RealScrollBench::cycleStep(cycle * 144 + 3, "down", v)->delta, -22) << cycle;
    }
}

TEST(RealScrollBench, TheSummaryEstimatesTheRefreshFromALowPercentileAndCountsBusySpans) {
    struct Case {
        const char* name;
        std::vector<double> frames;  // seconds
        // In milliseconds, unlike the frame times above.
        std::vector<double> busy;
        double scrolled;
        QString line;
    };
    // Ten frames 10 ms apart with one 30 ms gap: nine intervals, the smallest is the refresh.
    std::vector<double> ten;
    // The size is read after the push, so the long gap falls between the fourth and fifth frames:
    // 0, 10, 20, 30, 60 and on to 110 ms. At a 10 ms refresh that span holds 11 frames, of which 9
    // intervals were seen and 2 dropped.
    for (double t = 0; ten.size() < 10; t += ten.size() == 4 ? 0.030 : 0.010) ten.push_back(t);
    // Eleven intervals: 5 ms twice, then 10 ms: the second smallest (5) is the refresh.
    std::vector<double> twelve = {0, 0.005, 0.010};
    while (twelve.size() < 12) twelve.push_back(twelve.back() + 0.010);
    std::vector<double> busy;
    for (int i = 1; i <= 100; ++i) busy.push_back(i * 0.2);  // 0.2 .. 20 ms
    // In the second smallest row, 100 ms at 5 ms a frame expects 20 frames against 11 intervals,
    // so 9 are dropped. In the busy row, p50 is the 51st of 100 sorted values (51 × 0.2 = 10.2),
    // and values above 8.3 start at 8.4, the 42nd, which leaves 59.
    const Case cases[] = {
        {"no frames", {0, 0.01}, {}, 0, "t  scrolled 0 pt"},
        {"steady with a gap", ten, {}, 412.4,
         "t  refresh 10.0 ms  frames 9/11  dropped 2 (18.2%)  hitches 1  worst 30 ms  scrolled 412 pt"},
        {"second smallest", twelve, {}, -3, "t  refresh 5.0 ms  frames 11/20  dropped 9 (45.0%)  hitches 9  worst 10 ms  scrolled -3 pt"},
        {"zero expected", {0, 0, 0}, {}, 0, "t  refresh 0.0 ms  frames 2/2  dropped 0 (0.0%)  hitches 0  worst 0 ms  scrolled 0 pt"},
        {"busy only", {}, busy, 7,
         "t  | main busy p50 10.2 p95 19.2 p99 20.0 max 20  >8.3ms 59  >16.7ms 17  total 1010 ms  scrolled 7 pt"},
    };
    for (const Case& c : cases) EXPECT_EQ(RealScrollBench::summaryLine("t", c.frames, c.busy, c.scrolled).toStdString(), c.line.toStdString()) << c.name;
}

TEST(RealScrollBench, TheSelectionCyclesFourAgentsAndTheFixedScreens) {
    const std::vector<AgentID> six = {AgentID::claude, AgentID::codex, AgentID::cursor, AgentID::gemini, AgentID::qwen, AgentID::goose};
    EXPECT_EQ(RealScrollBench::nextSelection(six, SidebarItem::agent(AgentID::claude)), SidebarItem::agent(AgentID::codex));
    // Gemini is the fourth agent, so the cycle leaves the agents here although two more are
    // listed.
    EXPECT_EQ(RealScrollBench::nextSelection(six, SidebarItem::agent(AgentID::gemini)), SidebarItem::overview());
    EXPECT_EQ(RealScrollBench::nextSelection(six, SidebarItem::settings()), SidebarItem::agent(AgentID::claude));
    // An agent past the fourth is not part of the cycle, so the selection restarts at the first
    // agent.
    EXPECT_EQ(RealScrollBench::nextSelection(six, SidebarItem::agent(AgentID::qwen)), SidebarItem::agent(AgentID::claude));
    // Without agents only the fixed screens remain, and the last of them wraps to overview rather
    // than to an agent.
    EXPECT_EQ(RealScrollBench::nextSelection({}, SidebarItem::overview()), SidebarItem::usage());
    EXPECT_EQ(RealScrollBench::nextSelection({}, SidebarItem::settings()), SidebarItem::overview());
}

TEST(RealScrollBench, ARunScrollsTheAreaUnderTheProbeAndAppendsItsLine) {
    QTemporaryDir shots;
    ScrollWindow w;
    int cleared = 0;
    RealScrollBench::Options options;
    options.label = "t";
    options.seconds = 2;
    options.shotsDir = shots.path();
    options.clearLayoutTotals = [&cleared] { ++cleared; };
    options.layoutReport = [] { return std::optional<QByteArray>("  12.0 ms      3×  QScrollArea"); };
    runToEnd(w.window, options);
    EXPECT_TRUE(QFile::exists(shots.filePath("t.started")));
    EXPECT_EQ(fileText(shots.filePath("t.layout.txt")), "  12.0 ms      3×  QScrollArea");
    EXPECT_EQ(cleared, 1);
    const QString text = fileText(shots.filePath("realscroll.txt"));
    // Anchored at both ends, so the file must hold exactly one line after the first run. The frame
    // figures before the bar are left open because they depend on the machine.
    const QRegularExpressionMatch m = QRegularExpression(R"(^t  .*\| main busy p50 .*  scrolled (-?\d+) pt\n$)").match(text);
    ASSERT_TRUE(m.hasMatch()) << text.toStdString();
    EXPECT_GT(m.captured(1).toInt(), 0) << "the mixed mode scrolls down first";
    // The area starts at the top, so the net distance reported must equal the scroll bar's final
    // value.
    EXPECT_EQ(w.area->verticalScrollBar()->value(), m.captured(1).toInt());

    // A second run with the same label adds a second line.
    options.seconds = 0.2;
    runToEnd(w.window, options);
    EXPECT_EQ(fileText(shots.filePath("realscroll.txt")).count('\n'), 2);
}

TEST(RealScrollBench, TheSidebarModeTogglesWithoutScrolling) {
    QTemporaryDir shots;
    ScrollWindow w;
    int toggles = 0;
    RealScrollBench::Options options;
    options.label = "side";
    options.seconds = 3;
    options.dir = "sidebar";
    options.shotsDir = shots.path();
    options.toggleSidebar = [&toggles] { ++toggles; };
    runToEnd(w.window, options);
    // Only a lower bound, since the number of toggles in a timed run can vary with load.
    EXPECT_GE(toggles, 2);
    EXPECT_TRUE(fileText(shots.filePath("realscroll.txt")).endsWith("  scrolled 0 pt\n"));
}

TEST(RealScrollBench, NoScrollAreaUnderTheProbeEndsAtSetUpWithoutMarkerOrLayoutReport) {
    QTemporaryDir shots;
    QWidget window;
    window.resize(400, 300);
    new QLabel("nothing to scroll", &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    int cleared = 0;
    RealScrollBench::Options options;
    options.label = "t";
    options.shotsDir = shots.path();
    options.clearLayoutTotals = [&cleared] { ++cleared; };
    options.layoutReport = [] { return std::optional<QByteArray>("earlier totals"); };
    runToEnd(window, options);
    // The exact text shows that done is still reached and a line still written, but with no frame
    // or busy figures.
    EXPECT_EQ(fileText(shots.filePath("realscroll.txt")), "t  scrolled 0 pt\n");
    EXPECT_FALSE(QFile::exists(shots.filePath("t.started")));
    EXPECT_FALSE(QFile::exists(shots.filePath("t.layout.txt")));
    // The totals are cleared even though the run ends at set-up, while the report offered above is
    // never saved.
    EXPECT_EQ(cleared, 1);
}

}  // namespace real_scroll_bench_tests

/*
 * Checks how screens are kept, trimmed and laid out, from plain models up to real widgets. The
 * model tests pass in a hand-moved clock, so ages of many minutes need no waiting. The widget
 * tests select screens in a container and read back sizes, activity, spinners and masks. Activity
 * objects are looked up by sidebar item and shared beyond a single test, so the state one test
 * leaves in them can reach another that uses the same item.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>

#include "Corvane/Views/Overlay/ScrollActivity.h"
#include "Corvane/Views/Shell/KeptScreens.h"
#include "Corvane/Views/Shell/KeptScreensTrim.h"
#include "Corvane/Views/Overlay/ScreenActivity.h"
#include "Corvane/Views/Components/Spinner.h"
#include "Corvane/Views/Shell/SettledColumn.h"
#include "Support/ScopedSwitches.h"

namespace kept_screens_tests {

using namespace corvane;
using ludrel::AgentID;

namespace {
const SidebarItem A = SidebarItem::agent(AgentID::claude);
const SidebarItem B = SidebarItem::agent(AgentID::codex);
const SidebarItem C = SidebarItem::agent(AgentID::gemini);
const SidebarItem P = SidebarItem::usage();
const SidebarItem Q = SidebarItem::settings();

// The function from fn() holds a pointer to this object, so a Clock must outlive each model built
// with it and must not be copied or moved in between.
struct Clock {
    double t = 100;
    std::function<double()> fn() {
        return [this] { return t; };
    }
};
}  // namespace

TEST(KeptScreensModelTest, LeastRecentlyUsedEvictionAndScreensBuiltAhead) {
    Clock clock;
    KeptScreensModel m(2, clock.fn());
    m.touch(A);
    EXPECT_EQ(m.kept(), std::vector<SidebarItem>{A});
    EXPECT_EQ(m.clock(), 1);
    EXPECT_EQ(m.stamp(A), 1);
    m.touch(B);
    m.touch(A);
    // With a limit of 2, A was touched again after B (stamps 3 and 2), so admitting C evicts B.
    const auto evicted = m.touch(C);
    EXPECT_EQ(evicted, std::vector<SidebarItem>{B});
    EXPECT_EQ(m.kept(), (std::vector<SidebarItem>{A, C}));

    KeptScreensModel ahead(2, clock.fn());
    ahead.touch(A);
    EXPECT_TRUE(ahead.admitAhead(P));
    EXPECT_FALSE(ahead.admitAhead(Q));  // the limit is reached
    // Building ahead gives stamp 0 and does not count as a visit, so such a screen is evicted
    // before one that was really shown.
    EXPECT_EQ(ahead.stamp(P), 0);
    ahead.touch(B);
    EXPECT_EQ(ahead.kept(), (std::vector<SidebarItem>{A, B}));  // P (stamp 0) went, not A

    KeptScreensModel tie(3, clock.fn());
    tie.touch(A);
    tie.admitAhead(P);
    tie.admitAhead(Q);
    tie.touch(B);
    EXPECT_EQ(tie.kept(), (std::vector<SidebarItem>{A, Q, B}));  // equal stamps: the first admitted goes

    // Even with a limit of 0 the screen just touched stays; only the earlier one is evicted.
    KeptScreensModel none(0, clock.fn());
    none.touch(A);
    none.touch(B);
    EXPECT_EQ(none.kept(), std::vector<SidebarItem>{B});
}

TEST(KeptScreensModelTest, TrimsHiddenScreensByAgeAndUnderPressure) {
    Clock clock;
    KeptScreensModel m(12, clock.fn());
    m.touch(A);
    m.touch(B);  // A hidden from now
    clock.t += 14 * 60;
    // A has been hidden for 14 * 60 = 840 s, which is under 900.
    EXPECT_TRUE(m.trim(900, B).empty());
    m.touch(C);  // B hidden from now
    clock.t += 60;
    // A reaches 840 + 60 = 900 s, so the limit itself already counts as too old; B has been hidden
    // for only 60 s.
    EXPECT_EQ(m.trim(900, C), std::vector<SidebarItem>{A});
    // Showing a screen again restarts its hidden period.
    m.touch(B);
    m.touch(C);
    // B was hidden for 60 s before it was shown again. Were that added to these 899 s, the next
    // trim would drop it.
    clock.t += 899;
    EXPECT_TRUE(m.trim(900, C).empty());
    // An age of 0 drops the hidden screens whatever their time, but spares the selection passed
    // in.
    EXPECT_EQ(m.trim(0, C), std::vector<SidebarItem>{B});
    EXPECT_EQ(m.kept(), std::vector<SidebarItem>{C});
    // Five touches in all (A, B, C, B, C) make this 5; trimming does not advance the count.
    EXPECT_EQ(m.stamp(C), 5);
    EXPECT_TRUE(m.trim(0, C).empty());
}

TEST(KeptScreensModelTest, PressureReadings) {
    EXPECT_TRUE(KeptScreensTrim::underPressure("some avg10=12.50 avg60=3.00 avg300=1.00 total=1\n", {}));
    EXPECT_FALSE(KeptScreensTrim::underPressure("some avg10=0.00 avg60=0.00 avg300=0.00 total=0\n", {}));
    // Without a pressure reading the memory figures decide: 40 of 1000 kB available is pressure,
    // 400 is not. With neither text the answer is no.
    EXPECT_TRUE(KeptScreensTrim::underPressure({}, "MemTotal: 1000 kB\nMemAvailable: 40 kB\n"));
    EXPECT_FALSE(KeptScreensTrim::underPressure({}, "MemTotal: 1000 kB\nMemAvailable: 400 kB\n"));
    EXPECT_FALSE(KeptScreensTrim::underPressure({}, {}));
}

TEST(ScreenActivityTest, TicksReachOnlyShownScreensAndSettersNotifyOnChange) {
    ScreenActivity& shown = screenActivity(SidebarItem::agent(AgentID::aider));
    ScreenActivity& hidden = screenActivity(SidebarItem::agent(AgentID::amp));
    EXPECT_EQ(&shown, &screenActivity(SidebarItem::agent(AgentID::aider)));
    hidden.setActive(false);
    QSignalSpy activeSpy(&hidden, &ScreenActivity::activeChanged);
    hidden.setActive(false);
    EXPECT_EQ(activeSpy.count(), 0);
    const double old = hidden.now();
    // Two ticks, so that the shown screen must follow the later one while the hidden one keeps its
    // old time.
    ScreenActivity::tick(2'000'000'000.0);
    ScreenActivity::tick(2'000'000'015.0);
    EXPECT_EQ(shown.now(), 2'000'000'015.0);
    EXPECT_EQ(hidden.now(), old);
    EXPECT_EQ(ScreenActivity::alwaysActive().now(), 2'000'000'015.0);
    QSignalSpy nowSpy(&shown, &ScreenActivity::nowChanged);
    // Repeating the same time is no change, so no signal follows.
    ScreenActivity::tick(2'000'000'015.0);
    EXPECT_EQ(nowSpy.count(), 0);
}

TEST(KeptScreensWidgetTest, HiddenScreensKeepTheirFrameAndStopTheirSpinners) {
    KeptScreens kept(12, [](const SidebarItem&) {
        auto* w = new QWidget();
        new Spinner(Spinner::Size::small, w);
        return w;
    });
    kept.resize(800, 600);
    kept.show();
    const SidebarItem x = SidebarItem::agent(AgentID::cline), y = SidebarItem::agent(AgentID::cursor);
    kept.setSelection(x);
    QWidget* sx = kept.screen(x);
    ASSERT_NE(sx, nullptr);
    EXPECT_EQ(sx->size(), QSize(800, 600));
    kept.setSelection(y);
    EXPECT_FALSE(screenActivity(x).isActive());
    EXPECT_TRUE(screenActivity(y).isActive());
    EXPECT_FALSE(sx->findChild<Spinner*>()->spinning());
    kept.resize(1000, 700);
    EXPECT_EQ(sx->size(), QSize(800, 600));  // hidden: not laid out again
    EXPECT_EQ(kept.screen(y)->size(), QSize(1000, 700));
    // Selecting x again gives it the container's present size, which it missed while hidden, and
    // restarts its spinner.
    kept.setSelection(x);
    EXPECT_EQ(sx->size(), QSize(1000, 700));
    EXPECT_TRUE(sx->findChild<Spinner*>()->spinning());
    // Memory pressure leaves the selection only.
    KeptScreensTrim::shared().post();
    // The trim is checked only after the event loop has run. From here y's widget is gone, while
    // sx is still valid because x is selected.
    QApplication::processEvents();
    EXPECT_EQ(kept.model().kept(), std::vector<SidebarItem>{x});
    EXPECT_NE(kept.screen(x), nullptr);
    EXPECT_EQ(kept.screen(y), nullptr);
}

// The clip switch masks the column's content to the column's rectangle as it resizes; without it the
// content has no mask.
TEST(SettledColumnTest, TheClipSwitchMasksTheContentToTheColumn) {
    for (const bool clip : {false, true}) {
        SCOPED_TRACE(clip ? "CV_PERF_CLIP" : "no switch");
        Switches switches;
        switches.clipColumn = clip;
        // Set before the column is built and, being declared first, restored only after the column
        // is destroyed.
        corvane::testing::ScopedSwitches scoped(switches);
        auto* kept = new KeptScreens(4, [](const SidebarItem&) { return new QWidget(); });
        SettledColumn column(kept, 10);
        column.resize(700, 500);
        column.show();
        kept->setSelection(A);
        EXPECT_EQ(kept->geometry(), QRect(0, 0, 700, 500));
        EXPECT_EQ(kept->mask(), clip ? QRegion(0, 0, 700, 500) : QRegion());
        column.resize(640, 480);
        // The mask must match the new size right after the resize, with no event loop run in
        // between.
        EXPECT_EQ(kept->mask(), clip ? QRegion(0, 0, 640, 480) : QRegion());
    }
}

TEST(SettledWidthTest, FirstWidthAtOnceThenOnlyAfterTheChangesStop) {
    SettledWidth s;
    EXPECT_FALSE(s.value());
    // Zero and negative widths are ignored and leave the value unset, so 900 still counts as the
    // first width.
    EXPECT_FALSE(s.resized(0));
    EXPECT_FALSE(s.resized(-3));
    EXPECT_FALSE(s.resized(900));
    EXPECT_EQ(s.value(), 900);
    // The widths run 901, 904 and so on up to 958; the value stays at 900 until fire() ends the
    // wait and takes the last one.
    for (double w = 901; w < 960; w += 3) EXPECT_TRUE(s.resized(w));  // each restarts the wait
    EXPECT_EQ(s.value(), 900);
    s.fire();
    EXPECT_EQ(s.value(), 958);
    EXPECT_FALSE(s.resized(958.4));  // half a point or less: nothing
}

TEST(ScrollActivityTest, QuietTest) {
    using ScrollActivity::isScrollingAt;
    EXPECT_FALSE(isScrollingAt(5.0, 0));  // before any wheel event
    // A wheel event 0.1 s ago still counts as scrolling; one 0.2 s ago does not.
    EXPECT_TRUE(isScrollingAt(5.0, 4.9));
    EXPECT_FALSE(isScrollingAt(5.0, 4.8));
}

}  // namespace kept_screens_tests

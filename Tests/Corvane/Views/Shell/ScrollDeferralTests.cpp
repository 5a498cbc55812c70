// The deferral of model updates during scrolling, driven the way the shell drives it: the quiet test of
// the wheel monitor over a fake clock.
#include <gtest/gtest.h>

#include "Corvane/Views/Overlay/ScrollActivity.h"
#include "Corvane/Store/ScrollDeferral.h"
#include "Support/AppFakes.h"

namespace scroll_deferral_tests {

using corvane::ScrollDeferral;
using corvane::testing::FakeScheduler;

namespace {
struct Scrolling {
    FakeScheduler clock;
    double last = 0;
    ScrollDeferral deferral{clock, [this] { return corvane::ScrollActivity::isScrollingAt(clock.up, last); }};
    void wheel() { last = clock.up; }
    // A continuous scroll: a wheel event every 16 ms for `seconds`, letting timers run.
    void scrollFor(double seconds) {
        for (double t = 0; t < seconds; t += 0.016) {
            wheel();
            clock.advance(0.016);
        }
    }
};
}  // namespace

TEST(ShellScrollDeferral, NothingIsHeldBeforeAnyWheelEvent) {
    Scrolling s;
    int runs = 0;
    s.deferral.afterScroll("live", [&] { ++runs; });
    EXPECT_EQ(runs, 1);
}

TEST(ShellScrollDeferral, NewestWorkOfAKeyRunsOnceAfterTheScrollInFirstQueuedOrder) {
    Scrolling s;
    std::vector<std::string> ran;
    s.wheel();
    s.deferral.afterScroll("clock tick", [&] { ran.push_back("tick"); });
    s.deferral.afterScroll("live", [&] { ran.push_back("live 1"); });
    s.deferral.afterScroll("live", [&] { ran.push_back("live 2"); });
    s.deferral.afterScroll("live", [&] { ran.push_back("live 3"); });
    s.scrollFor(1.0);
    EXPECT_TRUE(ran.empty());
    s.clock.advance(0.2);  // quiet for 0.18 s: the next flush runs everything
    s.clock.advance(0.2);
    EXPECT_EQ(ran, (std::vector<std::string>{"tick", "live 3"}));
}

TEST(ShellScrollDeferral, OverdueWorkRunsDuringALongScroll) {
    Scrolling s;
    std::vector<double> ranAt;
    const double start = s.clock.up;
    s.wheel();
    s.deferral.afterScroll("publish claude", [&] { ranAt.push_back(s.clock.up - start); });
    s.scrollFor(3.0);
    s.deferral.afterScroll("publish claude", [&] { ranAt.push_back(s.clock.up - start); });
    s.scrollFor(2.0);
    ASSERT_EQ(ranAt.size(), 1u);  // forced once more than 4 s old, scroll or not
    EXPECT_GT(ranAt[0], 4.0);
    EXPECT_LT(ranAt[0], 4.2);
}

TEST(ShellScrollDeferral, TheSameKeyAfterFourSecondsDropsTheOldWorkAndRunsAtOnce) {
    Scrolling s;
    std::vector<std::string> ran;
    s.wheel();
    s.deferral.afterScroll("doc 1", [&] { ran.push_back("old"); });
    s.clock.addTime(5);  // no flush ran meanwhile (the clock moved without timers)
    s.wheel();
    s.deferral.afterScroll("doc 1", [&] { ran.push_back("new"); });
    EXPECT_EQ(ran, std::vector<std::string>{"new"});
    EXPECT_TRUE(s.deferral.queuedKeys().empty());
}

}  // namespace scroll_deferral_tests

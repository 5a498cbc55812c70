// The usage cache's gate: when a request computes, how often, and when its result reaches the
// screens. Driven by the fake scheduler's clock with background work held by hand.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "Corvane/Store/Analytics.h"
#include "Support/AppFakes.h"

namespace analytics_tests {

using namespace corvane;
using namespace corvane::testing;
using ludrel::AgentID;

namespace {

ludrel::SessionSummary usedSession(const std::string& id, double at, int64_t input) {
    ludrel::SessionSummary s = makeSession(AgentID::claude, id, at);
    ludrel::UsageBucket b;
    b.slot = ludrel::Slot::of(at);
    b.model = "unknown";
    b.tokens.input = input;
    b.requests = 1;
    s.usage.push_back(b);
    return s;
}

// A started root state with one agent, and a cache of its own over it in UTC.
struct Rig {
    ModelRig model;
    std::unique_ptr<Analytics> analytics;

    Rig() {
        // 2025-06-15 15:06:40 UTC: well inside an hour and a day.
        auto& claude = model.addReader(AgentID::claude);
        claude.sessions = {usedSession("a", model.clock.wall - 60, 100)};
        model.make().start();
        model.clock.advance(0.1);
        analytics = std::make_unique<Analytics>(model.model->feed(), model.model->appContext());
        analytics->setCalendar(ludrel::Calendar::utc());
        model.clock.holdBackground = true;
    }
    // Moves the wall clock and the app clock together.
    void tick(double seconds) {
        model.clock.addTime(seconds);
        model.model->feed().clockTick();
    }
    void finish() { model.clock.releaseBackground(); }
};

}  // namespace

TEST(Analytics, FirstRequestComputesOnceAndLaterOnesAreServedFromTheCache) {
    Rig rig;
    Analytics& a = *rig.analytics;
    EXPECT_EQ(a.overviewData(false), nullptr);
    EXPECT_EQ(a.computationsStarted(), 0);  // not on view: nothing computed

    EXPECT_EQ(a.overviewData(true), nullptr);
    EXPECT_EQ(a.overviewData(true), nullptr);  // same turn, running: dropped
    EXPECT_EQ(a.computationsStarted(), 1);
    rig.finish();
    const auto* o = a.overviewData(true);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->today.tokens.input, 100);
    EXPECT_EQ(o->recent.size(), 1u);
    EXPECT_EQ(a.computationsStarted(), 1);

    // The prewarm's 30-day range is running: asking for it starts nothing new.
    a.prewarm();
    EXPECT_EQ(a.computationsStarted(), 2);
    EXPECT_EQ(a.usageData(Analytics::UsageRange::days(30), true), nullptr);
    EXPECT_EQ(a.computationsStarted(), 2);
    rig.finish();
    ASSERT_NE(a.usageData(Analytics::UsageRange::days(30), false), nullptr);
}

TEST(Analytics, NewDataWaitsForTheRunningComputationAndTheMinimumGap) {
    Rig rig;
    Analytics& a = *rig.analytics;
    a.overviewData(true);
    rig.model.model->feed().bumpDataVersion();
    a.overviewData(true);  // dropped while running
    EXPECT_EQ(a.computationsStarted(), 1);
    rig.finish();

    // The stamp recorded is the one of the start, so the changed data is picked up, 2.5 s after that start.
    rig.model.clock.addTime(1);
    a.overviewData(true);
    EXPECT_EQ(a.computationsStarted(), 1);
    rig.model.clock.advance(1.4);
    EXPECT_EQ(a.computationsStarted(), 1);
    rig.model.clock.advance(0.1);
    EXPECT_EQ(a.computationsStarted(), 2);
    rig.finish();

    // 3 s after the last start a change computes at once; an unchanged stamp never does.
    rig.model.clock.addTime(3);
    a.overviewData(true);
    EXPECT_EQ(a.computationsStarted(), 2);
    rig.model.model->feed().bumpDataVersion();
    a.overviewData(true);
    EXPECT_EQ(a.computationsStarted(), 3);
}

TEST(Analytics, HourAndMidnightCrossingsRecomputeTheKeysTheyMove) {
    Rig rig;
    Analytics& a = *rig.analytics;
    using Range = Analytics::UsageRange;
    a.usageData(Range::last24h(), true);
    a.usageData(Range::days(7), true);
    a.todayTotals();
    a.overviewData(true);
    rig.finish();
    EXPECT_EQ(a.computationsStarted(), 4);

    rig.tick(20 * 60);  // 15:26: same hour
    a.usageData(Range::last24h(), true);
    a.overviewData(true);
    EXPECT_EQ(a.computationsStarted(), 4);

    rig.tick(40 * 60);  // 16:06: the last 24 hours and the week move on, the day ranges do not
    a.usageData(Range::last24h(), true);
    a.usageData(Range::days(7), true);
    a.todayTotals();
    a.overviewData(true);
    EXPECT_EQ(a.computationsStarted(), 6);
    rig.finish();

    rig.tick(8 * 3600);  // past midnight: everything
    a.usageData(Range::last24h(), true);
    a.usageData(Range::days(7), true);
    a.todayTotals();
    a.overviewData(true);
    EXPECT_EQ(a.computationsStarted(), 10);
    rig.finish();
    // Yesterday's session is no longer today's.
    ASSERT_TRUE(a.todayTotals());
    EXPECT_EQ(a.todayTotals()->tokens.input, 0);
}

TEST(Analytics, ResultsWaitForScrollingAndEqualTodayTotalsNotifyNobody) {
    Rig rig;
    Analytics& a = *rig.analytics;
    QSignalSpy today(&a, &Analytics::todayChanged);
    QSignalSpy overview(&a, &Analytics::overviewChanged);

    rig.model.scrolling = true;
    a.overviewData(true);
    a.todayTotals();
    rig.finish();
    EXPECT_EQ(a.overviewData(false), nullptr);
    EXPECT_FALSE(a.todayTotals());
    rig.model.clock.advance(3.9);
    EXPECT_EQ(a.overviewData(false), nullptr);
    rig.model.clock.advance(0.4);  // held 4 s at most (the next look after that) while the scrolling goes on
    EXPECT_NE(a.overviewData(false), nullptr);
    EXPECT_TRUE(a.todayTotals());
    EXPECT_EQ(today.count(), 1);
    EXPECT_EQ(overview.count(), 1);
    rig.model.scrolling = false;

    rig.model.model->feed().bumpDataVersion();
    rig.model.clock.advance(3);
    a.todayTotals();
    a.overviewData(true);
    rig.finish();
    EXPECT_EQ(a.computationsStarted(), 4);
    EXPECT_EQ(today.count(), 1);     // the same totals: nobody told
    EXPECT_EQ(overview.count(), 2);  // the overview is not compared
}

}  // namespace analytics_tests

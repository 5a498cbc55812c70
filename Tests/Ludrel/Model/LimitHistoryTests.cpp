/*
 * Checks the stored history of usage readings and the figures derived from them: pace, projection,
 * announced thresholds, the tightest window, and when to read again. Times are passed in as plain
 * seconds rather than taken from a clock, which lets the tests sit exactly on a limit. Appending
 * skips quiet repeats and prunes old points, so the order of appends shapes what is stored.
 */
#include "Ludrel/Model/LimitHistory.h"

#include <gtest/gtest.h>

#include <cmath>

namespace limit_history_tests {

using namespace ludrel;

namespace {

LimitWindow reading(double pct, double at, std::optional<std::string> account = {}, std::string kind = "five_hour") {
    LimitWindow w(AgentID::claude, kind, "Session", pct, {}, {}, {}, {}, {}, LimitWindow::Source::remote, at, {}, {});
    w.account = std::move(account);
    return w;
}

LimitWindow window(double pct, std::optional<double> resetsAt, std::optional<int64_t> minutes) {
    return LimitWindow(AgentID::claude, "five_hour", "Session", pct, {}, {}, {}, resetsAt, minutes,
                       LimitWindow::Source::remote, 0, {}, {});
}

}  // namespace

TEST(LimitHistory, QuietRepeatsAndPruning) {
    LimitHistory h;
    const double t0 = 1'000'000;
    EXPECT_TRUE(h.append(reading(50, t0), t0));
    EXPECT_FALSE(h.append(reading(50, t0 + 599), t0 + 599));
    // A change of 0.005 counts as a repeat, 0.5 as news. Repeats are timed from the last stored
    // point: 599 seconds is too soon, while t0 + 620 is 600 after t0 + 20 and is stored.
    EXPECT_FALSE(h.append(reading(50.005, t0 + 10), t0 + 10));
    EXPECT_TRUE(h.append(reading(50.5, t0 + 20), t0 + 20));
    EXPECT_TRUE(h.append(reading(50.5, t0 + 620), t0 + 620));
    EXPECT_EQ(h.points().at("claude:five_hour").size(), 3u);
    // Eight days later the old points go; one exactly at the limit stays.
    const double later = t0 + 20 + LimitHistory::keepSeconds;
    EXPECT_TRUE(h.append(reading(70, later), later));
    EXPECT_EQ(h.points().at("claude:five_hour"),
              (std::vector<HistoryPoint>{{t0 + 20, 50.5}, {t0 + 620, 50.5}, {later, 70}}));
}

TEST(LimitHistory, ForgetAndFile) {
    LimitHistory h;
    h.append(reading(1, 978307200 + 10), 978307200 + 10);
    h.append(reading(2, 978307200 + 10, {}, "seven_day"), 978307200 + 10);
    h.append(reading(3, 978307200 + 10, std::string("ab12cd34")), 978307200 + 10);
    const std::string text = h.encode();
    // The reading at 978307200 + 10 is written as 10.0, so encoding subtracts 978307200 and decode
    // has to add it back for the round trip below to hold.
    EXPECT_NE(text.find(R"("claude:five_hour":[{"pct":1.0,"t":10.0}])"), std::string::npos) << text;
    EXPECT_EQ(LimitHistory::decode(text), h);
    // Forgetting claude drops both of its series but not that of claude~ab12cd34, whose key merely
    // starts with the same word.
    EXPECT_TRUE(h.forget("claude"));
    EXPECT_EQ(h.points().size(), 1u);
    EXPECT_TRUE(h.points().count("claude~ab12cd34:five_hour"));
    EXPECT_TRUE(LimitHistory::decode(R"({"a":[{"t":1}]})").points().empty());
    // One malformed series discards the whole text, including the valid "a".
    EXPECT_TRUE(LimitHistory::decode(R"({"a":[{"t":1,"pct":2}],"b":5})").points().empty());
    EXPECT_TRUE(LimitHistory::decode("nope").points().empty());
}

TEST(LimitFigures, PaceAndProjection) {
    const double now = 100'000;
    auto w = window(60, now + 150 * 60, 300);
    // Of 300 minutes, 150 have passed, so even use would stand at 50: 60 - 50 = 10, and 60 / 0.5 =
    // 120 at the reset.
    EXPECT_DOUBLE_EQ(*LimitFigures::pace(w, now), 10);
    EXPECT_DOUBLE_EQ(*LimitFigures::projectedAtReset(w, now), 120);
    const double start = now + 150 * 60 - 300 * 60;
    EXPECT_FALSE(LimitFigures::projectedAtReset(w, start + 300));
    EXPECT_TRUE(LimitFigures::projectedAtReset(w, start + 301));
    // Elapsed time is held between zero and the whole window, giving 60 - 0 = 60 before it begins
    // and 60 - 100 = -40 after its reset.
    EXPECT_DOUBLE_EQ(*LimitFigures::pace(w, start - 10), 60) << "a window not yet begun";
    EXPECT_DOUBLE_EQ(*LimitFigures::pace(w, now + 1e6), -40) << "a window past its reset";
    EXPECT_FALSE(LimitFigures::pace(window(60, std::nullopt, 300), now));
    EXPECT_FALSE(LimitFigures::pace(window(60, now, 0), now));
}

TEST(LimitFigures, Thresholds) {
    struct Case {
        std::optional<double> previous;
        double now, warn;
        std::vector<double> announced;
        bool reset;
    };
    // A threshold is announced when the reading passes it, so 70 to 96 gives 80 and 95 but 90 to
    // 96 just 95. A missing previous reading counts as below. Falling to 3 is a reset from 96 but
    // not from 50, which had reached no threshold.
    const Case cases[] = {
        {70, 85, 80, {80}, false},     {70, 96, 80, {80, 95}, false}, {90, 96, 80, {95}, false},
        {96, 3, 80, {}, true},         {50, 3, 80, {}, false},        {std::nullopt, 85, 80, {80}, false},
        {std::nullopt, 10, 0, {}, false},
    };
    for (const auto& c : cases) {
        auto got = LimitFigures::crossings(c.previous, c.now, c.warn);
        EXPECT_EQ(got.thresholds, c.announced) << c.now;
        EXPECT_EQ(got.reset, c.reset) << c.now;
    }
}

TEST(LimitFigures, TightestFollowsTheGivenOrderOnATie) {
    LimitsSnapshot a(AgentID::codex, {}, {reading(80, 0, {}, "five_hour")}, {}, 0, {}, {}, false);
    LimitsSnapshot b(AgentID::claude, {}, {reading(80, 0, {}, "seven_day"), reading(80, 0)}, {}, 0, {}, {}, false);
    // The readings all stand at 80, so the first window of the first snapshot wins.
    EXPECT_EQ(LimitFigures::tightest({&b, &a}, 0)->kind, "seven_day");
    EXPECT_EQ(LimitFigures::tightest({&a, &b}, 0)->kind, "five_hour");
    EXPECT_FALSE(LimitFigures::tightest({}, 0));
}

TEST(LimitFigures, GateAndInterval) {
    using G = LimitFigures::Gate;
    struct Case {
        bool on, force, backingOff, fresh;
        G want;
    };
    // Off beats force, and force beats both backing off and fresh.
    const Case cases[] = {
        {false, true, false, false, G::notAsked}, {true, true, true, true, G::read},
        {true, false, true, false, G::backingOff}, {true, false, false, true, G::notAsked},
        {true, false, false, false, G::read},
    };
    for (const auto& c : cases) EXPECT_EQ(LimitFigures::gate(c.on, c.force, c.backingOff, c.fresh), c.want);
    // Minutes become seconds with a floor of 120, so 1 gives 120 and 5 gives 300; NaN ends at the
    // floor as well.
    EXPECT_EQ(LimitFigures::refreshInterval(0), 120);
    EXPECT_EQ(LimitFigures::refreshInterval(1), 120);
    EXPECT_EQ(LimitFigures::refreshInterval(-1), 120);
    EXPECT_EQ(LimitFigures::refreshInterval(std::nan("")), 120);
    EXPECT_EQ(LimitFigures::refreshInterval(5), 300);
}

}  // namespace limit_history_tests

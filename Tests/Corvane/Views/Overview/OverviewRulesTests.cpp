// The Overview's rules as tables: the greeting by hour, the status line, the section captions, a live
// row's time and subagents, and the activity chart's values, series and read-out.
#include <gtest/gtest.h>

#include <algorithm>

#include "Corvane/Store/OverviewModel.h"
#include "Corvane/Views/Components/BarChartAxis.h"
#include "Corvane/Views/Overview/OverviewActivityChart.h"

namespace overview_rules_tests {

using namespace corvane;
using ludrel::AgentID;
using ludrel::LiveState;
using Metric = OverviewModel::ActivityMetric;

TEST(OverviewRules, GreetingByHour) {
    const std::pair<int, const char*> cases[] = {
        {4, "Burning the midnight oil"}, {5, "Good morning"},    {11, "Good morning"},
        {12, "Good afternoon"},          {16, "Good afternoon"}, {17, "Good evening"},
        {21, "Good evening"},            {22, "Burning the midnight oil"}, {0, "Burning the midnight oil"}};
    for (const auto& [hour, text] : cases) EXPECT_EQ(OverviewModel::greeting(hour), text) << hour;
}

TEST(OverviewRules, StatusLineAndCaptions) {
    EXPECT_EQ(OverviewModel::statusLine(1, 1, 4), "1 session is working right now across 1 agent.");
    EXPECT_EQ(OverviewModel::statusLine(3, 2, 4), "3 sessions are working right now across 2 agents.");
    EXPECT_EQ(OverviewModel::statusLine(0, 0, 1), "1 agent on this computer · everything is quiet.");
    EXPECT_EQ(OverviewModel::statusLine(0, 0, 0), "0 agents on this computer · everything is quiet.");
    EXPECT_EQ(OverviewModel::workingCaption(0, 2), "0 working · 2 waiting for you");
    EXPECT_EQ(OverviewModel::favoritesCaption(10), "10 starred");
    EXPECT_EQ(OverviewModel::favoritesCaption(11), "the 10 most recent of 11");
    EXPECT_EQ(OverviewModel::sessions(1), "1 session");
    EXPECT_EQ(OverviewModel::sessions(0), "0 sessions");
    EXPECT_EQ(OverviewModel::subagentText(0), std::nullopt);
    EXPECT_EQ(OverviewModel::subagentText(1), "1 subagent");
    EXPECT_EQ(OverviewModel::subagentText(2), "2 subagents");
}

TEST(OverviewRules, LiveTimeOnlyAfterAMinuteOfWorkBegunAfterLaunch) {
    const double launched = 1000, now = 5000;
    struct Case {
        LiveState state;
        std::optional<double> since;
        std::optional<QString> text;
    };
    const Case cases[] = {
        {LiveState::running, now - 59, std::nullopt},
        {LiveState::running, now - 60, QStringLiteral("1m")},
        {LiveState::waiting, now - 600, QStringLiteral("10m")},
        {LiveState::open, now - 600, std::nullopt},          // waiting for the user: no running time
        {LiveState::running, launched + 5, std::nullopt},    // found working at launch
        {LiveState::running, launched + 6, QStringLiteral("1h 6m")},
        {LiveState::running, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OverviewModel::liveTime({c.state, c.since, 0}, launched, now), c.text)
            << ludrel::rawValue(c.state) << " " << c.since.value_or(-1);
    EXPECT_EQ(OverviewModel::stateWord(LiveState::running), "working");
    EXPECT_EQ(OverviewModel::stateWord(LiveState::waiting), "tool running");
    EXPECT_EQ(OverviewModel::stateWord(LiveState::open), "waiting for you");
}

TEST(OverviewRules, ActivityMetricValuesAndTexts) {
    ludrel::UsageEngine::DayPoint point;
    point.tokens = 1500;
    point.cost = 0.004;
    point.activeSeconds = 5400;
    EXPECT_DOUBLE_EQ(OverviewModel::barValue(Metric::active, point), 1.5);
    EXPECT_EQ(OverviewModel::readOut(Metric::active, 1.5), "1h 30m");
    // Every label of one axis in the unit and precision of its top: no "0h" under "9s", no "90.00M"
    // under "120M".
    auto axis = [](Metric m, double tallest) {
        const double top = BarChartAxis::top(tallest);
        QStringList out;
        for (int k = 0; k <= 4; ++k) out << OverviewModel::axisLabel(m, top * k / 4, top);
        return out.join(" ").toStdString();
    };
    EXPECT_EQ(axis(Metric::active, 0.009), "0s 9s 18s 27s 36s");
    EXPECT_EQ(axis(Metric::active, 0.3), "0m 6m 12m 18m 24m");
    EXPECT_EQ(axis(Metric::active, 5.2), "0h 1.5h 3.0h 4.5h 6.0h");
    EXPECT_EQ(axis(Metric::tokens, 100'000'000), "0 30M 60M 90M 120M");
    EXPECT_EQ(axis(Metric::tokens, 5'000'000), "0 1.50M 3.00M 4.50M 6.00M");
    EXPECT_EQ(axis(Metric::tokens, 9'000), "0 2.5k 5.0k 7.5k 10.0k");
    EXPECT_EQ(axis(Metric::tokens, 700), "0 200 400 600 800");
    EXPECT_EQ(axis(Metric::cost, 9.1), "$0 $2.5 $5.0 $7.5 $10.0");
    EXPECT_EQ(axis(Metric::cost, 30), "$0 $10 $20 $30 $40");
    EXPECT_EQ(axis(Metric::cost, 1'900), "$0 $0.6k $1.2k $1.8k $2.4k");
    // The axis rounds its top up so that its four lines fall on round values.
    for (auto [tallest, top] : {std::pair{640'000.0, 800'000.0}, std::pair{3.1, 4.0}, std::pair{0.4, 0.6},
                                std::pair{9'000.0, 10'000.0}, std::pair{0.0, 1.0}, std::pair{2'100.0, 2'400.0},
                                std::pair{2'020'000.0, 2'400'000.0}})
        EXPECT_DOUBLE_EQ(BarChartAxis::top(tallest), top) << tallest;
    EXPECT_EQ(OverviewModel::readOut(Metric::cost, OverviewModel::barValue(Metric::cost, point)), "<$0.01");
    EXPECT_EQ(OverviewModel::axisLabel(Metric::cost, 0, 1), "$0");
    EXPECT_EQ(OverviewModel::readOut(Metric::tokens, 1500.9), OverviewModel::readOut(Metric::tokens, 1500));
}

// Both bar charts repaint only the columns a hover moved between: a column too narrow leaves a bar
// half faded, one off by a slot leaves the old bar highlighted.
TEST(BarChartAxis, ColumnsAndHoverRepaints) {
    const QRectF plot(52, 6, 300, 100);  // 3 bars of 100
    EXPECT_EQ(BarChartAxis::column(plot, 3, 0, 130), QRect(52, 0, 100, 130));
    EXPECT_EQ(BarChartAxis::column(plot, 3, 2, 130), QRect(252, 0, 100, 130));
    EXPECT_EQ(BarChartAxis::column(plot, 3, 3, 130), QRect()) << "past the bars";
    EXPECT_EQ(BarChartAxis::column(plot, 0, 0, 130), QRect()) << "no bars";
    // Slots of a fraction of a pixel are widened to whole pixels, so no column edge is left unpainted.
    const QRect third = BarChartAxis::column(QRectF(0, 0, 100, 10), 3, 1, 10);
    EXPECT_LE(third.left(), 33);
    EXPECT_GE(third.right() + 1, 67);

    const std::vector<double> starts{10, 20, 30};
    using Areas = std::vector<QRect>;
    EXPECT_EQ(BarChartAxis::hoverChange(plot, starts, 20, 20, 130), Areas{}) << "no move";
    EXPECT_EQ(BarChartAxis::hoverChange(plot, starts, std::nullopt, 20, 130), Areas{plot.toAlignedRect()}) << "gained: all fade";
    EXPECT_EQ(BarChartAxis::hoverChange(plot, starts, 30, std::nullopt, 130), Areas{plot.toAlignedRect()}) << "lost";
    EXPECT_EQ(BarChartAxis::hoverChange(plot, starts, 10, 30, 130), (Areas{QRect(52, 0, 100, 130), QRect(252, 0, 100, 130)}));
    EXPECT_EQ(BarChartAxis::hoverChange(plot, starts, 40, 20, 130), Areas{QRect(152, 0, 100, 130)}) << "a bar gone since";
}

TEST(OverviewActivityChart, SeriesOfInstalledAgentsWithPointsAndReadOutInReverse) {
    using ludrel::UsageEngine::DayPoint;
    const double d0 = 1'750'032'000;  // 2025-06-16 00:00 UTC (tests run in UTC)
    std::vector<DayPoint> points;
    auto add = [&](double day, AgentID agent, int64_t tokens, double cost) {
        DayPoint p;
        p.day = day;
        p.agent = agent;
        p.tokens = tokens;
        p.cost = cost;
        points.push_back(p);
    };
    add(d0, AgentID::codex, 100, 0.5);
    add(d0, AgentID::claude, 300, 0);  // tokens but no cost
    add(d0 + 2 * 86400, AgentID::claude, 50, 0.1);
    // Gemini is installed without a point: no series; Cursor has a point but is not installed.
    add(d0, AgentID::cursor, 999, 9);
    const std::vector<AgentID> installed{AgentID::claude, AgentID::gemini, AgentID::codex};

    const double now = d0 + 2 * 86400 + 3600;  // an hour into the day of the last point
    const auto bars = OverviewActivityChart::bars(points, installed, Metric::tokens, now);
    ASSERT_EQ(bars.days.size(), 30u);  // every day of the thirty up to today, days without points included
    EXPECT_EQ(bars.days.front(), d0 - 27 * 86400);
    EXPECT_EQ(bars.days.back(), d0 + 2 * 86400);
    ASSERT_EQ(bars.series.size(), 2u);
    EXPECT_EQ(bars.series[0].agent, AgentID::claude);
    EXPECT_EQ(bars.series[1].agent, AgentID::codex);
    EXPECT_EQ(std::vector<double>(bars.series[0].values.end() - 3, bars.series[0].values.end()),
              (std::vector<double>{300, 0, 50}));
    EXPECT_EQ(std::count(bars.series[0].values.begin(), bars.series[0].values.end(), 0.0), 28);
    EXPECT_DOUBLE_EQ(bars.maxTotal, 400);

    const auto tokenRows = OverviewActivityChart::readOutRows(bars, d0);
    ASSERT_EQ(tokenRows.size(), 2u);
    EXPECT_EQ(tokenRows[0].first, bars.series[1].name);  // last series first
    const auto costRows = OverviewActivityChart::readOutRows(OverviewActivityChart::bars(points, installed, Metric::cost, now), d0);
    ASSERT_EQ(costRows.size(), 1u);  // Claude Code's zero cost has no row
    EXPECT_DOUBLE_EQ(costRows[0].second, 0.5);
    EXPECT_TRUE(OverviewActivityChart::readOutRows(bars, d0 + 86400).empty());
}

TEST(OverviewActivityChart, OneDayOfUseIsOneNarrowBarAmongThirty) {
    // A single day of use, a week ago, with a point stamped mid-day: it lands in its own day's slot,
    // and the other 29 slots stay, so the bar is a thirtieth of the chart wide.
    const double today = 1'750'032'000;  // 2025-06-16 00:00 UTC
    ludrel::UsageEngine::DayPoint p;
    p.day = today - 7 * 86400 + 5 * 3600;
    p.agent = AgentID::claude;
    p.tokens = 1200;
    const auto bars = OverviewActivityChart::bars({p}, {AgentID::claude}, Metric::tokens, today + 600);
    ASSERT_EQ(bars.days.size(), 30u);
    ASSERT_EQ(bars.series.size(), 1u);
    EXPECT_DOUBLE_EQ(bars.series[0].values[22], 1200);
    EXPECT_DOUBLE_EQ(bars.maxTotal, 1200);
    EXPECT_EQ(OverviewActivityChart::readOutRows(bars, today - 7 * 86400).size(), 1u);
    EXPECT_TRUE(OverviewActivityChart::bars({}, {AgentID::claude}, Metric::tokens, today).days.empty());
}

}  // namespace overview_rules_tests

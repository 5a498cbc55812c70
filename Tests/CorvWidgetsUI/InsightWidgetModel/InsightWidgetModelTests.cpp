/*
 * Pins the figures derived from a WidgetSnapshot and from an hour grid: which cards show and in
 * what order, weekly sums, streaks, month totals, the year grid's fit and the peak hour. Each test
 * builds its own input in memory and shares no state with the others, so they can run in any
 * order. Ties, missing values and wrongly shaped grids have fixed results here, so changing a tie
 * rule shows up as a failure.
 */
#include "CorvWidgetsUI/InsightWidgetModel/InsightWidgetModel.h"

#include "Ludrel/Util/Dates.h"

#include <gtest/gtest.h>

#include <cmath>

namespace corvwidgets::insight_widget_model_tests {
namespace {

using WS = WidgetSnapshot;

WS::Card card(const char* id, const char* agent, std::optional<double> updated, bool favorite = false) {
    return WS::Card{.id = id, .agent = agent, .updated = updated, .favorite = favorite};
}

std::vector<std::string> cardIds(const std::vector<WS::Card>& cards) {
    std::vector<std::string> out;
    for (const auto& c : cards) out.push_back(c.id);
    return out;
}

TEST(InsightFigures, CardsKeepTheNewestFourPerAgentOrEveryFavourite) {
    WS s;
    s.recent = std::vector<WS::Card>{card("a1", "claude", 10, true), card("b1", "codex", 55), card("a2", "claude", 20, true),
                                     card("a3", "claude", 30, true), card("a4", "claude", 40, true),
                                     card("u", "claude", std::nullopt, true), card("a5", "claude", 50, true),
                                     card("a6", "claude", 60), card("b2", "codex", 5), card("tie", "codex", 50)};
    // Claude has six dated cards, so the cap of four drops a2 and a1, and undated u goes too;
    // codex has three and keeps even b2 at 5. The agents are then merged newest first, with a5
    // ahead of tie at 50.
    EXPECT_EQ(cardIds(s.cards(WS::CardsShown::recent)),
              (std::vector<std::string>{"a6", "b1", "a5", "tie", "a4", "a3", "b2"}));
    // Favourites have no cap: all six claude ones stay, and u, which has no time, sorts last.
    EXPECT_EQ(cardIds(s.cards(WS::CardsShown::favorites)),
              (std::vector<std::string>{"a5", "a4", "a3", "a2", "a1", "u"}));
    EXPECT_TRUE(WS{}.cards(WS::CardsShown::recent).empty());
    EXPECT_EQ(cardsShownNamed("favorites"), std::optional(WS::CardsShown::favorites));
    EXPECT_EQ(cardsShownNamed("Favorites"), std::nullopt);
}

TEST(InsightFigures, WeekAddsTheTiles) {
    WS s;
    EXPECT_FALSE(s.week());
    s.tiles = std::vector<WS::Tile>{{.id = "a", .tokens7d = 5}, {.id = "b", .tokens7d = 7}};
    // Tokens add up to 5 + 7 = 12, while the cost stays unset, not zero, until some tile has one.
    EXPECT_EQ(s.week(), std::optional(WS::Week{12, std::nullopt}));
    s.tiles->at(1).cost7d = 2.5;
    EXPECT_EQ(s.week(), std::optional(WS::Week{12, 2.5}));
}

TEST(InsightFigures, Streaks) {
    struct Case {
        std::vector<int64_t> values;
        int64_t current, longest;
        std::optional<int> busiest;
    };
    // Values are one per day, oldest first. A zero on the last day does not end the current
    // streak: {5, 0, 3, 0} still counts the 3. Weekdays are the index modulo 7, so the two nines
    // at 8 and 9 fall on 1 and 2, and the tie goes to 1.
    const Case cases[] = {
        {{5, 0, 3, 0}, 1, 1, 0},
        {{0, 5, 3, 2}, 3, 3, 1},
        {{4, 0}, 1, 1, 0},
        {{0}, 0, 0, std::nullopt},
        {{}, 0, 0, std::nullopt},
        {{0, 2, 0, 2}, 1, 1, 1},  // two weekdays tie: the lower wins
        {{1, 1, 1, 0, 1, 1, 0}, 2, 3, 0},
        {{0, 0, 0, 0, 0, 0, 0, 0, 9, 9}, 2, 2, 1},
    };
    for (const auto& c : cases) {
        WS::Year y{.values = c.values};
        EXPECT_EQ(y.currentStreak(), c.current) << testing::PrintToString(c.values);
        EXPECT_EQ(y.longestStreak(), c.longest) << testing::PrintToString(c.values);
        EXPECT_EQ(y.busiestWeekday(), c.busiest) << testing::PrintToString(c.values);
    }
    // The maximum never drops below 1, even for a year of zeros, and a day past the end reads as
    // 0.
    EXPECT_EQ((WS::Year{.values = {0, 0}}.maxValue()), 1);
    EXPECT_EQ((WS::Year{.values = {3, 9}}.value(5)), 0);
}

TEST(InsightFigures, MonthsAcrossAClockChange) {
    auto berlin = ludrel::Calendar::named("Europe/Berlin");
    ASSERT_TRUE(berlin);
    // 15 January to 2 April 2026, one hour a day; the clocks go forward on 29 March.
    double start = berlin->startOfDate(2026, 1, 15);
    WS::Year y{.start = start, .values = std::vector<int64_t>(17 + 28 + 31 + 2, 3600)};
    auto months = y.byMonth(5, *berlin);
    ASSERT_EQ(months.size(), 5u);
    // The five months end with the month of the last value, so December 2025 comes first, with
    // nothing in it.
    const int64_t expected[] = {0, 17 * 3600, 28 * 3600, 31 * 3600, 2 * 3600};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(months[i].month, berlin->startOfDate(2025, 12 + i, 1)) << i;
        EXPECT_EQ(months[i].seconds, expected[i]) << i;
    }
    EXPECT_TRUE(y.byMonth(0, *berlin).empty());
    // Week 10, day 6 is 10 * 7 + 6 = 76 days on, 1 April. Adding 76 times 24 hours would land at
    // 01:00, because one day in between has only 23 hours.
    EXPECT_EQ(y.date(10, 6, *berlin), berlin->startOfDate(2026, 1, 15 + 76));
}

TEST(InsightFigures, YearGridFit) {
    YearGridFit f = YearGridFit::fit(300, 70, 5, 53);
    EXPECT_EQ(f.weeks, 53);
    // The gap is a fifth of the pitch and the last cell has none after it, so 53 columns span 52.8
    // pitches and 7 rows span 6.8; the tighter side decides.
    EXPECT_DOUBLE_EQ(f.pitch, std::min(300 / 52.8, 70 / 6.8));
    // Fifteen columns give a pitch of about 10.1, while sixteen would give 150 / 15.8, about 9.5,
    // below the minimum of 10.
    EXPECT_EQ(YearGridFit::fit(150, 80, 10, 53).weeks, 15);
    EXPECT_NEAR(YearGridFit::fit(150, 80, 10, 53).pitch, 150 / 14.8, 1e-9);
    EXPECT_EQ(YearGridFit::fit(0, 70, 5, 53), (YearGridFit{1, 0}));
    EXPECT_EQ(YearGridFit::fit(300, std::nan(""), 5, 53), (YearGridFit{1, 0}));
    EXPECT_EQ(YearGridFit::fit(3, 70, 5, 53).weeks, 1);
}

TEST(InsightFigures, HoursPeakAndSumsOnlyForASevenByTwentyFourGrid) {
    WidgetHours::Grid grid(7, std::vector<int64_t>(24, 0));
    EXPECT_FALSE(WidgetHours::peak(grid));
    grid[3][9] = 8;
    grid[1][20] = 8;
    grid[1][22] = 8;
    grid[5][0] = 2;
    // Three cells tie at 8: the lower row wins, then the earlier hour, so row 1 at 20 beats row 3
    // at 9.
    EXPECT_EQ(WidgetHours::peak(grid), (WidgetHours::Peak{1, 20, 8}));
    EXPECT_EQ(WidgetHours::byDay(grid), (std::array<int64_t, 7>{0, 16, 0, 8, 0, 2, 0}));
    EXPECT_EQ(WidgetHours::byHour(grid)[20], 8);
    EXPECT_EQ(WidgetHours::total(grid), 26);

    for (auto shape : {WidgetHours::Grid(6, std::vector<int64_t>(24, 1)), WidgetHours::Grid(8, std::vector<int64_t>(24, 1)),
                       WidgetHours::Grid(7, std::vector<int64_t>(23, 1))}) {
        EXPECT_FALSE(WidgetHours::isGrid(shape));
        EXPECT_FALSE(WidgetHours::peak(shape));
        EXPECT_EQ(WidgetHours::total(shape), 0);
        EXPECT_EQ(WidgetHours::byDay(shape), (std::array<int64_t, 7>{}));
    }
}

}  // namespace
}  // namespace corvwidgets::insight_widget_model_tests

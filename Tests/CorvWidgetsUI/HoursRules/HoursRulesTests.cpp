// The hours widget's busiest weekday and punch-card height.
#include "CorvWidgetsUI/HoursRules/HoursRules.h"

#include <gtest/gtest.h>

#include <tuple>

namespace hours_rules_tests {

using namespace corvwidgets;

namespace {
// A full week of 24 hours; `at` puts a count in one hour of one weekday (row 0 Sunday).
std::vector<std::vector<int64_t>> week(std::vector<std::tuple<int, int, int64_t>> at) {
    std::vector<std::vector<int64_t>> grid(7, std::vector<int64_t>(24, 0));
    for (auto [day, hour, n] : at) grid[std::size_t(day)][std::size_t(hour)] += n;
    return grid;
}
}  // namespace

TEST(HoursRules, BusiestDayTiesToTheEarlierRow) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_FALSE(HoursRules::busiestDay({}, english).has_value());
    EXPECT_FALSE(HoursRules::busiestDay(week({}), english).has_value());
    EXPECT_EQ(HoursRules::busiestDay(week({{0, 3, 5}, {1, 4, 1}}), english), "Sunday");  // row 0, whatever the first weekday
    EXPECT_EQ(HoursRules::busiestDay(week({{1, 0, 2}, {1, 9, 1}, {3, 5, 3}}), english), "Monday");  // 3 = 3: the earlier row
    EXPECT_EQ(HoursRules::busiestDay(week({{6, 23, 9}}), english), "Saturday");
    EXPECT_EQ(HoursRules::busiestDay(week({{2, 1, 4}}), QLocale(QLocale::German, QLocale::Germany)), "Dienstag");
}

TEST(HoursRules, PunchCardHeight) {
    EXPECT_DOUBLE_EQ(HoursRules::punchCardHeight(270, 100), 82);
    EXPECT_DOUBLE_EQ(HoursRules::punchCardHeight(510, 100), 100);
    EXPECT_LT(HoursRules::punchCardHeight(20, 100), 12);
}

}  // namespace hours_rules_tests

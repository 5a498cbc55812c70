// The year and hours widgets: their choices and figures as pure functions, and every size drawn.
#include "CorvWidgetsUI/HoursRules/HoursRules.h"
#include "CorvWidgetsUI/InsightWidgetViews/HourCharts.h"
#include "CorvWidgetsUI/InsightWidgetViews/HoursWidgetView.h"
#include "CorvWidgetsUI/InsightWidgetViews/YearCharts.h"
#include "CorvWidgetsUI/InsightWidgetViews/YearWidgetView.h"
#include "CorvWidgetsUI/WidgetSamples/WidgetSamples.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLocale>
#include <QPainter>
#include <cmath>

namespace corvwidgets::year_hours_widget_tests {
namespace {

using WS = WidgetSnapshot;

// The default QLocale belongs to the whole process. The fixture sets US English for one test and
// then restores the old one, as texts in later tests of the same program would change otherwise.
// Both suite names below are aliases of this class.
class EnglishLocale : public testing::Test {
protected:
    void SetUp() override {
        // Must be read before setDefault, as a default-constructed QLocale is a copy of the
        // current default.
        saved_ = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override { QLocale::setDefault(saved_); }
    QLocale saved_;
};

using HoursWidget = EnglishLocale;
using YearWidget = EnglishLocale;

// Seven weekdays of 24 hours. Rows count from Sunday as 0, so row 1 is Monday, 2 Tuesday and 4
// Thursday.
WidgetHours::Grid zeros() { return WidgetHours::Grid(7, std::vector<int64_t>(24, 0)); }

TEST_F(HoursWidget, TextsOfThePeakAndTheBusiestDayAndHour) {
    auto grid = zeros();
    // A grid without prompts has no peak, no busiest day and no busiest hour; picking the first
    // cell instead would report an hour nobody worked.
    EXPECT_FALSE(HoursWidgetView::peakText(grid));
    EXPECT_FALSE(HoursRules::busiestDay(grid));
    EXPECT_FALSE(HoursWidgetView::busiestHour(grid));
    grid[2][14] = 1;
    EXPECT_EQ(HoursWidgetView::peakText(grid), QString("Tue 14:00 · 1 prompt"));
    grid[4][9] = 6;   // Thursday 09:00: the busiest cell
    grid[1][10] = 4;  // Monday and Thursday tie on their sums (6 + 0 vs 4 + 2)
    grid[1][11] = 2;
    grid[2][9] = 0;
    EXPECT_EQ(HoursWidgetView::peakText(grid), QString("Thu 09:00 · 6 prompts"));
    EXPECT_EQ(HoursRules::busiestDay(grid), QString("Monday")) << "a tie goes to the earlier weekday";
    // The hour is chosen by its sum over the weekdays: 09:00 has 6, 10:00 has 4, 11:00 has 2 and
    // 14:00 has 1.
    EXPECT_EQ(HoursWidgetView::busiestHour(grid), QString("09:00"));
}

TEST_F(HoursWidget, ChartGeometry) {
    // The width decides here: 330 less the 30 for labels, over 24 hours, gives 12.5.
    EXPECT_DOUBLE_EQ(HourCharts::punchCell(330, 200, 30), 12.5);
    // The way back from cell to size: 30 + 24 × 12.5 = 330 wide, and 7 × 12.5 = 87.5 plus 12
    // points more, 99.5 high.
    EXPECT_EQ(HourCharts::punchSize(12.5, 30), QSizeF(330, 99.5));
    // The width would give (100 − 26) / 24, about 3.1, so the lower bound of 4 applies and the
    // chart may be wider than asked.
    EXPECT_DOUBLE_EQ(HourCharts::punchCell(100, 200, 26), 4);
    EXPECT_DOUBLE_EQ(HourCharts::dotDiameter(10, 10, 10), 7.6);
    // The diameter grows evenly from 3 at zero to 7.6 at the top value, so half the top gives 5.3.
    EXPECT_DOUBLE_EQ(HourCharts::dotDiameter(5, 10, 10), 5.3);
    EXPECT_DOUBLE_EQ(HourCharts::dotOpacity(5, 10), 0.625);
    EXPECT_DOUBLE_EQ(HourCharts::dotDiameter(0, 10, 10), 3);
    // The top is at least 1, so values can be divided by it even in an empty grid.
    EXPECT_EQ(HourCharts::top(zeros()), 1);
    EXPECT_EQ(HourCharts::top(std::vector<int64_t>{1, 1}), 1);
    // The larger cap is taken while the height allows it: 200 at 354 points, 150 at 260.
    EXPECT_EQ(HoursWidgetView::extraLargeCap(QSizeF(768, 354)), 200);
    EXPECT_EQ(HoursWidgetView::extraLargeCap(QSizeF(768, 260)), 150);
    EXPECT_EQ(HoursWidgetView::extraLargeCap(QSizeF(768, 20)), 100) << "the last cap when none fits";
}

TEST_F(YearWidget, TextsAndRows) {
    // 0.4 hours round to 0, and 2.5 round up to 3, not to the even 2. One day takes the singular,
    // zero hours the plural.
    WS::Year one{.values = {0, 3600}, .activeDays = 1, .hours = 0.4};
    EXPECT_EQ(YearWidgetView::summary(one), QString("1 active day · 0 hours"));
    one.hours = 2.5;
    EXPECT_EQ(YearWidgetView::summary(one), QString("1 active day · 3 hours"));
    EXPECT_EQ(YearWidgetView::streakText(one), QString("1 day in a row"));
    // The active day is followed by two idle ones, so no streak is running and the text turns to
    // the longest one.
    EXPECT_EQ(YearWidgetView::streakText(WS::Year{.values = {1, 0, 0}}), QString("Longest streak 1 day"));
    EXPECT_EQ(YearWidgetView::streakText(WS::Year{.values = {0}}), QString("Longest streak 0 days"));

    // 371 days are 53 weeks, which do not halve evenly. Two halves of 27 columns cover them when
    // the first starts at −1: it ends at 25, and the second runs from 26 to 52. With 52 weeks both
    // halves are full and the first starts at 0.
    EXPECT_EQ(YearWidgetView::halves(WS::Year{.values = std::vector<int64_t>(371)}), (YearWidgetView::Halves{27, -1, 26}));
    EXPECT_EQ(YearWidgetView::halves(WS::Year{.values = std::vector<int64_t>(364)}), (YearWidgetView::Halves{26, 0, 26}));
    // At 700 points the width is the tighter bound: 700 / 52.8 is about 13.3, against 200 / 6.8 at
    // about 29.4. The map is then some 105 points high; with no width only the fixed 15 remain.
    EXPECT_NEAR(YearWidgetView::extraLargeMapHeight(700), 15 + 6.8 * std::min(700 / 52.8, 200 / 6.8), 1e-9);
    EXPECT_EQ(YearWidgetView::extraLargeMapHeight(0), 15);
    // The last 15 of 53 columns start at 53 − 15 = 38.
    EXPECT_EQ(YearCharts::recentFirst(WS::Year{.values = std::vector<int64_t>(371)}, 15), 38);
}

TEST_F(YearWidget, HeatAndMonthLabels) {
    // Days with nothing, or with a negative value, get no opacity at all, so callers must test the
    // result before using it.
    EXPECT_FALSE(YearCharts::heatOpacity(0, 10));
    EXPECT_FALSE(YearCharts::heatOpacity(-5, 10));
    EXPECT_DOUBLE_EQ(*YearCharts::heatOpacity(3600, 3600), 1.0);
    // One second out of an hour is a share of about 0.0003, which nobody could see. The scale
    // starts well above zero, so an active day can be told from an idle one.
    EXPECT_NEAR(*YearCharts::heatOpacity(1, 3600), 0.194, 0.001);

    const auto utc = ludrel::Calendar::utc();
    // From Sunday 4 January 2026: months begin in columns 3/4 (Feb 1 is a Sunday: column 4), 8, 12, 17 ...
    WS::Year year{.start = utc.startOfDate(2026, 1, 4), .values = std::vector<int64_t>(364, 0)};
    auto at10 = YearCharts::monthLabels(year, YearGridFit{52, 10}, 0, utc);
    // February to December are eleven month starts. 1 January 2027 also falls in the last column,
    // so the check sets a lower bound and not an exact count.
    ASSERT_GE(at10.size(), 11u);
    // January began before the first column, so it gets no label and February comes first.
    EXPECT_EQ(at10[0], (YearCharts::MonthLabel{4, 2})) << "the first month start is labelled";
    EXPECT_EQ(at10[1], (YearCharts::MonthLabel{8, 3}));
    // At pitch 6, March's start (4 columns, 24 points after February's) is left out.
    auto at6 = YearCharts::monthLabels(year, YearGridFit{52, 6}, 0, utc);
    ASSERT_GE(at6.size(), 2u);
    EXPECT_EQ(at6[0], (YearCharts::MonthLabel{4, 2}));
    // April begins in column 12, eight columns or 48 points after February, which is room enough
    // again.
    EXPECT_EQ(at6[1].month, 4);
}

TEST_F(HoursWidget, EveryFamilyDrawsAndLinksToUsage) {
    const double now = 1766000000;
    WS sample = WS::placeholder(now);
    WS badHours = sample;
    // Leaves six weekdays instead of seven. The hours widget must cope with a malformed grid, not
    // just with a missing one.
    badHours.hours->pop_back();
    WS noYear = sample;
    noYear.year.reset();
    for (WidgetFamily family : allFamilies)
        for (const WS* snapshot : std::initializer_list<const WS*>{&sample, &badHours, nullptr})
            for (bool dark : {false, true}) {
                const QSizeF size = familySize(family);
                QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
                // A QImage made from a size starts with undefined pixels, so it is cleared before
                // drawing.
                image.fill(Qt::transparent);
                WidgetLink hoursLinks, yearLinks;
                {
                    // The inner block ends the painter before the links are checked and the image
                    // goes away.
                    QPainter p(&image);
                    HoursWidgetView::paint(p, QRectF(QPointF(), size), snapshot, family, {dark, now}, hoursLinks);
                    // In the malformed round the year widget gets the snapshot without a year, so
                    // both widgets meet their own missing data in the same pass.
                    YearWidgetView::paint(p, QRectF(QPointF(), size), snapshot == &badHours ? &noYear : snapshot, family,
                                          {dark, now}, yearLinks, ludrel::Calendar::utc());
                }
                EXPECT_EQ(hoursLinks.widgetUrl(), QString("tovarin://usage"));
                EXPECT_EQ(yearLinks.widgetUrl(), QString("tovarin://usage"));
            }
}

}  // namespace
}  // namespace corvwidgets::year_hours_widget_tests

/*
 * Checks the made-up figures that fill widget previews, by exact values and by rules that tie them
 * together. The year is built for a given moment and calendar and tested on its length, start and
 * totals. Filling lays the samples over a snapshot, and the last test checks which of its parts
 * survive that.
 */
#include "CorvWidgetsUI/WidgetSamples/WidgetSamples.h"

#include <gtest/gtest.h>

namespace corvwidgets::widget_samples_tests {
namespace {

using WS = WidgetSnapshot;

TEST(WidgetSamplesData, YearEndsTodayAndStartsOnASunday) {
    const auto utc = ludrel::Calendar::utc();
    const double sunday = utc.startOfDate(2026, 12, 20) + 15 * 3600;
    const double saturday = utc.startOfDate(2026, 12, 19) + 9 * 3600;
    struct Case {
        double now;
        std::size_t count;
        int64_t active;
    };
    // The start must be a Sunday, so the length follows the weekday of today: a Sunday gives 52
    // weeks and a day, 365 values, and a Saturday gives 53 full weeks, 371.
    for (const Case& c : {Case{sunday, 365, 259}, Case{saturday, 371, 264}}) {
        WS::Year y = WidgetSamples::year(c.now, utc);
        EXPECT_EQ(y.values.size(), c.count);
        EXPECT_EQ(y.activeDays, c.active);
        EXPECT_EQ(utc.civil(y.start).weekday, 1);
        EXPECT_EQ(y.start, utc.startOfDay(c.now, -static_cast<int64_t>(c.count - 1)));
        for (int i = 140; i <= 149; ++i) EXPECT_EQ(y.values[i], 0);
        double sum = 0;
        for (auto v : y.values) sum += v;
        EXPECT_DOUBLE_EQ(y.hours, sum / 3600);
        // Only the day counts: one minute past midnight gives the same year.
        EXPECT_EQ(WidgetSamples::year(utc.startOfDay(c.now) + 60, utc), y);
    }
}

TEST(WidgetSamplesData, HoursPalettesAndFilling) {
    const auto& h = WidgetSamples::hours();
    EXPECT_EQ(h.at(1).at(9), 15);
    EXPECT_EQ(h.at(0).at(0), 0);
    EXPECT_EQ(h.at(2).at(9), 30);
    EXPECT_EQ(WidgetSamples::pal("zed"), WidgetSamples::pal("opencode"));

    WS s{.generatedAt = 7};
    s.working = {WS::Session{.id = "w"}};
    s.today = WS::Totals{.tokens = 1};
    // Filling replaces this project, while the session and totals above are kept.
    s.projects = std::vector<WS::Project>{{"mine", 1, 1, std::nullopt}};
    WS f = WidgetSamples::filled(s, 1000, ludrel::Calendar::utc());
    EXPECT_EQ(f.working, s.working);
    EXPECT_EQ(f.today, s.today);
    EXPECT_EQ(f.projects, WidgetSamples::projects());
    EXPECT_EQ(f.tiles, WidgetSamples::tiles(1000));
    EXPECT_EQ(f.corv, WidgetSamples::corv());

    auto cards = WidgetSamples::recent(1000);
    std::vector<bool> named;
    for (const auto& c : cards) named.push_back(c.named);
    EXPECT_EQ(named, (std::vector<bool>{true, true, true, false, true, true}));
    EXPECT_EQ(cards[2].id, "codex:s3");
}

}  // namespace
}  // namespace corvwidgets::widget_samples_tests

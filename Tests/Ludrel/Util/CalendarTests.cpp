// Calendar arithmetic in named zones, across daylight-saving changes and half-hour offsets.
#include "Ludrel/Util/Dates.h"

#include <gtest/gtest.h>

#include "Ludrel/TestSupport.h"

namespace calendar_tests {

using ludrel::Calendar;
using ludrel::testing::ScopedTZ;

namespace {

double at(const char* iso) { return *ludrel::DateParse::iso(std::string_view(iso)); }

Calendar zone(const char* name) {
    auto c = Calendar::named(name);
    EXPECT_TRUE(c.has_value()) << name;
    return c.value_or(Calendar::utc());
}

}  // namespace

TEST(Calendar, UnknownZoneNamesAreRefused) {
    EXPECT_FALSE(Calendar::named("Mars/Olympus_Mons"));
    EXPECT_FALSE(Calendar::named(""));
    EXPECT_TRUE(Calendar::named("Europe/Berlin"));
}

TEST(Calendar, DayStartsAndLengthsAcrossClockChanges) {
    struct Case {
        const char* zone;
        const char* inside;  // a moment of the day
        const char* start;   // the day's first moment
        const char* next;    // the next day's first moment
    };
    const Case cases[] = {
        // 23-hour spring day and 25-hour autumn day.
        {"Europe/Berlin", "2025-03-30T12:00:00+02:00", "2025-03-29T23:00:00Z", "2025-03-30T22:00:00Z"},
        {"Europe/Berlin", "2025-10-26T02:30:00+01:00", "2025-10-25T22:00:00Z", "2025-10-26T23:00:00Z"},
        {"America/New_York", "2025-03-09T03:30:00-04:00", "2025-03-09T05:00:00Z", "2025-03-10T04:00:00Z"},
        {"America/New_York", "2025-11-02T01:30:00-05:00", "2025-11-02T04:00:00Z", "2025-11-03T05:00:00Z"},
        // Midnight itself skipped: the day starts at the jump, shown as 01:00.
        {"America/Sao_Paulo", "2018-11-04T12:00:00-02:00", "2018-11-04T03:00:00Z", "2018-11-05T02:00:00Z"},
        {"Asia/Kathmandu", "2025-06-01T00:10:00+05:45", "2025-05-31T18:15:00Z", "2025-06-01T18:15:00Z"},
    };
    for (const Case& c : cases) {
        Calendar cal = zone(c.zone);
        EXPECT_EQ(cal.startOfDay(at(c.inside)), at(c.start)) << c.zone << " " << c.inside;
        EXPECT_EQ(cal.startOfDay(at(c.inside), 1), at(c.next)) << c.zone << " " << c.inside;
        EXPECT_EQ(cal.startOfDay(at(c.next), -1), at(c.start)) << c.zone << " " << c.inside;
    }
}

TEST(Calendar, HourStartsFollowTheWallClock) {
    struct Case {
        const char* zone;
        const char* inside;
        const char* start;
    };
    const Case cases[] = {
        {"Asia/Kolkata", "2025-06-01T00:00:00Z", "2025-05-31T23:30:00Z"},    // 05:30 local → 05:00
        {"Asia/Kathmandu", "2025-06-01T00:00:00Z", "2025-05-31T23:15:00Z"},  // 05:45 local → 05:00
        // The repeated 01:00 hour of New York's autumn change: each occurrence is its own hour.
        {"America/New_York", "2025-11-02T05:40:00Z", "2025-11-02T05:00:00Z"},
        {"America/New_York", "2025-11-02T06:40:00Z", "2025-11-02T06:00:00Z"},
        // Berlin's spring change: 03:10 CEST belongs to the hour starting at the jump.
        {"Europe/Berlin", "2025-03-30T01:10:00Z", "2025-03-30T01:00:00Z"},
    };
    for (const Case& c : cases) EXPECT_EQ(zone(c.zone).startOfHour(at(c.inside)), at(c.start)) << c.zone << " " << c.inside;
}

TEST(Calendar, CivilFieldsMonthsAndFixedZones) {
    Calendar ny = zone("America/New_York");
    Calendar::Civil c = ny.civil(at("2026-12-10T19:37:05Z"));  // 14:37:05 on Thursday the 10th
    EXPECT_EQ(c.year, 2026);
    EXPECT_EQ(c.month, 12);
    EXPECT_EQ(c.day, 10);
    EXPECT_EQ(c.hour, 14);
    EXPECT_EQ(c.minute, 37);
    EXPECT_EQ(c.second, 5);
    EXPECT_EQ(c.weekday, 5);
    EXPECT_EQ(ny.startOfMonth(at("2026-12-10T19:37:05Z")), at("2026-12-01T05:00:00Z"));
    EXPECT_EQ(ny.daysInMonth(at("2024-02-10T12:00:00Z")), 29);
    EXPECT_EQ(ny.daysInMonth(at("2025-02-10T12:00:00Z")), 28);
    EXPECT_EQ(ny.startOfDate(2025, 13, 1), at("2026-01-01T05:00:00Z"));
    EXPECT_EQ(ludrel::dayKey(at("2025-11-02T04:30:00Z"), ny), 20251102);
    EXPECT_EQ(Calendar::fixed(3600).startOfDay(at("2025-01-01T23:30:00Z")), at("2025-01-01T23:00:00Z"));
    EXPECT_EQ(Calendar::utc().civil(-1).day, 31);  // before 1970
    // Far and undefined times are pinned, never a crash.
    EXPECT_EQ(ny.offsetAt(std::numeric_limits<double>::quiet_NaN()), 0);
    (void)ny.civil(1e300);
    (void)ny.startOfDay(-1e300, 5);
}

// The process's zone is TZ as the C library reads it, in its POSIX forms too, and a changed TZ is
// followed: the same offsets the day keys of the process's zone use.
TEST(Calendar, TheProcessZoneFollowsTZ) {
    const double summer = at("2025-07-01T12:00:00Z");
    const double winter = at("2025-01-15T12:00:00Z");
    struct Case {
        const char* tz;
        std::int32_t summer, winter;
    };
    for (const Case& c : {Case{"UTC", 0, 0}, Case{"EET-2", 7200, 7200}, Case{"CET-1CEST,M3.5.0,M10.5.0/3", 7200, 3600},
                          Case{"America/New_York", -4 * 3600, -5 * 3600}}) {
        ScopedTZ tz(c.tz);
        EXPECT_EQ(Calendar::current().offsetAt(summer), c.summer) << c.tz;
        EXPECT_EQ(Calendar::current().offsetAt(winter), c.winter) << c.tz;
        EXPECT_EQ(Calendar::current().civil(winter).hour, 12 + c.winter / 3600) << c.tz;
    }
}

}  // namespace calendar_tests

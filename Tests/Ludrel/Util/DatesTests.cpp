/*
 * Checks how dates from loosely typed input become seconds since 1970, and how those seconds
 * become a calendar day. DateParse::epoch picks a unit by the number's size, DateParse::iso reads
 * ISO text leniently and falls back on the strict DateParse::rfc3339, and DateParse::any takes
 * either kind. Input that gives no date yields nullopt, while dayKey answers 0 for a time it
 * cannot place. The tests of the local day set the zone through ScopedTZ, so their results do not
 * hang on the machine's own.
 */
#include "Ludrel/Util/Dates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

#include "Ludrel/TestSupport.h"

using namespace ludrel;
using ludrel::testing::ScopedTZ;

namespace {

constexpr double k1700 = 1700000000;        // 2023-11-14T22:13:20Z
constexpr double k20240102 = 1704164645;    // 2024-01-02T03:04:05Z

}  // namespace

TEST(DateParseTests, EpochUnits) {
    struct Case {
        DateParse::Value value;
        std::optional<double> expected;
        const char* label;
    };
    // Each limit belongs to the smaller unit: 1.7e15 lies above 1e14 but not above 1e17, so it is
    // divided by 1e6 and gives 1.7e9. The step past 1e17 is 16 because doubles of that size lie 16
    // apart; 1e17 + 1 would round back to 1e17 and test the wrong side.
    const Case cases[] = {
        {1.7e9, k1700, "seconds"},
        {std::int64_t{1700000000000}, k1700, "milliseconds"},
        {1.7e15, k1700, "microseconds"},
        {std::uint64_t{1700000000000000000ULL}, k1700, "nanoseconds"},
        {1e11, 1e11, "1e11 exactly stays seconds"},
        {1e11 + 1, (1e11 + 1) / 1e3, "just above 1e11 is milliseconds"},
        {1e14, 1e11, "1e14 exactly stays milliseconds"},
        {1e14 + 2, (1e14 + 2) / 1e6, "just above 1e14 is microseconds"},
        {1e17, 1e11, "1e17 exactly stays microseconds"},
        {1e17 + 16, (1e17 + 16) / 1e9, "just above 1e17 is nanoseconds"},
        {0.0, std::nullopt, "zero"},
        {std::int64_t{-5}, std::nullopt, "negative"},
        {false, std::nullopt, "false"},
        {true, 1.0, "true"},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt, "NaN"},
        {std::numeric_limits<double>::infinity(), std::nullopt, "infinity"},
        {std::monostate{}, std::nullopt, "absent or another kind"},
        {std::string_view("1700000000"), k1700, "numeric text"},
        {std::string_view("1700000000000"), k1700, "numeric text in milliseconds"},
        {std::string_view("1.7e9"), k1700, "numeric text with exponent"},
        {std::string_view(" 1700000000"), std::nullopt, "leading space takes the iso road"},
        {std::string_view("1700000000 "), std::nullopt, "trailing space"},
        {std::string_view(""), std::nullopt, "empty text"},
        {std::string_view("inf"), std::nullopt, "infinity as text"},
        {std::string_view("1e999"), std::nullopt, "overflowing text"},
        {std::string_view("nan"), std::nullopt, "NaN as text"},
        {std::string_view("2024-01-02T03:04:05Z"), k20240102, "ISO text"},
    };
    for (const auto& c : cases) {
        auto got = DateParse::epoch(c.value);
        if (c.expected) {
            // ASSERT ends the test here, since the next line must not dereference an empty
            // optional.
            ASSERT_TRUE(got.has_value()) << c.label;
            EXPECT_DOUBLE_EQ(*got, *c.expected) << c.label;
        } else {
            EXPECT_EQ(got, std::nullopt) << c.label;
        }
    }
    // Dividing a yyyymmdd key by 10000 leaves the year, so the largest number still read as
    // seconds falls in the year 5138.
    EXPECT_EQ(dayKey(*DateParse::epoch(1e11), Calendar::utc()) / 10000, 5138);
}

TEST(DateParseTests, ISO) {
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    // A zone offset is taken away to reach UTC: +02:00 subtracts 7200, and -05:30 adds 5 * 3600 +
    // 30 * 60 = 19800. A day is checked against 31, not against its month, so February 30 of a
    // leap year becomes March 1. The malformed texts at the end have 19 bytes or more, so a length
    // check alone would not refuse them.
    const Case cases[] = {
        {"2024-01-02T03:04:05Z", k20240102},
        {"2024-01-02 03:04:05", k20240102},                 // space, no zone: UTC
        {"2024-01-02T03:04:05.5+02:00", k20240102 - 7200 + 0.5},
        {"2024-01-02T03:04:05.5+0200", k20240102 - 7200 + 0.5},
        {"2024-01-02T03:04:05.5+02", k20240102 - 7200 + 0.5},
        {"2024-01-02T03:04:05-05:30", k20240102 + 19800},
        {"2024-01-02T03:04:05+05:3", k20240102 - 18000},    // minutes not two digits count as 0
        {"2024-01-02T03:04:05.123456Z", k20240102 + 0.123456},
        {"2024-01-02T03:04:05.000000000000000000001Z", k20240102},
        {"2024-01-02T03:04:05.", k20240102},
        {"2024-01-02T03:04:05XYZ", k20240102},              // bytes after the seconds are not read
        {"2024-01-02T03:04:05zulu", k20240102},
        {"2024-02-30T00:00:00Z", 1709251200},                // runs on into March
        {"2024-01-01T23:59:60Z", 1704153600},                // runs on into the next day
        {"1969-12-31T23:59:59Z", -1},
        {"0000-03-01T00:00:00Z", -62162035200},
        {"2024-01-02t03:04:05Z", k20240102},                 // refused by the hand parser, read by RFC 3339
        {"2024-01-02T03:04:0", std::nullopt},                // 18 bytes
        {"2024-13-02T03:04:05Z", std::nullopt},              // month 13: neither parser takes it
        {"2024-00-02T03:04:05Z", std::nullopt},
        {"2024-01-00T03:04:05Z", std::nullopt},
        {"2024-01-32T03:04:05Z", std::nullopt},
        {"2024-01-02T24:00:00Z", std::nullopt},
        {"2024-01-02T03:60:00Z", std::nullopt},
        {"2024-01-02T03:04:61Z", std::nullopt},
        {"2024-01-02T03:04:05+AB:00", std::nullopt},         // offset hours must be digits
        {"2024-01-02T03:04:05+", std::nullopt},
        {"2024/01/02T03:04:05Z", std::nullopt},
        {"2024-1-02T03:04:05Z ", std::nullopt},
        {"20240102T030405Z...", std::nullopt},
        {"not a date at all, no", std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = DateParse::iso(std::string_view(c.text));
        if (c.expected) {
            ASSERT_TRUE(got.has_value()) << c.text;
            // Doubles near 1.7e9 lie about 2.4e-7 apart, so a fraction such as .123456 cannot be
            // held exactly; the tolerance leaves room for that.
            EXPECT_NEAR(*got, *c.expected, 1e-6) << c.text;
        } else {
            EXPECT_EQ(got, std::nullopt) << c.text;
        }
    }
    EXPECT_EQ(DateParse::iso(std::optional<std::string>{}), std::nullopt);
}

// Unlike iso, this parser knows the length of each month and the leap years, and wants a zone,
// written as Z in either case or as an offset with a colon. It must refuse 2023-02-29 rather than
// run on into March.
TEST(DateParseTests, StrictRFC3339FallBack) {
    EXPECT_EQ(DateParse::rfc3339("2024-02-29T00:00:00Z"), 1709164800);
    // Exact equality holds because a half has an exact binary form.
    EXPECT_EQ(DateParse::rfc3339("2024-01-02T03:04:05.5+02:00"), k20240102 - 7200 + 0.5);
    EXPECT_EQ(DateParse::rfc3339("2024-01-02t03:04:05z"), k20240102);
    for (const char* bad : {"2023-02-29T00:00:00Z", "2024-04-31T00:00:00Z", "2024-01-02 03:04:05Z",
                            "2024-01-02T03:04:05", "2024-01-02T03:04:05+0200", "2024-01-02T03:04:05+02",
                            "2024-01-02T03:04:05.+02:00", "2024-01-02T03:04:05ZX", "2024-01-02T03:04:05+24:00",
                            "2024-01-02T03:04:05+02:60", "2024-13-01T00:00:00Z"})
        EXPECT_EQ(DateParse::rfc3339(bad), std::nullopt) << bad;
}

TEST(DateParseTests, Any) {
    EXPECT_EQ(DateParse::any(std::string_view("2024-01-02T03:04:05Z")), k20240102);
    EXPECT_EQ(DateParse::any(std::string_view("1700000000")), k1700);
    // Numeric text follows the same unit rule as a number: 1.7e12 is above 1e11, so it counts as
    // milliseconds.
    EXPECT_EQ(DateParse::any(std::string_view("1.7e12")), k1700);
    EXPECT_EQ(DateParse::any(std::string_view("yesterday")), std::nullopt);
    EXPECT_EQ(DateParse::any(std::string_view("-1700000000")), std::nullopt);
    EXPECT_EQ(DateParse::any(std::monostate{}), std::nullopt);
    EXPECT_EQ(DateParse::any(std::int64_t{1700000000000}), k1700);
    std::string owned = "2024-01-02 03:04:05";
    EXPECT_EQ(DateParse::any(owned), k20240102);
}

TEST(DateParseTests, DayKey) {
    // Half an hour past midnight UTC, so that a zone west of Greenwich is still on the day before:
    // five hours back is 19:30 on March 7, while fourteen ahead is 14:30 on March 8.
    const double justAfterMidnight = 1709857800;  // 2024-03-08T00:30:00Z
    EXPECT_EQ(dayKey(justAfterMidnight, Calendar::utc()), 20240308);
    EXPECT_EQ(dayKey(justAfterMidnight, Calendar::fixed(-5 * 3600)), 20240307);
    EXPECT_EQ(dayKey(justAfterMidnight, Calendar::fixed(14 * 3600)), 20240308);
    EXPECT_EQ(dayKey(-1, Calendar::utc()), 19691231);
    // Times before 1970 must round down: cutting -0.5 toward zero would give second 0 and the key
    // 19700101.
    EXPECT_EQ(dayKey(-0.5, Calendar::utc()), 19691231);
    EXPECT_EQ(dayKey(std::numeric_limits<double>::quiet_NaN(), Calendar::utc()), 0);
    EXPECT_EQ(dayKey(std::numeric_limits<double>::infinity(), Calendar::current()), 0);
    {
        ScopedTZ zone("America/New_York");
        EXPECT_EQ(dayKey(justAfterMidnight), 20240307);
        // 00:30 plus four and a half hours is 05:00 UTC, which is midnight at New York's winter
        // offset of five hours; summer time has not begun on this date.
        const double newYorkMidnight = justAfterMidnight + 4.5 * 3600;  // 05:00 UTC (EST)
        EXPECT_EQ(dayKey(newYorkMidnight), 20240308);
        // A quarter of a second before midnight still belongs to the old day, so the fraction must
        // not be rounded up.
        EXPECT_EQ(dayKey(newYorkMidnight - 0.25), 20240307);
        EXPECT_EQ(dayKey(1e16), 0);  // too far out to place
    }
    {
        // The same instant now has to give another day, so a zone remembered from the block above
        // would fail here.
        ScopedTZ zone("UTC0");
        EXPECT_EQ(dayKey(justAfterMidnight), 20240308);
    }
}

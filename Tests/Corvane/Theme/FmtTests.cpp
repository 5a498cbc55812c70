// The formatters: compact figures, relative times, calendar days across a daylight-saving change, dates
// under two locales and model names.
#include "CorvaneTheme/Fmt.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <limits>
#include <string>

#include "Ludrel/TestSupport.h"

namespace fmt_tests {

using namespace corvane;
using ludrel::testing::ScopedTZ;

namespace {
// Seconds since 1970 of a local wall-clock time.
double local(int y, int mo, int d, int h, int mi) {
    // Zeroed first, so the seconds, which no caller passes, are 0.
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    // A value of -1 lets mktime work out whether summer time is in force. With 0, a summer time in
    // Berlin would be taken as standard time and come out an hour late.
    t.tm_isdst = -1;
    // mktime reads the zone set at the moment of the call, so a test must create its ScopedTZ
    // before it calls this.
    return double(std::mktime(&t));
}
}  // namespace

TEST(Fmt, CompactFigures) {
    // The unit is chosen by the unrounded number and the rounding comes after: 99'999 is still
    // below 100'000 and keeps its decimal as "100.0k", and 999'999 is still below a million and
    // reads "1000k". Negative numbers get no unit.
    const std::pair<std::int64_t, const char*> tokens[] = {
        {999, "999"},       {1000, "1.0k"},      {1234, "1.2k"},          {99'999, "100.0k"},
        {100'000, "100k"},  {999'999, "1000k"},  {1'000'000, "1.00M"},    {12'345'678, "12.35M"},
        {100'000'000, "100M"}, {1'500'000'000, "1.50B"}, {1'000'000'000'000, "1.00T"}, {-5000, "-5000"}};
    for (auto [n, text] : tokens) EXPECT_EQ(Fmt::tokens(n), QString(text)) << n;
    // Zero and negative sums read "$0", while a positive sum under a cent is still told apart from
    // nothing. 9.999 is below 10, so it keeps two decimals and rounds up to "$10.00"; 10 itself
    // has none. Thousands are the largest unit: 1'234'567 / 1000 gives "$1234.6k".
    const std::pair<double, const char*> money[] = {{0, "$0"},         {-3, "$0"},       {0.004, "<$0.01"},
                                                     {0.01, "$0.01"},   {9.999, "$10.00"}, {10, "$10"},
                                                     {999.6, "$1000"},  {1000, "$1.0k"},  {1'234'567, "$1234.6k"}};
    for (auto [x, text] : money) EXPECT_EQ(Fmt::money(x), QString(text)) << x;
    // Durations are cut off, not rounded: 59.9 stays "59s" and 3599 stays "59m". At most two units
    // show, and a second unit of zero is dropped, so 3600 is "1h" and 3660 is "1h 1m". Negative
    // input and NaN fall back to "0s".
    const std::pair<double, const char*> durations[] = {
        {0, "0s"},     {-5, "0s"},      {std::nan(""), "0s"}, {59.9, "59s"},      {60, "1m"},     {3599, "59m"},
        {3600, "1h"},  {3660, "1h 1m"}, {86'399, "23h 59m"}, {86'400, "1d"},     {90'000, "1d 1h"}};
    for (auto [s, text] : durations) EXPECT_EQ(Fmt::duration(s), QString(text)) << s;
    // The argument is in milliseconds. Below an hour it rounds to the nearest minute, so half a
    // minute, 30'000, is the first value to give "1m".
    EXPECT_EQ(Fmt::hours(29'999), "0m");
    EXPECT_EQ(Fmt::hours(30'000), "1m");
    EXPECT_EQ(Fmt::hours(3'600'000), "1.0h");
    // 359'999'999 ms is just under 100 hours, so it keeps one decimal and rounds up to "100.0h";
    // from exactly 100 hours the decimal goes.
    EXPECT_EQ(Fmt::hours(359'999'999), "100.0h");
    EXPECT_EQ(Fmt::hours(360'000'000), "100h");
    // Halves round away from zero: 42.5 gives 43 and -0.5 gives -1, where rounding halves to even
    // would give 42 and 0. An infinite share, as from a division by zero, reads "0%".
    EXPECT_EQ(Fmt::percent(42.5), "43%");
    EXPECT_EQ(Fmt::percent(42.4), "42%");
    EXPECT_EQ(Fmt::percent(-0.5), "-1%");
    EXPECT_EQ(Fmt::percent(std::numeric_limits<double>::infinity()), "0%");
}

TEST(Fmt, FiguresIgnoreTheProcessNumericLocale) {
    // QApplication set the C library's locale from the environment; the compact figures must still
    // use a point.
    EXPECT_EQ(Fmt::tokens(1'500'000), "1.50M");
    EXPECT_EQ(Fmt::money(1.5), "$1.50");
}

TEST(Fmt, RelativeAndCountdown) {
    const double now = 1'700'000'000;
    // The first value is an age in seconds, negative for a time still to come. Minutes round to
    // the nearest, so 90 is "2m ago" and 3599 is "60m ago"; the larger units are cut off, so
    // 86'399 is "23h ago" and 59 days, short of two 30-day months, is "1mo ago". 364 days make 12
    // such months, and a year starts at 365.
    const std::pair<double, const char*> rows[] = {
        {30, "just now"},       {-30, "just now"},     {-61, "in 1m"},          {45, "1m ago"},
        {90, "2m ago"},         {3599, "60m ago"},     {3600, "1h ago"},        {86'399, "23h ago"},
        {86'400, "yesterday"},  {29 * 86'400., "29 days ago"}, {30 * 86'400., "1mo ago"},
        {59 * 86'400., "1mo ago"}, {364 * 86'400., "12mo ago"}, {365 * 86'400., "1y ago"}};
    for (auto [x, text] : rows) EXPECT_EQ(Fmt::relative(now - x, now), QString(text)) << x;
    // A missing time is shown as a dash, not as an age counted from 1970.
    EXPECT_EQ(Fmt::relative(std::nullopt, now), QString::fromUtf8("\u2014"));
    EXPECT_EQ(Fmt::countdown(now, now), "now");
    EXPECT_EQ(Fmt::countdown(now + 5400, now), "1h 30m");
    EXPECT_EQ(Fmt::countdown(std::nullopt, now), QString::fromUtf8("\u2014"));
}

TEST(Fmt, AgeDaysCountsCalendarDaysAcrossDaylightSaving) {
    // Set before any call of local(), because both the building of the instants and the day count
    // depend on the zone.
    ScopedTZ zone("Europe/Berlin");
    // 2024-03-31 02:00 the clocks jump to 03:00: that day has 23 hours.
    EXPECT_EQ(Fmt::ageDays(local(2024, 3, 30, 23, 59), local(2024, 3, 31, 0, 1)), "1 day old");
    // The first pair lies two minutes apart but on two dates, hence one day; this pair spans
    // nearly the whole short day on a single date, hence none.
    EXPECT_EQ(Fmt::ageDays(local(2024, 3, 31, 0, 1), local(2024, 3, 31, 23, 59)), "0 days old");
    // Only 35.5 hours pass here, as the clock change takes one away, yet two midnights are
    // crossed.
    EXPECT_EQ(Fmt::ageDays(local(2024, 3, 30, 12, 0), local(2024, 4, 1, 0, 30)), "2 days old");
    // 2024-10-27 has 25 hours: 24 hours after its midnight is still the same day.
    EXPECT_EQ(Fmt::ageDays(local(2024, 10, 27, 0, 0), local(2024, 10, 27, 0, 0) + 24 * 3600), "0 days old");
    // A date after the reference day gives a negative count; it is not clamped to zero.
    EXPECT_EQ(Fmt::ageDays(local(2024, 4, 2, 9, 0), local(2024, 4, 1, 9, 0)), "-1 days old");
    EXPECT_EQ(Fmt::ageDays(std::nullopt, 0), QString::fromUtf8("\u2014"));
}

TEST(Fmt, DatesFollowTheLocaleAndTheZoneOfTheCall) {
    double instant = 1'718'454'600;  // 2024-06-15 12:30 UTC
    QLocale c = QLocale::c(), gb(QLocale::English, QLocale::UnitedKingdom), de(QLocale::German, QLocale::Germany);
    {
        // Each zone lives in its own block, so this one has ended before the next is set.
        ScopedTZ zone("UTC");
        EXPECT_EQ(Fmt::day(instant, c), "15 Jun 2024");
        EXPECT_EQ(Fmt::time(instant, gb), "12:30");
        EXPECT_EQ(Fmt::full(instant, gb), "15 Jun 2024, 12:30");
        // The medium date keeps each locale's order, words and separators, and drops the weekday.
        struct Case {
            QLocale locale;
            const char* text;
        };
        for (const Case& k : {Case{QLocale(QLocale::English, QLocale::UnitedStates), "Jun 15, 2024"},
                              Case{gb, "15 Jun 2024"}, Case{de, "15. Juni 2024"}, Case{c, "15 Jun 2024"},
                              Case{QLocale(QLocale::Japanese, QLocale::Japan), "2024年6月15日"}})
            EXPECT_EQ(Fmt::mediumDate(instant, k.locale).toStdString(), k.text) << k.locale.name().toStdString();
        // A chart's day: the same order and words, without the year.
        for (const Case& k : {Case{QLocale(QLocale::English, QLocale::UnitedStates), "Jun 15"}, Case{gb, "15 Jun"},
                              Case{de, "15. Juni"}, Case{QLocale(QLocale::Japanese, QLocale::Japan), "6月15日"}})
            EXPECT_EQ(Fmt::dayMonth(instant, k.locale).toStdString(), k.text) << k.locale.name().toStdString();
        // day() keeps a fixed order of day, month and year and takes only the month's name from
        // the locale, so German has no full stop after the day here, while mediumDate gives "15.
        // Juni 2024".
        EXPECT_EQ(Fmt::day(instant, de), "15 Juni 2024");
        EXPECT_EQ(Fmt::time(instant, de), "12:30");
        EXPECT_EQ(Fmt::count(1234567, gb), "1,234,567");
        EXPECT_EQ(Fmt::count(1234567, de), "1.234.567");
    }
    {
        // A change of zone while the app runs shows at once: nothing is cached.
        ScopedTZ zone("Europe/Berlin");
        // Berlin is two hours ahead of UTC in June, so the instant that read 12:30 above now reads
        // 14:30.
        EXPECT_EQ(Fmt::time(instant, gb), "14:30");
        EXPECT_TRUE(Fmt::full(instant, de).endsWith("14:30")) << Fmt::full(instant, de).toStdString();
    }
    EXPECT_EQ(Fmt::day(std::nullopt), QString::fromUtf8("\u2014"));
    EXPECT_EQ(Fmt::full(std::nullopt), QString::fromUtf8("\u2014"));
    EXPECT_EQ(Fmt::mediumDate(std::nullopt), QString::fromUtf8("\u2014"));
}

TEST(Fmt, ModelNames) {
    // Prefixes such as "claude-", "anthropic." and "openai/" go, as do a trailing date and "[1m]".
    // The version always follows the family name, whichever came first in the id:
    // "claude-3-5-haiku-20241022" joins 3 and 5 to "3.5" and gives "Haiku 3.5". Other words get a
    // capital first letter and small letters after it, hence "Glm"; "o3" and "o4-mini" stay as
    // they are, and an empty id stays empty.
    const std::pair<const char*, const char*> rows[] = {
        {"claude-sonnet-4-5-20250929", "Sonnet 4.5"},
        {"claude-3-5-haiku-20241022", "Haiku 3.5"},
        {"claude-opus-4-1[1m]", "Opus 4.1"},
        {"anthropic.claude-3-5-sonnet-20240620", "Sonnet 3.5"},
        {"claude-sonnet-4-thinking", "Sonnet 4 Thinking"},
        {"openai/gpt-5-codex", "GPT-5 Codex"},
        {"gpt-4o-mini", "GPT-4o Mini"},
        {"gemini-2.5-flash-lite", "Gemini 2.5 Flash Lite"},
        {"o3", "o3"},
        {"o4-mini", "o4-mini"},
        {"o1-preview", "O1 Preview"},
        {"qwen3-coder-plus", "Qwen3 Coder Plus"},
        {"GLM-4.6", "Glm 4.6"},
        {"", ""},
    };
    for (auto [id, name] : rows) EXPECT_EQ(Fmt::model(id), QString(name)) << id;
}

}  // namespace fmt_tests

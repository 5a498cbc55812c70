/*
 * Converts numeric and textual timestamps to seconds since 1970, and turns such times back into
 * dates, day boundaries and UTC offsets in a chosen zone. Both parsers read their fields through
 * the same digit and layout helpers and finish in one routine that subtracts the zone offset. The
 * calendar functions go the other way: they add the offset in force to get local seconds, split
 * those into a day number and a second of the day, and do date arithmetic on the day number. No
 * mutable state is kept here, but the process's own zone is read from the C library at each call.
 */
#include "Ludrel/Util/Dates.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "Ludrel/Util/Numbers.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace {

// Rounds toward negative infinity where C++ division truncates toward zero, so times before 1970
// land in the right day: floorDiv(-1, 86400) is -1, not 0.
constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days since 1970-01-01 in the proleptic Gregorian calendar; a day past the end of its month runs
// on into the next month.
std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
    // Years are counted from March, which puts the leap day at the end of the year, where it
    // shifts no later month. January and February therefore belong to the year before. The month
    // must already be 1 to 12. For 1970-01-01, y is 1969, era 4, yoe 369, mp 10, doy 306 and doe
    // 135080, and 4 * 146097 + 135080 - 719468 gives 0.
    std::int64_t y = month <= 2 ? year - 1 : year;
    std::int64_t era = floorDiv(y, 400);
    std::int64_t yoe = y - era * 400;
    std::int64_t mp = month > 2 ? month - 3 : month + 9;
    std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
    std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct CivilDay {
    std::int64_t year, month, day;
};

// Inverse of daysFromCivil, through the same March-based years and 400-year eras of 146097 days.
CivilDay civilFromDays(std::int64_t z) {
    z += 719468;
    std::int64_t era = floorDiv(z, 146097);
    std::int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. The last term matters on the final day of an
    // era: for doe 146096 the sum is 146096 - 100 + 4 - 1 = 145999, which gives year 399; without
    // it the result would be 400, a year outside the era.
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t y = yoe + era * 400;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Inverts the month-start formula (153 * mp + 2) / 5: day 305 gives mp 9 (December) and day
    // 306 gives mp 10 (January).
    std::int64_t mp = (5 * doy + 2) / 153;
    std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2 ? 1 : 0), m, d};
}


// Exactly n digits at pos.
bool digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
    if (pos + n > s.size()) return false;
    int v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        char c = s[pos + i];
        if (!FastText::isASCIIDigit(c)) return false;
        v = v * 10 + (c - '0');
    }
    // Written only on success, so a caller's default survives a failed read.
    out = v;
    return true;
}

struct Fields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// "YYYY-MM-DD?hh:mm:ss" where ? is any byte the caller checks.
bool fixedPart(std::string_view s, Fields& f) {
    // The length test comes first because the separator positions are then indexed directly. Only
    // the layout is checked here; ranges are left to the callers, as is the byte at position 10.
    return s.size() >= 19 && digits(s, 0, 4, f.year) && s[4] == '-' && digits(s, 5, 2, f.month) && s[7] == '-' &&
           digits(s, 8, 2, f.day) && digits(s, 11, 2, f.hour) && s[13] == ':' && digits(s, 14, 2, f.minute) &&
           s[16] == ':' && digits(s, 17, 2, f.second);
}

// The fields are wall-clock time at the given offset, so the offset is subtracted: 10:00 at +02:00
// is 08:00 UTC. A second of 60 simply runs on into the next minute.
double combine(const Fields& f, std::int64_t offsetSeconds, double frac) {
    std::int64_t days = daysFromCivil(f.year, f.month, f.day);
    std::int64_t seconds = days * 86400 + f.hour * 3600 + f.minute * 60 + f.second - offsetSeconds;
    return static_cast<double>(seconds) + frac;
}

// The lenient reader: without a numeric offset the time counts as UTC, and text after the parts it
// recognises is ignored.
std::optional<double> fastISO(std::string_view s) {
    Fields f;
    if (!fixedPart(s, f) || (s[10] != 'T' && s[10] != ' ')) return std::nullopt;
    double frac = 0;
    std::size_t zone = 19;
    if (zone < s.size() && s[zone] == '.') zone = DateParse::fraction(s, 20, frac);
    std::int64_t offset = 0;
    if (zone < s.size() && (s[zone] == '+' || s[zone] == '-')) {
        int hours = 0, minutes = 0;
        if (!digits(s, zone + 1, 2, hours)) return std::nullopt;
        // Minutes may follow the hours directly or after a colon. With the sign at 19, "+0530" has
        // them at 22 and "+05:30" at 23; a bare "+05" leaves them 0.
        std::size_t minutePos = (zone + 3 < s.size() && s[zone + 3] == ':') ? zone + 4 : zone + 3;
        if (!digits(s, minutePos, 2, minutes)) minutes = 0;
        offset = (s[zone] == '-' ? -1 : 1) * (static_cast<std::int64_t>(hours) * 3600 + minutes * 60);
    }
    if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > 31 || f.hour > 23 || f.minute > 59 || f.second > 60)
        return std::nullopt;
    return combine(f, offset, frac);
}

bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int year, int month) {
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : lengths[month - 1];
}

}  // namespace

namespace DateParse {

// Eighteen digits at most are accumulated, which fits a signed 64-bit integer. Later digits are
// still stepped over, so the returned position is where the zone begins. "250" gives 250 / 1000 =
// 0.25.
std::size_t fraction(std::string_view s, std::size_t pos, double& frac) {
    std::int64_t value = 0;
    double scale = 1;
    int used = 0;
    while (pos < s.size() && FastText::isASCIIDigit(s[pos])) {
        if (used < 18) {
            value = value * 10 + (s[pos] - '0');
            scale *= 10;
            ++used;
        }
        ++pos;
    }
    frac = used ? static_cast<double>(value) / scale : 0.0;
    return pos;
}

std::optional<double> rfc3339(std::string_view s) {
    Fields f;
    if (!fixedPart(s, f) || (s[10] != 'T' && s[10] != 't')) return std::nullopt;
    std::size_t pos = 19;
    double frac = 0;
    if (pos < s.size() && s[pos] == '.') {
        std::size_t end = DateParse::fraction(s, pos + 1, frac);
        if (end == pos + 1) return std::nullopt;  // a "." needs at least one digit
        pos = end;
    }
    if (pos >= s.size()) return std::nullopt;  // the zone is required
    std::int64_t offset = 0;
    if (s[pos] == 'Z' || s[pos] == 'z') {
        ++pos;
    } else if (s[pos] == '+' || s[pos] == '-') {
        int hours = 0, minutes = 0;
        // The length test must precede the look at the colon; digits() checks its own bounds.
        if (!digits(s, pos + 1, 2, hours) || pos + 3 >= s.size() || s[pos + 3] != ':' ||
            !digits(s, pos + 4, 2, minutes) || hours > 23 || minutes > 59)
            return std::nullopt;
        offset = (s[pos] == '-' ? -1 : 1) * (static_cast<std::int64_t>(hours) * 3600 + minutes * 60);
        pos += 6;
    } else {
        return std::nullopt;
    }
    // The whole text must be used up, so anything after the zone is refused.
    if (pos != s.size()) return std::nullopt;
    // The month is checked before daysInMonth is called, since that function uses it as a table
    // index.
    if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > daysInMonth(f.year, f.month) || f.hour > 23 ||
        f.minute > 59 || f.second > 60)
        return std::nullopt;
    return combine(f, offset, frac);
}

std::optional<double> iso(std::string_view text) {
    if (text.size() < 19) return std::nullopt;
    // The strict parser adds one form to what the lenient one reads: a lower-case "t" between date
    // and time.
    if (auto t = fastISO(text)) return t;
    return rfc3339(text);
}

std::optional<double> iso(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return iso(std::string_view(*text));
}

namespace {
// Picks the unit by magnitude, so the bounds must be tested from the largest down. 1.7e9, 1.7e12,
// 1.7e15 and 1.7e18 all come out as 1.7e9 seconds. The negated comparison also turns away NaN.
std::optional<double> fromNumber(double x) {
    // Infinity would otherwise become an infinite time (it is "greater than 1e17").
    if (!(x > 0) || !std::isfinite(x)) return std::nullopt;
    if (x > 1e17) return x / 1e9;
    if (x > 1e14) return x / 1e6;
    if (x > 1e11) return x / 1e3;
    return x;
}
}  // namespace

// A text is tried as a number first, and a numeric text is final: "0" gives absent without being
// tried as a date. The boolean true is the time 1 and false is absent.
std::optional<double> epoch(const Value& value) {
    struct Visitor {
        std::optional<double> operator()(std::monostate) const { return std::nullopt; }
        std::optional<double> operator()(bool b) const { return fromNumber(b ? 1.0 : 0.0); }
        std::optional<double> operator()(std::int64_t i) const { return fromNumber(static_cast<double>(i)); }
        std::optional<double> operator()(std::uint64_t u) const { return fromNumber(static_cast<double>(u)); }
        std::optional<double> operator()(double d) const { return fromNumber(d); }
        std::optional<double> operator()(std::string_view s) const {
            if (auto x = ReadNumber::fromText(s)) return fromNumber(*x);
            return iso(s);
        }
    };
    return std::visit(Visitor{}, value);
}

// Tries the date form of a text first, the reverse of epoch().
std::optional<double> any(const Value& value) {
    if (const auto* text = std::get_if<std::string_view>(&value)) {
        if (auto t = iso(*text)) return t;
        if (auto x = ReadNumber::fromText(*text)) return fromNumber(*x);
        return std::nullopt;
    }
    return epoch(value);
}

}  // namespace DateParse

struct Calendar::Zone {
    std::unique_ptr<icu::TimeZone> tz;

    // ICU takes and returns milliseconds. The false argument says the instant is UTC, not local
    // time; the standard and daylight parts are added to give the full offset.
    std::int32_t offsetAt(double instant) const {
        UErrorCode status = U_ZERO_ERROR;
        std::int32_t raw = 0, dst = 0;
        tz->getOffset(instant * 1000.0, false, raw, dst, status);
        return U_FAILURE(status) ? 0 : (raw + dst) / 1000;
    }
};

namespace {

// Beyond ±1e15 s (tens of millions of years) no calendar here places a day: times are pinned there.
constexpr double kFarTime = 1e15;

// Floors rather than truncates, so -0.5 belongs to second -1. The clamp keeps the cast within the
// integer's range.
std::int64_t wholeSeconds(double instant) {
    if (!std::isfinite(instant)) return 0;
    return static_cast<std::int64_t>(std::floor(std::clamp(instant, -kFarTime, kFarTime)));
}

// The process's zone as the C library keeps it: TZ in any of its forms (an IANA name, a POSIX rule
// such as "CET-1CEST,M3.5.0,M10.5.0/3"), followed again after tzset, as dayKey reads it.
std::int32_t processOffsetAt(double instant) {
    const std::time_t t = static_cast<std::time_t>(std::floor(instant));
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return 0;
    return static_cast<std::int32_t>(tm.tm_gmtoff);
}

constexpr std::int64_t floorMod(std::int64_t a, std::int64_t b) { return a - floorDiv(a, b) * b; }

}  // namespace

std::optional<Calendar> Calendar::named(std::string_view iana) {
    if (iana.empty()) return std::nullopt;
    auto name = icu::UnicodeString::fromUTF8(icu::StringPiece(iana.data(), static_cast<std::int32_t>(iana.size())));
    // ICU hands ownership to the caller and answers an unknown name with a placeholder zone rather
    // than null, hence the test of its ID below.
    std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::createTimeZone(name));
    icu::UnicodeString id;
    if (!tz || tz->getID(id) == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID)) return std::nullopt;
    Calendar calendar;
    calendar.kind = Kind::named;
    calendar.zone = std::make_shared<const Zone>(Zone{std::move(tz)});
    return calendar;
}

std::int32_t Calendar::offsetAt(double instant) const {
    if (!std::isfinite(instant)) return 0;
    // Clamped before the switch because the process-zone branch casts the instant to time_t.
    instant = std::clamp(instant, -kFarTime, kFarTime);
    switch (kind) {
        case Kind::utc: return 0;
        case Kind::fixedOffset: return offsetSeconds;
        case Kind::named: return zone ? zone->offsetAt(instant) : 0;
        case Kind::current: return processOffsetAt(instant);
    }
    return 0;
}

Calendar::Civil Calendar::civil(double instant) const {
    std::int64_t s = wholeSeconds(instant);
    std::int64_t local = s + offsetAt(static_cast<double>(s));
    // Floor division keeps the second of the day within 0 to 86399 before 1970 too: local second
    // -1 is day -1, 23:59:59.
    std::int64_t days = floorDiv(local, 86400);
    std::int64_t secondOfDay = local - days * 86400;
    CivilDay d = civilFromDays(days);
    Civil c;
    c.year = d.year;
    c.month = static_cast<int>(d.month);
    c.day = static_cast<int>(d.day);
    c.hour = static_cast<int>(secondOfDay / 3600);
    c.minute = static_cast<int>(secondOfDay / 60 % 60);
    c.second = static_cast<int>(secondOfDay % 60);
    // 1970-01-01 was a Thursday.
    c.weekday = static_cast<int>(floorMod(days + 4, 7)) + 1;
    return c;
}

namespace {
// The first instant whose wall clock shows local day `days` (days since 1970). Offsets change rarely,
// so the ones in force a day either side of the local midnight cover every way to reach it; of the
// instants they give, the earliest that lies in the day wins (after a skipped midnight, the jump).
double startOfLocalDay(const Calendar& calendar, std::int64_t days) {
    const std::int64_t midnight = days * 86400;
    std::optional<std::int64_t> best;
    for (std::int64_t probe : {midnight - 86400, midnight, midnight + 86400}) {
        // Each candidate assumes one offset, and the next line checks what the clock really shows
        // then. If midnight M jumps to 01:00 as the offset goes from -3 h to -2 h, the earlier
        // offset gives M + 3 h, which shows 01:00 and is kept; the later one gives M + 2 h, which
        // still shows 23:00 the day before and is dropped.
        std::int64_t u = midnight - calendar.offsetAt(static_cast<double>(probe));
        std::int64_t shown = u + calendar.offsetAt(static_cast<double>(u));
        if (floorDiv(shown, 86400) == days && (!best || u < *best)) best = u;
    }
    if (best) return static_cast<double>(*best);
    // Reached when no candidate falls in the day, as when a zone skips a whole date.
    return static_cast<double>(midnight - calendar.offsetAt(static_cast<double>(midnight)));
}
}  // namespace

double Calendar::startOfDate(std::int64_t year, std::int64_t month, std::int64_t day) const {
    // The year is adjusted first, while the month still holds its original value. Month 14 becomes
    // February of the next year, and month 0 December of the year before.
    year += floorDiv(month - 1, 12);
    month = floorMod(month - 1, 12) + 1;
    return startOfLocalDay(*this, daysFromCivil(year, month, day));
}

double Calendar::startOfDay(double instant, std::int64_t dayOffset) const {
    std::int64_t s = wholeSeconds(instant);
    std::int64_t days = floorDiv(s + offsetAt(static_cast<double>(s)), 86400);
    // The offset is added to the day number, not as multiples of 86400 seconds, so days of 23 or
    // 25 hours on the way do not shift the result.
    return startOfLocalDay(*this, days + dayOffset);
}

double Calendar::startOfHour(double instant) const {
    std::int64_t s = wholeSeconds(instant);
    std::int64_t local = s + offsetAt(static_cast<double>(s));
    // The remainder is taken on local time, which matters where the offset is not a whole hour: at
    // +05:30, instant 0 shows 05:30 and its hour starts at -1800.
    return static_cast<double>(s - floorMod(local, 3600));
}

double Calendar::startOfMonth(double instant) const {
    Civil c = civil(instant);
    return startOfDate(c.year, c.month, 1);
}

int Calendar::daysInMonth(double instant) const {
    Civil c = civil(instant);
    // Subtracts day numbers, not instants, so clock changes within the month have no effect.
    std::int64_t next = c.month == 12 ? daysFromCivil(c.year + 1, 1, 1) : daysFromCivil(c.year, c.month + 1, 1);
    return static_cast<int>(next - daysFromCivil(c.year, c.month, 1));
}

std::int64_t dayKey(double time, const Calendar& calendar) {
    // Beyond ±1e15 s (tens of millions of years) no calendar here places a day.
    if (!std::isfinite(time) || std::fabs(time) > 1e15) return 0;
    auto seconds = static_cast<std::int64_t>(std::floor(time));
    if (calendar.kind == Calendar::Kind::named) {
        Calendar::Civil c = calendar.civil(time);
        return c.year * 10000 + c.month * 100 + c.day;
    }
    if (calendar.kind == Calendar::Kind::current) {
        std::time_t t = static_cast<std::time_t>(seconds);
        std::tm tm{};
        if (!localtime_r(&t, &tm)) return 0;
        return (static_cast<std::int64_t>(tm.tm_year) + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
    }
    // UTC falls through with the seconds unchanged.
    if (calendar.kind == Calendar::Kind::fixedOffset) seconds += calendar.offsetSeconds;
    CivilDay d = civilFromDays(floorDiv(seconds, 86400));
    return d.year * 10000 + d.month * 100 + d.day;
}

std::string isoSecondUTC(double seconds) {
    // Floored so that times before 1970 round to the earlier second: -0.5 is written as
    // 1969-12-31T23:59:59Z.
    const time_t t = static_cast<time_t>(std::floor(seconds));
    std::tm tm{};
    gmtime_r(&t, &tm);
    // Four digits of year always (strftime's %Y gives "224" for the year 224): what is written must
    // read back.
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

}  // namespace ludrel

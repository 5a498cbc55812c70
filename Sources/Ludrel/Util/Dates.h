#pragma once
// Reading times as the agents write them: numbers (or numeric text) counting seconds,
// milliseconds, microseconds or nanoseconds since 1970, and ISO-8601 text. A time is a double of
// seconds since 1970-01-01T00:00:00Z. Nothing here fails: unreadable values give absent.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ludrel {

namespace DateParse {

// A value as a JSON parser or a database row yields it. `std::monostate` stands for absent and for
// every kind that is neither a number nor a text (null, arrays, objects, blobs). A boolean counts as
// the number 1 or 0.
using Value = std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string_view>;

// A number, or a text holding exactly one decimal number (C locale, no leading white space);
// other texts go through `iso`. Values of 0 or less give absent; above 1e17 they are nanoseconds,
// above 1e14 microseconds, above 1e11 milliseconds, otherwise seconds (a bound itself falls to the
// lower unit).
std::optional<double> epoch(const Value& value);

// ISO-8601 / RFC 3339 text: "YYYY-MM-DD(T| )hh:mm:ss[.fraction][Z|±hh[:]mm|±hh]" read by hand,
// falling back to a strict RFC 3339 parser. Texts shorter than 19 bytes give absent.
std::optional<double> iso(std::string_view text);
std::optional<double> iso(const std::optional<std::string>& text);

// Text: `iso`, else the number it holds through `epoch`. Anything else: `epoch`.
std::optional<double> any(const Value& value);

// The fraction digits of a time from `pos` into `frac` (0 without any); returns the position after
// them. Digits beyond the eighteenth are below any double's resolution for a time and are skipped.
std::size_t fraction(std::string_view text, std::size_t pos, double& frac);

// The strict RFC 3339 date-time parser used as the fall-back of `iso` (with or without a fraction;
// "Z" or "±hh:mm"; fields checked against the calendar). Exposed for tests.
std::optional<double> rfc3339(std::string_view text);

}  // namespace DateParse

// "2024-05-01T09:59:00Z": the whole second at or before the time, in UTC, as stored files and git's
// --since/--until take it.
std::string isoSecondUTC(double seconds);

// The calendar whose time zone decides which day, hour and month a time falls in. Gregorian, weeks
// starting on Sunday. Zones with daylight saving (the process's own and named IANA zones) are read
// from the time-zone database, so days of 23 or 25 hours come out as such.
struct Calendar {
    struct Zone;  // a named zone, immutable and shared between copies

    enum class Kind { current, utc, fixedOffset, named };
    Kind kind = Kind::current;
    std::int32_t offsetSeconds = 0;  // east of UTC, for fixedOffset
    std::shared_ptr<const Zone> zone;  // for named

    // The process's time zone (TZ, else the system's).
    static Calendar current() { return Calendar{}; }
    static Calendar utc() { return Calendar{Kind::utc, 0, nullptr}; }
    static Calendar fixed(std::int32_t secondsEastOfUTC) { return Calendar{Kind::fixedOffset, secondsEastOfUTC, nullptr}; }
    // An IANA zone such as "Europe/Berlin"; none for a name the database does not know.
    static std::optional<Calendar> named(std::string_view iana);

    // The wall clock of a time: its date, time of day and weekday (1 = Sunday ... 7 = Saturday).
    struct Civil {
        std::int64_t year = 1970;
        int month = 1, day = 1, hour = 0, minute = 0, second = 0, weekday = 5;
    };

    // Seconds east of UTC in force at `instant` (times that are not finite count as 0).
    std::int32_t offsetAt(double instant) const;
    Civil civil(double instant) const;
    // The first moment of the day that holds `instant`, moved by `dayOffset` whole days (a day past
    // the end of its month runs into the next). A day whose midnight is skipped starts at the jump.
    double startOfDay(double instant, std::int64_t dayOffset = 0) const;
    // The first moment of the date `year`-`month`-`day` (days and months run over as above).
    double startOfDate(std::int64_t year, std::int64_t month, std::int64_t day) const;
    // The first moment of the wall-clock hour that holds `instant`; after a clock change, the hour
    // the clock shows (the repeated 01:00 hour starts at the change).
    double startOfHour(double instant) const;
    double startOfMonth(double instant) const;
    int daysInMonth(double instant) const;
};

// year × 10000 + month × 100 + day of the time in the calendar's zone, e.g. 20240307. A time the
// calendar cannot place (not finite, beyond the C library's range) gives 0.
std::int64_t dayKey(double time, const Calendar& calendar = Calendar::current());

}  // namespace ludrel

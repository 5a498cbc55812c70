#pragma once
// Reading times as the agents write them: numbers (or numeric text) counting seconds,
// milliseconds, microseconds or nanoseconds since 1970, and ISO-8601 text. A time is a double of
// seconds since 1970-01-01T00:00:00Z. Nothing here fails: unreadable values give absent.

#include <cstdint>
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

// The calendar whose time zone decides which day a time falls on.
struct Calendar {
    enum class Kind { current, utc, fixedOffset };
    Kind kind = Kind::current;
    std::int32_t offsetSeconds = 0;  // east of UTC, for fixedOffset

    // The process's time zone (TZ, else the system's), as the C library reports it.
    static Calendar current() { return Calendar{}; }
    static Calendar utc() { return Calendar{Kind::utc, 0}; }
    static Calendar fixed(std::int32_t secondsEastOfUTC) { return Calendar{Kind::fixedOffset, secondsEastOfUTC}; }
};

// year × 10000 + month × 100 + day of the time in the calendar's zone, e.g. 20240307. A time the
// calendar cannot place (not finite, beyond the C library's range) gives 0.
std::int64_t dayKey(double time, const Calendar& calendar = Calendar::current());

}  // namespace ludrel

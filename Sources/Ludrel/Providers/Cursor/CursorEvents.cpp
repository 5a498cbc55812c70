/*
 * Takes apart the tagged text around a typed prompt and turns its wall-clock stamp into an
 * instant. unwrapPrompt hands the timestamp tag's text to parseTimestampTag, then strips the tag
 * and looks for the query in what is left. parseTimestampTag splits the stamp at its zone marker:
 * readDate reads the left side as if it were UTC, zoneOffset reads the right side, and the offset
 * is subtracted. DateReader is a cursor that moves forward over the text, so fields must be asked
 * for in the order they are written. A date that does not read leaves the time absent, but the
 * prompt still comes back.
 */
#include "Ludrel/Providers/Cursor/CursorEvents.h"

#include "Ludrel/Util/Text.h"

#include <array>
#include <cctype>
#include <cmath>

namespace ludrel {

namespace CursorEvents {

namespace {

// The date formatter's reading of "EEEE, MMM d, yyyy, h:mm a" in the POSIX English locale, written
// out by hand: it needs no lock and no locale data. Names match without regard to case, in full or
// abbreviated, as the formatter accepts them.
class DateReader {
public:
    explicit DateReader(std::string_view s) : s_(s) {}

    // Blanks at the end are allowed; anything else left over makes readDate refuse the whole date.
    bool done() {
        skipBlanks();
        return i_ == s_.size();
    }
    // Blanks between fields: spaces, tabs and the no-break spaces that newer formatters put before
    // "AM"/"PM" (U+00A0, U+202F).
    bool skipBlanks() {
        size_t start = i_;
        // The no-break spaces take two and three bytes in UTF-8, hence the different steps. Near
        // the end substr just gives a shorter piece, which does not match.
        while (i_ < s_.size()) {
            if (s_[i_] == ' ' || s_[i_] == '\t') ++i_;
            else if (s_.substr(i_, 2) == "\xc2\xa0") i_ += 2;
            else if (s_.substr(i_, 3) == "\xe2\x80\xaf") i_ += 3;
            else break;
        }
        return i_ > start;
    }
    // Blanks before the character are consumed even when it does not match.
    bool literal(char c) {
        skipBlanks();
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    // Index of the name matched (full names tried before abbreviations), or -1.
    template <size_t N>
    int name(const std::array<std::string_view, N>& full, size_t shortLength) {
        skipBlanks();
        for (int pass = 0; pass < 2; ++pass) {
            for (size_t k = 0; k < N; ++k) {
                // "Sep" and "September" match but "Sept" does not: the full name differs, and the
                // short one runs on into a letter.
                std::string_view want = pass == 0 ? full[k] : full[k].substr(0, shortLength);
                if (matchesNoCase(want)) {
                    // A name must not run on into more letters ("Mond").
                    if (i_ + want.size() < s_.size() && std::isalpha(static_cast<unsigned char>(s_[i_ + want.size()])))
                        continue;
                    i_ += want.size();
                    return static_cast<int>(k);
                }
            }
        }
        return -1;
    }
    // Stops after `maxDigits`, so with a limit of 2 "123" gives 12 and leaves the "3" for the next
    // field to refuse. The callers' limit of at most 4 digits also keeps `value` from overflowing.
    std::optional<int> number(size_t minDigits, size_t maxDigits) {
        skipBlanks();
        size_t start = i_;
        int value = 0;
        while (i_ < s_.size() && i_ - start < maxDigits && std::isdigit(static_cast<unsigned char>(s_[i_])))
            value = value * 10 + (s_[i_++] - '0');
        if (i_ - start < minDigits) return std::nullopt;
        return value;
    }

private:
    bool matchesNoCase(std::string_view want) const {
        // Must come first, as the loop below indexes without a bounds check.
        if (s_.size() - i_ < want.size()) return false;
        for (size_t k = 0; k < want.size(); ++k)
            if (std::tolower(static_cast<unsigned char>(s_[i_ + k])) != std::tolower(static_cast<unsigned char>(want[k])))
                return false;
        return true;
    }

    std::string_view s_;
    size_t i_ = 0;
};

constexpr std::array<std::string_view, 7> kWeekdays = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                                      "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<std::string_view, 2> kMeridiems = {"AM", "PM"};

// Days since 1 January 1970 in the Gregorian calendar. January and February count to the year
// before, which puts the leap day at the year's end. For 1970-01-01 the year becomes 1969, era 4,
// year 369 of it and day 306, and the sum comes to 0.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // For March onwards the -3 wraps as an unsigned number, and the sum wraps back to m - 3.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The month is 1 to 12 and indexes the table directly, so the caller must have checked it.
int daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// The wall-clock time read as if it were UTC.
std::optional<double> readDate(std::string_view s) {
    DateReader r(s);
    // The weekday has to be a name, but it is not compared with the date.
    if (r.name(kWeekdays, 3) < 0 || !r.literal(',')) return std::nullopt;
    int month = r.name(kMonths, 3);
    if (month < 0) return std::nullopt;
    auto day = r.number(1, 2);
    if (!day || !r.literal(',')) return std::nullopt;
    auto year = r.number(1, 4);
    if (!year || !r.literal(',')) return std::nullopt;
    auto hour = r.number(1, 2);
    if (!hour || !r.literal(':')) return std::nullopt;
    // Exactly two digits are needed, so "3:4 PM" is refused.
    auto minute = r.number(2, 2);
    if (!minute) return std::nullopt;
    int meridiem = r.name(kMeridiems, 2);
    if (meridiem < 0 || !r.done()) return std::nullopt;
    if (*day < 1 || *day > daysInMonth(*year, month + 1) || *hour > 12 || *minute > 59) return std::nullopt;
    // The remainder turns 12 into 0 before the afternoon is added: 12 AM gives 0, 12 PM gives 12
    // and 3 PM gives 15.
    int h24 = (*hour % 12) + (meridiem == 1 ? 12 : 0);
    int64_t days = daysFromCivil(*year, static_cast<unsigned>(month + 1), static_cast<unsigned>(*day));
    return static_cast<double>(days * 86400 + h24 * 3600 + *minute * 60);
}

// A decimal integer with an optional sign, the whole text; absent otherwise.
std::optional<int64_t> wholeInteger(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        // A number too large for 64 bits is absent rather than wrapped.
        if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, c - '0', &v)) return std::nullopt;
    }
    return negative ? -v : v;
}

// Seconds east of UTC. Text without a sign gives 0, so a bare "(UTC)" is UTC itself. The sign
// covers both parts: "-3:30" gives -(10800 + 1800) = -12600.
int64_t zoneOffset(std::string_view zone) {
    if (zone.empty() || (zone[0] != '+' && zone[0] != '-')) return 0;
    const bool negative = zone[0] == '-';
    std::string_view rest = zone.substr(1);
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t colon = rest.find(':', start);
        size_t end = colon == std::string_view::npos ? rest.size() : colon;
        if (end > start) pieces.push_back(rest.substr(start, end - start));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    // A part that is missing or not a number counts as 0.
    int64_t hours = pieces.size() > 0 ? wholeInteger(pieces[0]).value_or(0) : 0;
    int64_t minutes = pieces.size() > 1 ? wholeInteger(pieces[1]).value_or(0) : 0;
    int64_t offset = 0;
    int64_t h = 0, m = 0;
    // An absurd zone is no zone rather than an overflow.
    if (__builtin_mul_overflow(hours, 3600, &h) || __builtin_mul_overflow(minutes, 60, &m) ||
        __builtin_add_overflow(h, m, &offset))
        return 0;
    return negative ? -offset : offset;
}

}  // namespace

std::optional<double> parseTimestampTag(std::string_view text) {
    constexpr std::string_view marker = " (UTC";
    size_t at = text.rfind(marker);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view datePart = text.substr(0, at);
    std::string_view zone = text.substr(at + marker.size());
    if (!zone.empty() && zone.back() == ')') zone.remove_suffix(1);
    auto wall = readDate(datePart);
    if (!wall) return std::nullopt;
    // A zone east of UTC is ahead of it, so its offset is taken away: 15:04 at UTC+1 is 14:04 UTC.
    return *wall - static_cast<double>(zoneOffset(zone));
}

Unwrapped unwrapPrompt(std::string_view text) {
    Unwrapped out;
    std::string current(text);
    if (auto stamp = TextClean::between(current, "timestamp")) {
        out.at = parseTimestampTag(*stamp);
        // Done even when the stamp did not read, so the tag does not end up in a prompt that has
        // no query tag.
        current = TextClean::stripTags(current, {"timestamp"});
    }
    if (auto query = TextClean::between(current, "user_query")) current = std::move(*query);
    out.text = std::string(TextClean::trim(current));
    return out;
}

}  // namespace CursorEvents

}  // namespace ludrel

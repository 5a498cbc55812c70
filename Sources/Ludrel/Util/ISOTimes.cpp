/*
 * Computes a time from the stored minute when its first 17 bytes match, and otherwise asks
 * DateParse::iso, whose success may replace the minute that inMinute() also relies on.
 */
#include "Ludrel/Util/ISOTimes.h"

#include <cstring>
#include <string>

#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace {


}  // namespace

std::optional<double> ISOTimes::read(std::string_view s) {
    if (known_ && s.size() >= 20 && std::memcmp(s.data(), minute_, sizeof minute_) == 0 && FastText::isASCIIDigit(s[17]) &&
        FastText::isASCIIDigit(s[18])) {
        const int second = (s[17] - '0') * 10 + (s[18] - '0');
        size_t pos = 19;
        double frac = 0;
        if (s[pos] == '.') pos = DateParse::fraction(s, pos + 1, frac);
        if (second <= 60 && pos < s.size() && s[pos] == 'Z') return static_cast<double>(minuteStart_ + second) + frac;
    }
    const std::optional<double> t = DateParse::iso(s);
    if (t && s.size() >= 20 && s[10] == 'T') {
        // The minute's start, from the same reader: a whole number of seconds, exact in a double.
        std::string start(s.substr(0, sizeof minute_));
        // The Z replaces any zone the text had, since only times ending in Z are computed from
        // this minute.
        start += "00Z";
        const std::optional<double> at = DateParse::iso(std::string_view(start));
        known_ = at.has_value();
        if (known_) {
            minuteStart_ = static_cast<int64_t>(*at);
            std::memcpy(minute_, s.data(), sizeof minute_);
            // The low byte comes first in memory, so the word spells minute_[16] and then 00.000Z.
            tail_ = 0x5A3030302E303000ULL | static_cast<unsigned char>(minute_[16]);
        }
    }
    return t;
}

}  // namespace ludrel

/*
 * Turns text into doubles and doubles into integers, with absence instead of an error for what
 * does not fit. Parsing leaves the range alone, so a text such as "1e999" comes out infinite and
 * is turned away by the later range checks.
 */
#include "Ludrel/Util/Numbers.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace ludrel::ReadNumber {

std::optional<double> plausible(std::optional<double> value) {
    if (!value || !std::isfinite(*value) || std::fabs(*value) > limit) return std::nullopt;
    return value;
}

std::optional<std::int64_t> reading(double value, Rounding rule) {
    // Must come before the cast, which is undefined for a NaN or a value outside 64 bits.
    if (!std::isfinite(value) || std::fabs(value) > limit) return std::nullopt;
    double r = value;
    switch (rule) {
        case Rounding::toNearestOrAwayFromZero: r = std::round(value); break;
        case Rounding::toNearestOrEven: {
            // Independent of the floating-point environment's rounding mode.
            double f = std::floor(value);
            double diff = value - f;  // exact within the limit
            // Ties go to the even neighbour: 2.5 has floor 2 and stays 2, 3.5 goes from 3 to 4,
            // and -2.5 from -3 to -2.
            if (diff > 0.5 || (diff == 0.5 && std::fmod(f, 2.0) != 0.0)) f += 1.0;
            r = f;
            break;
        }
        case Rounding::up: r = std::ceil(value); break;
        case Rounding::down: r = std::floor(value); break;
        case Rounding::towardZero: r = std::trunc(value); break;
        case Rounding::awayFromZero: r = value < 0 ? std::floor(value) : std::ceil(value); break;
    }
    return static_cast<std::int64_t>(r);
}

std::optional<double> fromText(std::string_view text) {
    if (text.empty()) return std::nullopt;
    switch (text.front()) {
        case ' ': case '\t': case '\n': case '\v': case '\f': case '\r':
            return std::nullopt;
        default:
            break;
    }
    // strtod needs a terminated string; a text with a NUL inside is not one number.
    std::string copy(text);
    // Made once and kept, so a process locale with a decimal comma cannot change the reading.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    char* end = nullptr;
    double value = strtod_l(copy.c_str(), &end, cLocale);
    if (end != copy.c_str() + copy.size() || end == copy.c_str()) return std::nullopt;
    return value;
}

}  // namespace ludrel::ReadNumber

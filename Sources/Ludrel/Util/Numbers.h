#pragma once
// Plausibility of numbers read from other programs' files.

#include <cstdint>
#include <optional>
#include <string_view>

namespace ludrel {

namespace ReadNumber {

// A number is plausible when it is finite and at most this in magnitude.
inline constexpr double limit = 1e15;

// The value when plausible (bounds included), else absent.
std::optional<double> plausible(std::optional<double> value);

// The standard floating-point rounding directions.
enum class Rounding { toNearestOrAwayFromZero, toNearestOrEven, up, down, towardZero, awayFromZero };

// The value rounded by `rule` as an integer, or absent when it is not plausible. Within the limit
// every result fits. (Word-size and 64-bit integers are the same on the platforms we build for.)
std::optional<std::int64_t> reading(double value, Rounding rule);

// The whole text read as one decimal floating-point number in the C locale: no leading white
// space, not empty, nothing after the number. Infinities and NaN read as such; callers decide.
std::optional<double> fromText(std::string_view text);

}  // namespace ReadNumber

}  // namespace ludrel

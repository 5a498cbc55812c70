#pragma once
// One 64-bit mixing step for hashes built field by field (inputs of a recompute, the fields a card
// shows). Not stable across versions; never store a value made with it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace corvane {

inline uint64_t mix64(uint64_t seed, uint64_t v) {
    uint64_t x = seed ^ (v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
    x ^= x >> 31;
    x *= 0x7fb5d329728ea185ULL;
    x ^= x >> 27;
    return x;
}

inline uint64_t hashText(const std::string& s) { return std::hash<std::string>{}(s); }

// Absent and present are told apart, so an empty text differs from none.
inline uint64_t hashOptional(const std::optional<std::string>& s) { return s ? mix64(1, hashText(*s)) : 0; }

inline uint64_t hashDate(const std::optional<double>& d) {
    return d ? mix64(2, std::hash<double>{}(*d)) : 0;
}

}  // namespace corvane

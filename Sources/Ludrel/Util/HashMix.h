#pragma once
// Folds one more value into a running hash (the golden-ratio mix of Boost's hash_combine); the records'
// hashes are built from it field by field.

#include <cstddef>

namespace ludrel {

inline std::size_t hashMix(std::size_t seed, std::size_t v) {
    return seed ^ (v + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

}  // namespace ludrel

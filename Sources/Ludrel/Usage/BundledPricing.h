#pragma once
// The built-in model-price table: the public price table of `snapshotDate`, converted at build time
// (per-token prices to per-million, names lower-cased without their routing pieces) into a constant
// array. Implausible entries of the public table were left out then (see PriceFile).

#include <cstddef>
#include <string_view>

namespace ludrel::BundledPricing {

struct Row {
    std::string_view name;
    double input, output, cacheRead, cacheWrite;
};

// The date the public table was published ("YYYY-MM-DD").
extern const std::string_view snapshotDate;
extern const Row rows[];
extern const std::size_t rowCount;

}  // namespace ludrel::BundledPricing

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Model/CachedSource.h"
#include "Ludrel/Model/SessionSummary.h"

namespace ludrel {

// The result of one scan.
struct ScanOutput {
    // Every source found in this scan, read anew or reused from the cache.
    std::vector<CachedSource> sources;
    int64_t parsedCount = 0;
    int64_t reusedCount = 0;
    // One sentence for each source the reader failed to read.
    std::vector<std::string> errors;

    // The summaries of all sources, source after source, each source's in their own order.
    std::vector<SessionSummary> summaries() const;

    // Adds the sentence unless it was said already; then keeps each sentence once, where it was
    // first said (several sources kept because of one file say the same).
    void sayOnce(std::optional<std::string> sentence = std::nullopt);

    bool operator==(const ScanOutput&) const = default;
};

// The positions of `sources` in the order of their keys, equal keys in the order they come. The
// scanner gives the sources it reused in key order and the few it read after them: those few are
// put in their places rather than all sorted again.
std::vector<std::size_t> inKeyOrder(const std::vector<CachedSource>& sources);

}  // namespace ludrel

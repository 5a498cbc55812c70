#pragma once
// The places of items found by a text key: an open table of 1 + each item's place in the caller's own
// block of items, searched by a hash of the key, at least half empty, so that a search ends in one or
// two probes. It holds no key: the caller's `keyOf(place)` gives the key of the item at a place, so
// the items stay where the caller keeps them (one block, no node each, as a hash map would make).
// Keys are distinct; items are never taken out, only the whole table (`reserve` anew, or `clear`).
// Not locked: a caller that shares one guards it.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace ludrel {

class PlaceTable {
public:
    // Room for `most` items without growing, the places below `count` put in again.
    template <class KeyOf>
    void reserve(size_t most, size_t count, const KeyOf& keyOf) {
        const size_t want = std::bit_ceil(std::max<size_t>(2 * most, 8));
        if (want <= slots_.size()) return;
        slots_.assign(want, 0);
        for (size_t i = 0; i < count; ++i) slot(keyOf(i), keyOf) = static_cast<uint32_t>(i + 1);
    }
    // The slot of `key`'s item (1 + its place), else the empty one (0) where it would go: set it to
    // 1 + the item's place to add it. The table must have room (reserve).
    template <class KeyOf>
    uint32_t& slot(std::string_view key, const KeyOf& keyOf) {
        const size_t mask = slots_.size() - 1;
        size_t i = std::hash<std::string_view>{}(key) & mask;
        while (slots_[i] != 0 && keyOf(slots_[i] - 1) != key) i = (i + 1) & mask;
        return slots_[i];
    }
    // 1 + the place of `key`'s item, 0 when it is not there.
    template <class KeyOf>
    uint32_t find(std::string_view key, const KeyOf& keyOf) const {
        if (slots_.empty()) return 0;
        const size_t mask = slots_.size() - 1;
        size_t i = std::hash<std::string_view>{}(key) & mask;
        while (slots_[i] != 0 && keyOf(slots_[i] - 1) != key) i = (i + 1) & mask;
        return slots_[i];
    }
    void clear() { slots_.clear(); }

private:
    std::vector<uint32_t> slots_;  // a power of two of them
};

}  // namespace ludrel

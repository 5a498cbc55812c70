#pragma once
// Keeps the items whose mark is set, in their order: the compaction after a pass on the workers
// that marked, item by item, which to keep (a worker cannot erase from the vector the others index).

#include <cstddef>
#include <utility>
#include <vector>

namespace ludrel {

template <class T, class Marks>
void keepMarked(std::vector<T>& items, const Marks& marked) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (marked[i]) {
            if (kept != i) items[kept] = std::move(items[i]);
            ++kept;
        }
    items.resize(kept);
}

}  // namespace ludrel

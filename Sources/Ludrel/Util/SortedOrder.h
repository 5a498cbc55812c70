#pragma once
// The order of texts as a stable sort by their bytes gives it, for thousands of keys that share a
// long prefix (paths under one folder): held to std::stable_sort by its tests.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace ludrel {

// The order of `n` texts as a sort by their bytes gives it, ties in the order given: `text(i)` views
// the i-th, which stays put meanwhile. Thousands of paths share their first tens of bytes, and a sort
// compares each a dozen times over, each time a call that walks them again: the part all of them
// share is passed over once, and the 32 bytes after it are taken as four numbers, compared in place;
// the rest is compared only where those are equal.
template <typename TextOf>
std::vector<uint32_t> sortedOrder(size_t n, const TextOf& text) {
    const std::string_view first = n == 0 ? std::string_view() : text(0);
    size_t common = first.size();
    for (size_t i = 1; i < n && common > 0; ++i) {
        const std::string_view other = text(i);
        const size_t limit = std::min(common, other.size());
        size_t same = 0;
        for (uint64_t a, b; same + 8 <= limit; same += 8) {
            std::memcpy(&a, first.data() + same, 8);
            std::memcpy(&b, other.data() + same, 8);
            if (a != b) break;
        }
        while (same < limit && first[same] == other[same]) ++same;
        common = same;
    }
    constexpr size_t kWords = 4;
    struct Item {
        // The bytes after the shared part, eight a number, the first byte the highest; zeros past the end.
        std::array<uint64_t, kWords> head;
        uint32_t index;
    };
    std::vector<Item> items(n);
    for (size_t i = 0; i < n; ++i) {
        const std::string_view rest = text(i).substr(common);
        std::array<unsigned char, 8 * kWords> bytes{};
        std::memcpy(bytes.data(), rest.data(), std::min(rest.size(), bytes.size()));
        Item& item = items[i];
        for (size_t w = 0; w < kWords; ++w) {
            uint64_t word = 0;
            for (size_t k = 0; k < 8; ++k) word = word << 8 | bytes[8 * w + k];
            item.head[w] = word;
        }
        item.index = static_cast<uint32_t>(i);
    }
    std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        for (size_t w = 0; w < kWords; ++w)
            if (a.head[w] != b.head[w]) return a.head[w] < b.head[w];
        const int order = text(a.index).substr(common).compare(text(b.index).substr(common));
        return order != 0 ? order < 0 : a.index < b.index;
    });
    std::vector<uint32_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = items[i].index;
    return out;
}

}  // namespace ludrel

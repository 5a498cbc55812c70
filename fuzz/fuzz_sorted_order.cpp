// Fuzzes sortedOrder against the stable sort by bytes it stands for: the input split at every '\n'
// into texts (any bytes, NULs and long shared prefixes included), the same order of indices.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <string_view>
#include <vector>

#include "Ludrel/Util/SortedOrder.h"

using namespace ludrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> texts;
    for (size_t start = 0;;) {
        const size_t end = input.find('\n', start);
        texts.push_back(input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    std::vector<uint32_t> expected(texts.size());
    std::iota(expected.begin(), expected.end(), 0u);
    std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) { return texts[a] < texts[b]; });
    if (sortedOrder(texts.size(), [&](size_t i) { return texts[i]; }) != expected) __builtin_trap();
    return 0;
}

/*
 * Reads a dotted version into whole numbers and compares two versions part by part, the shorter
 * one padded with zeros.
 */
#include "Ludrel/Update/Versions.h"

#include <algorithm>
#include <limits>

namespace ludrel::Versions {

std::vector<int64_t> parts(std::string_view version) {
    std::vector<int64_t> out;
    size_t start = 0;
    while (start <= version.size()) {
        size_t dot = version.find('.', start);
        if (dot == std::string_view::npos) dot = version.size();
        const std::string_view piece = version.substr(start, dot - start);
        start = dot + 1;
        if (piece.empty()) continue;
        int64_t value = 0;
        bool overflow = false;
        for (char c : piece) {
            if (c < '0' || c > '9') break;
            const int digit = c - '0';
            // Tested before multiplying, because signed overflow is undefined: 922337203685477580
            // still takes a 7, which gives the largest value, while an 8 marks the piece as
            // overflowing and it counts as 0.
            if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) {
                overflow = true;
                break;
            }
            value = value * 10 + digit;
        }
        out.push_back(overflow ? 0 : value);
    }
    return out;
}

int compare(std::string_view a, std::string_view b) {
    const std::vector<int64_t> pa = parts(a), pb = parts(b);
    const size_t n = std::max(pa.size(), pb.size());
    for (size_t i = 0; i < n; ++i) {
        // Parts compare as numbers, so 1.10 is newer than 1.9, and 1.2 ties with 1.2.0.
        const int64_t x = i < pa.size() ? pa[i] : 0, y = i < pb.size() ? pb[i] : 0;
        if (x != y) return x > y ? 1 : -1;
    }
    return 0;
}

}  // namespace ludrel::Versions

#pragma once
// A count read one byte at a time: the plain reading that `DigitRun`, eight bytes a step, must
// give for every text. Tests and the fuzz target hold the fast reading to them,
// so they are kept as simple as the grammar allows.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ludrel::testing {

// The whole number without sign `text` starts with, as a JSON reader takes a count: no leading
// zero, at most 18 digits, no fraction or exponent after it (unless `followed` is false). Its
// length, its value in `out`; 0 and `out` untouched for anything else.
inline size_t countByBytes(std::string_view text, int64_t& out, bool followed = true) {
    int64_t v = 0;
    size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (i == 18) return 0;  // a 19th digit, which could overflow
        v = v * 10 + (text[i] - '0');
    }
    if (i == 0 || (text[0] == '0' && i > 1)) return 0;
    if (followed && i < text.size() && (text[i] == '.' || text[i] == 'e' || text[i] == 'E')) return 0;
    out = v;
    return i;
}

}  // namespace ludrel::testing

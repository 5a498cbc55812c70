#pragma once
// The short key of a text: 64-bit FNV-1a over its UTF-8 bytes, written in base 36 (lower-case
// digits, no leading zeros). Stored with AI summaries, so it must never change.

#include <cstdint>
#include <string>
#include <string_view>

namespace ludrel {

inline std::string textKey(std::string_view text) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    std::string out;
    do {
        const auto d = static_cast<unsigned>(h % 36);
        out.insert(out.begin(), static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10));
        h /= 36;
    } while (h != 0);
    return out;
}

}  // namespace ludrel

/*
 * Measures a text in one pass over its bytes; of() asks one process-wide cache first, under a key
 * made from the text.
 */
#include "Ludrel/Util/CodeShape.h"

#include "Ludrel/Util/MemoCache.h"

namespace ludrel {
namespace CodeShape {
namespace {
MemoCache<Info>& cache() {
    static MemoCache<Info> memo(cacheLimit);
    return memo;
}
}  // namespace

Info measure(std::string_view text) {
    Info info;
    int64_t current = 0;
    for (char c : text) {
        if (c == '\n') {
            ++info.lines;
            info.longestLine = std::max(info.longestLine, current);
            current = 0;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            // UTF-8 continuation bytes (10xxxxxx) are passed over, so "é", two bytes, counts as
            // one.
            ++current;
        }
    }
    info.longestLine = std::max(info.longestLine, current);
    return info;
}

Info of(std::string_view text) {
    return cache().get(MemoKey::of(text), [&] { return measure(text); });
}

std::string_view prefix(std::string_view text, int64_t lines) {
    if (lines <= 0) return text.substr(0, 0);
    std::size_t pos = 0;
    for (int64_t seen = 0;; ++seen) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) return text;
        // For "a\nb\nc" and 2 lines, the second line feed found ends the result: "a\nb".
        if (seen + 1 == lines) return text.substr(0, nl);
        pos = nl + 1;
    }
}

std::size_t cachedCount() { return cache().size(); }

}  // namespace CodeShape
}  // namespace ludrel

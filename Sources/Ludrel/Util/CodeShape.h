#pragma once
// The measure of a code text that decides how a code block shows it: its line count (line feeds + 1,
// so a text ending in a line feed has an empty last line) and its longest line in Unicode scalars.
// Measures are cached (MemoCache: hash and length of the text, emptied above 4000 entries), so a
// block drawn again does not scan its text again. Any thread.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ludrel {

namespace CodeShape {
struct Info {
    int64_t lines = 1;
    int64_t longestLine = 0;
    bool operator==(const Info&) const = default;
};
constexpr std::size_t cacheLimit = 4000;

Info of(std::string_view text);
// Measures without the cache.
Info measure(std::string_view text);
// The text's first `lines` lines, without the line feed that ends the last of them; the whole text
// when it has fewer line feeds.
std::string_view prefix(std::string_view text, int64_t lines);
// Entries in the cache (tests).
std::size_t cachedCount();
}  // namespace CodeShape

}  // namespace ludrel

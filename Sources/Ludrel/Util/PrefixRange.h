#pragma once
// The entries of a map ordered by string keys whose keys start with a prefix: found by two
// look-ups, the first key not below the prefix and the first one past every key that starts with
// it, without comparing each key of the run with the prefix (a cache holds thousands of sources,
// and a reader asks for the run of its own folder or database).
//
// Keys compare byte by byte as unsigned bytes (std::string's order), so the keys that start with
// `prefix` are those from `prefix` up to, not including, the prefix whose last byte below 0xFF is
// one higher and cut after it. The iterators are the map's; the range holds no copy of it.

#include <string>
#include <string_view>

namespace ludrel {

template <class Map>
struct PrefixRange {
    typename Map::const_iterator first, last;
    auto begin() const { return first; }
    auto end() const { return last; }
    bool empty() const { return first == last; }
};

template <class Map>
PrefixRange<Map> prefixRange(const Map& map, std::string_view prefix) {
    std::string past(prefix);
    while (!past.empty() && static_cast<unsigned char>(past.back()) == 0xFF) past.pop_back();
    const auto first = map.lower_bound(std::string(prefix));
    if (past.empty()) return {first, map.end()};
    past.back() = static_cast<char>(static_cast<unsigned char>(past.back()) + 1);
    return {first, map.lower_bound(past)};
}

}  // namespace ludrel

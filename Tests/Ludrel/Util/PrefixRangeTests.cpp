/*
 * Compares prefixRange over an ordered map with a plain starts_with scan of the same keys, for
 * each prefix in a table.
 */
#include "Ludrel/Util/PrefixRange.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace ludrel;

// The range is the keys that start with the prefix, whatever bytes follow it or end it.
TEST(PrefixRange, IsTheKeysThatStartWithThePrefix) {
    std::map<std::string, int> map;
    // '0' directly follows '/' in byte order, so "a0" is the first key past the "a/" range. A
    // final 0xff byte cannot be incremented: the range of "a\xff" ends before "b", and that of
    // "\xff" runs to the map's end.
    for (const std::string key : {"", "a", "a/", "a/b", "a/b/c", "a0", "a\xff", "a\xff\xff", "a\xff\xff!", "b", "\xff", "\xff\xff"})
        map.emplace(key, 0);
    for (const std::string prefix : {"", "a", "a/", "a/b", "a\xff", "a\xff\xff", "b", "c", "\xff", "\xff\xff", "\xff\xff\xff"}) {
        SCOPED_TRACE(prefix);
        std::vector<std::string> expected, got;
        for (const auto& [key, value] : map)
            if (key.starts_with(prefix)) expected.push_back(key);
        for (const auto& [key, value] : prefixRange(map, prefix)) got.push_back(key);
        EXPECT_EQ(got, expected);
        EXPECT_EQ(prefixRange(map, prefix).empty(), expected.empty());
    }
}

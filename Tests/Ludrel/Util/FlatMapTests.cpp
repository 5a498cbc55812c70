/*
 * Uses std::map as the yardstick for a sorted map with interned string keys. One test inserts,
 * looks up and erases, comparing contents and order with what a std::map would hold; the other
 * requires both containers to encode identically and the result to decode back to an equal map.
 * Duplicate keys resolve by route: building from a list keeps the first, decoding a dictionary
 * keeps the last.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Ludrel/Util/FlatMap.h"
#include "Ludrel/Util/Interned.h"

namespace flat_map_tests {

using namespace ludrel;

TEST(FlatMap, BehavesAsASortedMap) {
    FlatMap<Interned, int64_t> m;
    m["Read"] += 2;
    m["Bash"] += 1;
    m[std::string("Edit")] = 4;
    m["Bash"] += 5;
    // Indexing alone inserts the key with value 0; the order check and the at("Zed") check depend
    // on it.
    m[std::string_view("Zed")];
    std::vector<std::string> order;
    for (const auto& [k, v] : m) order.push_back(k);
    EXPECT_EQ(order, (std::vector<std::string>{"Bash", "Edit", "Read", "Zed"}));
    EXPECT_EQ(m.at("Bash"), 6);
    EXPECT_EQ(m.at(std::string_view("Zed")), 0);
    EXPECT_THROW((void)m.at("nothing"), std::out_of_range);
    EXPECT_EQ(m.count("Edit"), 1u);
    // "Ed" would sort just before "Edit", so a search that takes the nearest position without
    // comparing the whole key would fail here.
    EXPECT_EQ(m.find("Ed"), m.end());
    EXPECT_EQ(m.erase("Read"), 1u);
    EXPECT_EQ(m.erase("Read"), 0u);
    EXPECT_EQ(m, (std::map<std::string, int64_t>{{"Bash", 6}, {"Edit", 4}, {"Zed", 0}}));
    EXPECT_FALSE(m == (std::map<std::string, int64_t>{{"Bash", 6}, {"Edit", 4}}));
    m.erase(m.find("Zed"));
    EXPECT_EQ(m, (std::map<std::string, int64_t>{{"Bash", 6}, {"Edit", 4}}));

    // Made from a list or another map: sorted, the first of equal keys kept, as std::map does.
    const FlatMap<Interned, int64_t> listed = {{"b", 1}, {"a", 2}, {"b", 3}};
    EXPECT_EQ(listed, (std::map<std::string, int64_t>{{"a", 2}, {"b", 1}}));
    const std::map<std::string, int64_t> tree = {{"y", 1}, {"x", 2}};
    const FlatMap<Interned, int64_t> fromTree = tree;
    EXPECT_EQ(fromTree, tree);
}

using Counts = FlatMap<Interned, int64_t>;

TEST(FlatMap, StoredFormIsTheDictionaryOfAStdMap) {
    const std::map<std::string, int64_t> tree = {{"Bash", 3}, {"Edit", 1}, {"é-tool", 2}};
    const Counts flat = tree;
    EXPECT_EQ(encodeRecord(flat), encodeRecord(tree));
    EXPECT_EQ(Plist::recordToBinary(flat), Plist::recordToBinary(tree));

    const std::string bytes = Plist::recordToBinary(flat);
    EXPECT_EQ(Plist::readRecord<Counts>(bytes), flat);
    EXPECT_EQ(decodeRecord<Counts>(Plist::fromBinary(bytes)), flat);
    Coded taken = Plist::fromBinary(bytes);
    // An expiring tree must decode to the same map; taken is not read again, as its contents may
    // have been moved out.
    EXPECT_EQ(decodeRecord<Counts>(std::move(taken)), flat);

    // A dictionary out of order, or with a key twice (hand-edited JSON): sorted, the last one wins.
    const Coded loose(CodedDict{{"b", Coded(int64_t(1))}, {"a", Coded(int64_t(2))}, {"b", Coded(int64_t(3))}});
    EXPECT_EQ(decodeRecord<Counts>(loose), (std::map<std::string, int64_t>{{"a", 2}, {"b", 3}}));
    // An array is refused, not read as an empty map.
    EXPECT_THROW(decodeRecord<Counts>(Coded(CodedArray{})), CodingError);
}

}  // namespace flat_map_tests

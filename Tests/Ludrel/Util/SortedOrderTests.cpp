/*
 * Checks sortedOrder against a plain reference: both turn a list of texts into the indices that
 * put the texts in byte order, equal texts in order of their index. One test runs small
 * hand-picked lists, the other runs lists drawn at random, and each compares fastOrder with
 * stableOrder on the same texts.
 */
#include "Ludrel/Util/SortedOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace ludrel {
namespace {

// What sortedOrder must give: the indices as a stable sort by the texts' bytes leaves them.
std::vector<uint32_t> stableOrder(const std::vector<std::string>& texts) {
    std::vector<uint32_t> out(texts.size());
    // Starting from ascending indices is what makes the stable sort leave equal texts in index
    // order: {"b", "a", "b", "a"} gives 1, 3, 0, 2.
    std::iota(out.begin(), out.end(), 0u);
    std::stable_sort(out.begin(), out.end(), [&](uint32_t a, uint32_t b) {
        return std::string_view(texts[a]) < std::string_view(texts[b]);
    });
    return out;
}

std::vector<uint32_t> fastOrder(const std::vector<std::string>& texts) {
    return sortedOrder(texts.size(), [&](size_t i) { return std::string_view(texts[i]); });
}

TEST(SortedOrder, OrdersAsAStableSortOfTheBytes) {
    using namespace std::string_literals;
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"only"},
        {"b", "a", "b", "a"},                                         // ties keep their order
        {"", "a", "", "\0"s, "\0\0"s},                                // empty texts, NUL against the end
        {"/home/u/.cursor/chats/ab/chat-10", "/home/u/.cursor/chats/ab/chat-9", "/home/u/.cursor/chats/ab/chat-1"},
        {"same-prefix-and-then-32-bytes-equal-xxxxxxxxB", "same-prefix-and-then-32-bytes-equal-xxxxxxxxA"},
        {"\xff\x01", "\x01\xff", "\x80", "\x7f"},                    // bytes compare unsigned
        {"abc", "ab", "abcd", "abc"},                                 // a text that is another's prefix
    };
    for (const auto& texts : cases) EXPECT_EQ(fastOrder(texts), stableOrder(texts)) << texts.size() << " texts";
}

TEST(SortedOrder, OrdersRandomKeysThatShareLongPrefixes) {
    std::mt19937 random(7);
    // The length is given because the literal holds a NUL, which would otherwise end it after
    // "ab".
    const std::string alphabet = std::string("ab\0\xff-/", 6);
    for (int round = 0; round < 300; ++round) {
        const std::string prefix(random() % 70, 'p');
        std::vector<std::string> texts(random() % 60);
        for (std::string& t : texts) {
            // About one key in eight is the shared prefix cut short; the + 1 lets it keep its full
            // length and avoids a remainder by zero when the prefix is empty.
            t = random() % 8 == 0 ? prefix.substr(0, random() % (prefix.size() + 1)) : prefix;
            for (size_t k = random() % 48; k > 0; --k) t += alphabet[random() % alphabet.size()];
        }
        if (texts.size() > 2) texts[1] = texts[0];  // a duplicate
        ASSERT_EQ(fastOrder(texts), stableOrder(texts)) << "round " << round;
    }
}

}  // namespace
}  // namespace ludrel

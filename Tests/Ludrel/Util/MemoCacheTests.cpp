/*
 * Checks that a memo runs its maker once per key, empties itself when it has grown past its limit,
 * and gives concurrent callers the right values.
 */
#include "Ludrel/Util/MemoCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace ludrel {
namespace {

TEST(MemoCache, MakesOnceAndEmptiesAboveItsLimit) {
    MemoCache<std::string> memo(3);
    int made = 0;
    // The counter makes each value tell which run of the maker produced it.
    auto make = [&] { return std::to_string(++made); };
    EXPECT_EQ(memo.get(MemoKey::of("a"), make), "1");
    EXPECT_EQ(memo.get(MemoKey::of("a"), make), "1");
    // Equal hashes of texts of another length are other entries.
    EXPECT_EQ(memo.get({7, 1}, make), "2");
    EXPECT_EQ(memo.get({7, 2}, make), "3");
    EXPECT_EQ(memo.get(MemoKey::of("ab").with("c"), make), "4");
    EXPECT_NE(MemoKey::of("ab").with("c"), MemoKey::of("ab").with("d"));
    EXPECT_EQ(memo.size(), 4u);  // limit + 1
    // Four entries are already above the limit of 3, so this insertion clears them first and only
    // "e" remains.
    memo.get(MemoKey::of("e"), make);
    EXPECT_EQ(memo.size(), 1u);
    EXPECT_FALSE(memo.find(MemoKey::of("a")));
}

// Eight threads asking for many keys across several emptyings: every caller gets its own value.
TEST(MemoCache, ConcurrentCallersGetTheirOwnValues) {
    MemoCache<std::string> memo(100);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // Yields 700 different keys against a limit of 100. As 13 shares no factor with
                // 700, each thread passes through all of them within its 2000 steps.
                std::string input = std::to_string((i * 13 + t * 7) % 700);
                std::string value = memo.get(MemoKey::of(input), [&] { return "v" + input; });
                if (value != "v" + input) ++wrong;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_LE(memo.size(), 101u);
}

}  // namespace
}  // namespace ludrel

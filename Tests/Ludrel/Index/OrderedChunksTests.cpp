#include "Ludrel/Index/OrderedChunks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace ludrel;

namespace {

// Chunks made on a pool of its own, some slowly (as a worker at a lowered priority on a busy
// machine), each into its slot: every chunk is used once, in order, from the slot it was made in,
// never overwritten before it was used, and never more than `ahead` made and not yet used.
TEST(OrderedChunks, UsesEveryChunkInOrderFromItsSlotWithABoundedNumberAhead) {
    WorkerPool pool(4);
    struct Case {
        std::size_t count, ahead;
    };
    for (const Case c : {Case{1, 8}, Case{2, 1}, Case{37, 4}, Case{300, 16}, Case{5, 64}}) {
        SCOPED_TRACE(::testing::Message() << c.count << " chunks, " << c.ahead << " ahead");
        std::vector<std::size_t> slots(c.ahead, SIZE_MAX);
        std::atomic<std::size_t> used{0};
        std::atomic<bool> overrun{false};
        std::vector<std::size_t> order;
        const bool finished = OrderedChunks::run(
            c.count, c.ahead,
            [&](std::size_t chunk) {
                if (chunk >= used.load() + c.ahead) overrun = true;
                if (chunk % 7 == 3) std::this_thread::sleep_for(std::chrono::microseconds(300));
                slots[chunk % c.ahead] = chunk;
            },
            [&](std::size_t from, std::size_t to) {
                EXPECT_LE(to - from, c.ahead);
                for (std::size_t chunk = from; chunk < to; ++chunk) {
                    EXPECT_EQ(slots[chunk % c.ahead], chunk);
                    order.push_back(chunk);
                }
                used = to;
                return true;
            },
            pool);
        EXPECT_TRUE(finished);
        EXPECT_FALSE(overrun.load());
        ASSERT_EQ(order.size(), c.count);
        for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);
    }
}

// A stop from `use`, or an exception from `make` or `use`, ends the run once the chunks under way
// have ended: none starts after, and none is still running when the caller goes on.
TEST(OrderedChunks, StopsAndThrowsOnlyOnceNoChunkRuns) {
    WorkerPool pool(4);
    enum class How { stop, makeThrows, useThrows };
    for (const How how : {How::stop, How::makeThrows, How::useThrows}) {
        SCOPED_TRACE(static_cast<int>(how));
        std::atomic<int> running{0};
        std::atomic<std::size_t> made{0};
        std::atomic<bool> stopped{false};
        std::size_t stoppedFrom = 0;
        auto make = [&](std::size_t chunk) {
            ++running;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            ++made;
            --running;
            if (how == How::makeThrows && chunk == 40) throw std::runtime_error("make failed");
        };
        auto use = [&](std::size_t from, std::size_t to) {
            if (to > 20 && how != How::makeThrows) {
                stoppedFrom = from;
                stopped = true;
                if (how == How::useThrows) throw std::runtime_error("use failed");
                return false;
            }
            return true;
        };
        bool finished = true;
        std::string thrown;
        try {
            finished = OrderedChunks::run(1000, 16, make, use, pool);
        } catch (const std::runtime_error& e) {
            thrown = e.what();
        }
        EXPECT_EQ(running.load(), 0);
        EXPECT_LT(made.load(), 1000u);
        switch (how) {
        case How::stop:
            EXPECT_FALSE(finished);
            EXPECT_EQ(thrown, "");
            break;
        case How::makeThrows: EXPECT_EQ(thrown, "make failed"); break;
        case How::useThrows: EXPECT_EQ(thrown, "use failed"); break;
        }
        // No chunk past those the slots allowed ahead of the chunks used when the stop came: the
        // workers may start some of those until the stop closes the chunks (a caller held off its
        // core meanwhile, as on a loaded machine, lets them start several), none after.
        if (how != How::makeThrows) EXPECT_LE(made.load(), stoppedFrom + 16);
        // The pool's workers still hold the run's state: they start no chunk of it when they reach it.
        const std::size_t afterRun = made;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(made.load(), afterRun);
    }
}

}  // namespace

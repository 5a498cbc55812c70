#include "Ludrel/Index/StepsInOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <numeric>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace ludrel;

namespace {

// The steps taken, in the order they ran, and whether two ever ran at once.
struct StepsInOrderLog {
    std::mutex mutex;
    std::vector<std::size_t> steps;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};

    void step(std::size_t part) {
        if (running.fetch_add(1) != 0) overlapped = true;
        std::this_thread::yield();  // room for another thread's step to overlap, were it let in
        {
            std::lock_guard lock(mutex);
            steps.push_back(part);
        }
        running.fetch_sub(1);
    }
};

// Every part's step runs once, in the parts' order, however the parts end: on one thread in order,
// in reverse (no step before the first part ends, then all of them), shuffled, and on several
// threads at once; every step has run once the last ended() returns.
TEST(StepsInOrder, TakesEachStepOnceInThePartsOrderHoweverThePartsEnd) {
    constexpr std::size_t count = 300;
    std::vector<std::size_t> inOrder(count);
    std::iota(inOrder.begin(), inOrder.end(), std::size_t{0});
    std::vector<std::size_t> reversed(inOrder.rbegin(), inOrder.rend());
    std::vector<std::size_t> shuffled = inOrder;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    struct Case {
        const char* name;
        const std::vector<std::size_t>& order;
        int threads;
    };
    for (const Case c : {Case{"in order", inOrder, 1}, Case{"reversed", reversed, 1}, Case{"shuffled", shuffled, 1},
                         Case{"shuffled, 6 threads", shuffled, 6}, Case{"in order, 6 threads", inOrder, 6}}) {
        SCOPED_TRACE(c.name);
        StepsInOrder steps(count);
        StepsInOrderLog log;
        auto stepOf = [&log](std::size_t part) { log.step(part); };
        if (c.threads == 1) {
            for (std::size_t k = 0; k < count; ++k) {
                steps.ended(c.order[k], stepOf);
                // Reversed, nothing is due until part 0 ends, last.
                if (c.order == reversed && k + 1 < count) {
                    EXPECT_TRUE(log.steps.empty());
                }
            }
        } else {
            std::atomic<std::size_t> next{0};
            std::vector<std::thread> threads;
            for (int t = 0; t < c.threads; ++t)
                threads.emplace_back([&] {
                    for (std::size_t k; (k = next.fetch_add(1)) < count;) steps.ended(c.order[k], stepOf);
                });
            for (auto& t : threads) t.join();
        }
        EXPECT_EQ(log.steps, inOrder);
        EXPECT_FALSE(log.overlapped.load());
    }
}

// A step that throws stops the steps: its exception leaves the ended() that ran it, and no later
// part has a step, whatever ends after.
TEST(StepsInOrder, AStepThatThrowsStopsTheSteps) {
    StepsInOrder steps(6);
    std::vector<std::size_t> taken;
    auto step = [&taken](std::size_t part) {
        taken.push_back(part);
        if (part == 2) throw std::runtime_error("planted");
    };
    steps.ended(1, step);
    EXPECT_TRUE(taken.empty());
    steps.ended(0, step);  // steps 0 and 1
    steps.ended(3, step);  // 2 not yet ended
    EXPECT_EQ(taken, (std::vector<std::size_t>{0, 1}));
    EXPECT_THROW(steps.ended(2, step), std::runtime_error);  // 2 throws before 3's step
    for (std::size_t part : {4, 5}) EXPECT_NO_THROW(steps.ended(part, step));
    EXPECT_EQ(taken, (std::vector<std::size_t>{0, 1, 2}));
}

}  // namespace

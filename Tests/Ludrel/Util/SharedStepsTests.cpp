#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Ludrel/Util/SharedSteps.h"

using namespace ludrel;

// Helpers and the finishing thread race for the steps: each runs exactly once, and once `finish`
// returned every step has ended, including those a helper was still on.
TEST(SharedSteps, EachStepRunsOnceAndFinishWaitsForStepsUnderWay) {
    for (int round = 0; round < 20; ++round) {
        SharedSteps steps(200);
        std::vector<std::atomic<int>> runs(200);
        std::atomic<int> ended{0};
        auto run = [&](int64_t i) {
            runs[size_t(i)].fetch_add(1);
            std::this_thread::yield();
            ended.fetch_add(1);
        };
        std::vector<std::jthread> helpers;
        for (int h = 0; h < 3; ++h)
            helpers.emplace_back([&] {
                while (steps.step(run)) {
                }
            });
        steps.finish(run);
        EXPECT_EQ(ended.load(), 200);
        for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
        EXPECT_FALSE(steps.step(run));
    }
}

TEST(SharedSteps, NoStepsAndNegativeCountsRunNothing) {
    for (int64_t count : {int64_t{0}, int64_t{-3}}) {
        SharedSteps steps(count);
        int runs = 0;
        steps.finish([&](int64_t) { ++runs; });
        EXPECT_EQ(runs, 0);
        EXPECT_EQ(steps.count(), 0);
    }
}

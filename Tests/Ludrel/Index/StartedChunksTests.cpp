#include "Ludrel/Index/StartedChunks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace ludrel;

namespace {

// Holds a pool's workers until let go, as parses of another agent would.
struct StartedChunksGate {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;

    void wait() {
        std::unique_lock lock(mutex);
        cv.wait(lock, [this] { return open; });
    }
    void letGo() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        cv.notify_all();
    }
};

// Every chunk runs once, whether a worker took it while the caller was busy, the caller in
// finish(), or both side by side; a single chunk runs on the caller, waking no worker.
TEST(StartedChunks, RunsEveryChunkOnceOnTheWorkersOrTheCaller) {
    WorkerPool pool(3);
    for (const std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{50}}) {
        for (const bool busyCaller : {false, true}) {
            SCOPED_TRACE(::testing::Message() << count << " chunks, caller busy first: " << busyCaller);
            std::vector<std::atomic<int>> runs(count);
            std::atomic<std::size_t> onCaller{0};
            const auto caller = std::this_thread::get_id();
            StartedChunks chunks(count, [&](std::size_t chunk) {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                ++runs[chunk];
                if (std::this_thread::get_id() == caller) ++onCaller;
            });
            chunks.start(pool);
            EXPECT_TRUE(chunks.started());
            // A caller busy elsewhere (the write) until the workers have taken every chunk.
            auto ran = [&] {
                std::size_t n = 0;
                for (const auto& r : runs) n += r.load();
                return n;
            };
            if (busyCaller && count > 1)
                for (int i = 0; i < 5000 && ran() < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            chunks.finish();
            for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << "chunk " << i;
            if (count == 1) {
                EXPECT_EQ(onCaller.load(), 1u);
            }
            // Started, the chunks ran on the workers while the caller was busy.
            if (busyCaller && count > 1) {
                EXPECT_EQ(onCaller.load(), 0u);
            }
        }
    }
}

// A chunk that throws does not stop the others; the first exception reaches finish()'s caller once
// every chunk has ended.
TEST(StartedChunks, FinishThrowsAChunksExceptionOnceAllHaveRun) {
    WorkerPool pool(3);
    std::atomic<int> ran{0};
    StartedChunks chunks(20, [&](std::size_t chunk) {
        ++ran;
        if (chunk == 5) throw std::runtime_error("chunk failed");
    });
    chunks.start(pool);
    EXPECT_THROW(chunks.finish(), std::runtime_error);
    EXPECT_EQ(ran.load(), 20);
}

// Left before finish() (a failed write), it waits for the chunks under way, and none starts after,
// though the tasks queued for the rest run later, when the pool comes to them.
TEST(StartedChunks, LeftUnfinishedStartsNoChunkAfterward) {
    auto pool = std::make_unique<WorkerPool>(2);
    StartedChunksGate first, held;
    std::atomic<int> begun{0}, ended{0};
    auto work = std::make_unique<StartedChunks>(50, [&](std::size_t) {
        ++begun;
        first.letGo();
        held.wait();
        ++ended;
    });
    work->start(*pool);
    first.wait();  // a worker is inside a chunk, held there
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        held.letGo();
    });
    work.reset();
    release.join();
    EXPECT_EQ(ended.load(), begun.load());  // none still running
    const int begunBefore = begun.load();
    EXPECT_GE(begunBefore, 1);
    EXPECT_LE(static_cast<std::size_t>(begunBefore), pool->width());  // one a worker, at most
    pool.reset();  // runs every queued task, then joins
    EXPECT_EQ(begun.load(), begunBefore);
}

}  // namespace

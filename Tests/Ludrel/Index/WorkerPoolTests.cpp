#include "Ludrel/Index/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>

using namespace ludrel;

// No exception leaves a worker thread: a task's is caught and counted, and the worker runs on.
TEST(WorkerPool, ExceptionsNeverLeaveAWorker) {
    WorkerPool pool(1);
    std::mutex mutex;
    std::condition_variable cv;
    bool ran = false;
    pool.submit([] { throw std::bad_alloc(); });
    pool.submit([] { throw 42; });
    pool.submit([&] {
        std::lock_guard lock(mutex);
        ran = true;
        cv.notify_all();
    });
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return ran; });
    EXPECT_EQ(pool.failures(), 2u);

    // Chunks run on the caller and the shared pool: every chunk still runs, and the first
    // exception reaches the caller once all have.
    std::atomic<int> done{0};
    EXPECT_THROW(WorkerPool::forEachChunk(64, [&](std::size_t chunk) {
                     ++done;
                     if (chunk % 16 == 3) throw std::runtime_error("chunk failed");
                 }),
                 std::runtime_error);
    EXPECT_EQ(done.load(), 64);
}

#include "Ludrel/Index/StartedChunks.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>

namespace ludrel {

// Shared with the queued tasks, which may run after the caller is gone (the pool busy meanwhile):
// they then find no chunk to take and leave without touching `work`.
struct StartedChunks::State {
    std::size_t count = 0;
    std::function<void(std::size_t)> work;  // called only by a thread that took a chunk
    std::atomic<std::size_t> next{0};       // the next chunk to take; count or more once none is left
    std::atomic<std::size_t> ended{0};
    std::mutex mutex;
    std::condition_variable cv;
    std::exception_ptr failure;  // the first chunk's exception, under `mutex`

    // Runs the next chunk, when one is left.
    bool runOne() {
        const std::size_t chunk = next.fetch_add(1);
        if (chunk >= count) return false;
        try {
            work(chunk);
        } catch (...) {
            std::lock_guard lock(mutex);
            if (!failure) failure = std::current_exception();
        }
        // Under the lock, so that a waiter that read the count before it went up is waiting by now.
        std::lock_guard lock(mutex);
        ended.fetch_add(1);
        cv.notify_all();
        return true;
    }

    // Waits for the chunks begun, once none can begin any more.
    void waitForTaken() {
        const std::size_t taken = std::min(next.exchange(count), count);
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return ended.load() == taken; });
    }
};

StartedChunks::StartedChunks(std::size_t count, std::function<void(std::size_t)> work) : state_(std::make_shared<State>()) {
    state_->count = count;
    state_->work = std::move(work);
}

StartedChunks::~StartedChunks() { state_->waitForTaken(); }

void StartedChunks::start(WorkerPool& pool) {
    if (started_) return;
    started_ = true;
    if (state_->count < 2) return;
    pool.ensureWidth(std::max<std::size_t>(2, WorkerPool::activeProcessorCount()));
    pool.submit([state = state_] { state->runOne(); }, state_->count);
}

void StartedChunks::finish() {
    while (state_->runOne()) {
    }
    state_->waitForTaken();
    std::exception_ptr failure;
    {
        std::lock_guard lock(state_->mutex);
        failure = state_->failure;
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace ludrel

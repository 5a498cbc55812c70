#include "Ludrel/Index/WorkerPool.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>

#include "Ludrel/Index/HugeHeap.h"

namespace ludrel {

WorkerPool::WorkerPool(std::size_t width, int niceness) : niceness_(niceness) { ensureWidth(width); }

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    for (auto& t : threads_) t.join();
}

WorkerPool& WorkerPool::shared() {
    // Leaked on purpose: worker threads must not be joined during static destruction, when a late
    // scan could still be running on another thread.
    static WorkerPool* pool = new WorkerPool(0);
    return *pool;
}

WorkerPool& WorkerPool::foreground() {
    // Leaked, as the shared pool.
    static WorkerPool* pool = new WorkerPool(0, 0);
    return *pool;
}

std::size_t WorkerPool::activeProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<std::size_t>(n);
    }
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<std::size_t>(n) : 1;
}

void WorkerPool::ensureWidth(std::size_t width) {
    width = std::min(width, maxWidth);
    std::lock_guard lock(mutex_);
    while (threads_.size() < width) threads_.emplace_back([this] { run(); });
}

std::size_t WorkerPool::width() const {
    std::lock_guard lock(mutex_);
    return threads_.size();
}

void WorkerPool::forEachIndex(std::size_t count, std::size_t chunkSize, const std::function<void(std::size_t)>& one,
                              WorkerPool& helpers) {
    chunkSize = std::max<std::size_t>(chunkSize, 1);
    forEachChunk((count + chunkSize - 1) / chunkSize, [&](std::size_t chunk) {
        for (std::size_t i = chunk * chunkSize; i < std::min(count, (chunk + 1) * chunkSize); ++i) one(i);
    }, helpers);
}

void WorkerPool::forEachChunk(std::size_t chunks, const std::function<void(std::size_t)>& work, WorkerPool& pool) {
    if (chunks == 0) return;
    struct Shared {
        const std::function<void(std::size_t)>* work = nullptr;  // touched only while chunks remain
        std::size_t chunks = 0;
        std::atomic<std::size_t> next{0};
        // Counted without a lock, so that helpers finishing chunks at once do not queue on one: the
        // last to finish takes the lock to wake the caller.
        std::atomic<std::size_t> done{0};
        std::mutex mutex;
        std::condition_variable cv;
        std::exception_ptr failure;  // the first chunk's exception, passed on to the caller

        void run() {
            for (;;) {
                const std::size_t chunk = next.fetch_add(1);
                if (chunk >= chunks) return;
                try {
                    (*work)(chunk);
                } catch (...) {
                    std::lock_guard lock(mutex);
                    if (!failure) failure = std::current_exception();
                }
                if (done.fetch_add(1, std::memory_order_acq_rel) + 1 == chunks) {
                    std::lock_guard lock(mutex);
                    cv.notify_all();
                }
            }
        }
    };
    auto shared = std::make_shared<Shared>();
    shared->work = &work;
    shared->chunks = chunks;
    const std::size_t helpers = std::min(chunks, activeProcessorCount()) - 1;
    if (helpers > 0) {
        pool.ensureWidth(std::max<std::size_t>(2, activeProcessorCount()));
        pool.submit([shared] { shared->run(); }, helpers);
    }
    shared->run();
    std::unique_lock lock(shared->mutex);
    shared->cv.wait(lock, [&] { return shared->done.load(std::memory_order_acquire) == shared->chunks; });
    if (shared->failure) std::rethrow_exception(shared->failure);
}

void WorkerPool::submit(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
    }
    ready_.notify_one();
}

void WorkerPool::submit(const std::function<void()>& task, std::size_t copies) {
    if (copies == 0) return;
    {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < copies; ++i) queue_.push_back(task);
    }
    if (copies == 1) ready_.notify_one();
    else ready_.notify_all();
}

void WorkerPool::run() {
    pthread_setname_np(pthread_self(), niceness_ > 0 ? "ludrel.scan" : "ludrel.load");
    // Lowers this thread only (Linux applies the nice value per thread); a failure leaves it as is.
    if (niceness_ > 0) setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), niceness_);
    HugeHeap::adviseThisThread();
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping, and nothing left to run
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        // An escaping exception (std::bad_alloc included) would end the process: it is reported
        // and the worker goes on with the next task.
        try {
            task();
        } catch (const std::exception& e) {
            reportFailure(e.what());
        } catch (...) {
            reportFailure("an unknown exception");
        }
    }
}

void WorkerPool::reportFailure(const char* what) {
    std::fprintf(stderr, "ludrel: a background task failed: %s\n", what);
    std::lock_guard lock(mutex_);
    ++failures_;
}

std::size_t WorkerPool::failures() const {
    std::lock_guard lock(mutex_);
    return failures_;
}

}  // namespace ludrel

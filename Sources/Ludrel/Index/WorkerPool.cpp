#include "Index/WorkerPool.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace ludrel {

WorkerPool::WorkerPool(std::size_t width) { ensureWidth(width); }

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

void WorkerPool::submit(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
    }
    ready_.notify_one();
}

void WorkerPool::run() {
    pthread_setname_np(pthread_self(), "ludrel.scan");
    // Lowers this thread only (Linux applies the nice value per thread); a failure leaves it as is.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping, and nothing left to run
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        task();
    }
}

}  // namespace ludrel

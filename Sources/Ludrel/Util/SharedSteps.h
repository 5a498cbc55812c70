#pragma once
// A fixed number of steps of work that a helper thread begins and the thread that needs the result
// finishes: each step is run by whoever claims it first, so the one who needs the work never waits
// for a helper that a busy machine keeps from a processor, only for the steps already under way.
//
// Thread-safe: `step` and `finish` may be called from any number of threads, `finish` again too;
// after `finish` returned every step has run and none runs any more. The caller keeps whatever the
// steps touch alive until then.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace ludrel {

class SharedSteps {
public:
    explicit SharedSteps(int64_t count) : count_(count > 0 ? count : 0) {}
    SharedSteps(const SharedSteps&) = delete;
    SharedSteps& operator=(const SharedSteps&) = delete;

    int64_t count() const { return count_; }

    // Claims the next step and runs `run(index)`; false once none is left.
    template <class Run>
    bool step(Run&& run) {
        if (next_.load() >= count_) return false;
        // Counted before the claim, so `finish` never misses a step under way.
        busy_.fetch_add(1);
        const int64_t at = next_.fetch_add(1);
        const bool left = at < count_;
        if (left) run(at);
        if (busy_.fetch_sub(1) == 1) {
            std::lock_guard lock(mutex_);
            idle_.notify_all();
        }
        return left;
    }

    // Runs every step left on this thread, then waits for those other threads are on.
    template <class Run>
    void finish(Run&& run) {
        while (step(run)) {
        }
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return busy_.load() == 0; });
    }

private:
    const int64_t count_;
    std::atomic<int64_t> next_{0};
    std::atomic<int> busy_{0};
    std::mutex mutex_;
    std::condition_variable idle_;
};

}  // namespace ludrel

/*
 * Runs a scan job at most once, on a foreground worker or on the thread that asks for its result.
 * Whoever first swaps `claimed` from false owns the job; a late worker returns, while a late
 * caller or destructor waits for `done`. The state is shared with the queued task, which may start
 * after the object is gone and must still find the flag.
 */
#include "Ludrel/Index/BesideScan.h"

#include <atomic>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Index/ScanProgress.h"
#include "Ludrel/Index/WorkerPool.h"

namespace ludrel {

struct BesideScan::State {
    std::function<ScanOutput()> job;
    // Taken by whichever thread runs the job, the worker or the caller, or by the destructor.
    std::atomic<bool> claimed{false};
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::optional<ScanOutput> output;
    std::exception_ptr failure;

    void run() {
        std::optional<ScanOutput> out;
        std::exception_ptr why;
        try {
            out = job();
        } catch (...) {
            why = std::current_exception();
        }
        std::lock_guard lock(mutex);
        output = std::move(out);
        failure = why;
        done = true;
        finished.notify_all();
    }

    void wait() {
        std::unique_lock lock(mutex);
        finished.wait(lock, [this] { return done; });
    }
};

BesideScan::BesideScan(std::function<ScanOutput()> job, bool beside) : state_(std::make_shared<State>()) {
    state_->job = std::move(job);
    if (!beside || WorkerPool::activeProcessorCount() < 2) return;
    WorkerPool& pool = WorkerPool::foreground();
    pool.ensureWidth(2);
    // The captures are evaluated here, on the calling thread, because the stop flag and cutoff are
    // thread-local and the worker would see its own.
    pool.submit([state = state_, stop = FileScanner::StopScope::current(), cutoff = FileScanner::ResumeCutoffScope::current(),
                 tally = ScanProgress::Tally::current()] {
        if (state->claimed.exchange(true)) return;
        const FileScanner::StopScope stopping(stop);
        const FileScanner::ResumeCutoffScope recent(cutoff);
        const ScanProgress::Lent counting(tally);
        state->run();
    });
}

BesideScan::~BesideScan() {
    // After `result()` the flag is set and `done` is true, so this wait returns at once.
    if (state_->claimed.exchange(true)) state_->wait();
}

ScanOutput BesideScan::result() {
    if (!state_->claimed.exchange(true)) state_->run();
    else state_->wait();
    if (state_->failure) std::rethrow_exception(state_->failure);
    ScanOutput out = std::move(*state_->output);
    state_->output.reset();
    return out;
}

}  // namespace ludrel

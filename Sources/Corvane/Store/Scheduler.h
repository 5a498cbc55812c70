#pragma once
// Time and threads for the application state, behind one small interface so that tests can drive
// every delay, tick and background step by hand.
//
// The state objects live on the main thread. They ask the scheduler for the time, for work to run
// after a delay on the main thread, and for work to run on a worker thread; a worker hands its
// result back with `post`, which may be called from any thread.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class QObject;

namespace corvane {

// A scheduled piece of main-thread work that has not run yet can be cancelled through its token.
class TimerToken {
public:
    void cancel() { cancelled_.store(true); }
    bool cancelled() const { return cancelled_.load(); }

private:
    std::atomic<bool> cancelled_{false};
};
using TimerHandle = std::shared_ptr<TimerToken>;

class Scheduler {
public:
    virtual ~Scheduler() = default;

    // Wall-clock time, seconds since 1970.
    virtual double now() const = 0;
    // A monotonic clock in seconds (for scroll settling and durations).
    virtual double uptime() const = 0;
    // Runs `fn` on the main thread after `seconds` (negative counts as 0), unless cancelled first.
    virtual TimerHandle after(double seconds, std::function<void()> fn) = 0;
    // Runs `fn` on the main thread soon, in the order posted. Callable from any thread.
    virtual void post(std::function<void()> fn) = 0;
    // Runs `work` on a worker thread.
    virtual void background(std::function<void()> work) = 0;
    // Runs `work` on a worker thread once no work handed to `background` is waiting for one: work
    // nobody waits for on screen (artifact reports, digests) lets reads go first.
    virtual void backgroundLow(std::function<void()> work) { background(std::move(work)); }
    // Whether the application is the active (focused) one.
    virtual bool appActive() const = 0;
};

// The scheduler of the running application: Qt timers on the main thread, the application's worker
// pool (never Qt's global pool, which the painter waits on: see WorkerPool.h).
//
// Workers outlive the event loop: a scan or a live pass may still be running when the application
// quits. `close` (main thread, before the context and the state go) makes every later `post` and
// `after` a no-op and waits for the workers this scheduler started, so none of them reaches into an
// object that is being destroyed. A close bounded in time that returns false leaves workers running
// that still reach into the state: the state must then outlive the process (which ends at once).
class QtScheduler final : public Scheduler {
public:
    // `context` must live on the main thread and outlive the scheduler, or `close` must come first.
    explicit QtScheduler(QObject* context);
    ~QtScheduler() override;

    double now() const override;
    double uptime() const override;
    TimerHandle after(double seconds, std::function<void()> fn) override;
    void post(std::function<void()> fn) override;
    void background(std::function<void()> work) override;
    void backgroundLow(std::function<void()> work) override;
    bool appActive() const override;

    // Waits until `until` at most; true when every worker ended. Only the first call waits.
    bool close(std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max());

private:
    std::mutex mutex_;
    QObject* context_;  // null once closed
};

}  // namespace corvane

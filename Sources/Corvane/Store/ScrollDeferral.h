#pragma once
// Holds the state's work back while the user scrolls, so that lists do not change under the pointer.
//
// `afterScroll` runs work at once unless the user is scrolling (the test it is given: the application's
// scroll monitor, or a test's own). Held work waits under its key: a newer item of the same key replaces the held one and keeps
// its first time; everything held runs once scrolling has settled, or at once when the first item of a
// key has waited more than 4 s.

#include <QString>
#include <functional>
#include <vector>

#include "Corvane/Store/Scheduler.h"

namespace corvane {

class ScrollDeferral final {
public:
    // A waiting flush looks again after the quiet window of the scroll monitor, so held work runs
    // within one more.
    static constexpr double settle = 0.18;
    static constexpr double maxWait = 4.0;

    // `scrolling` tells whether the user is scrolling now (tests give their own); the scheduler gives
    // the time and timers.
    ScrollDeferral(Scheduler& scheduler, std::function<bool()> scrolling);

    void afterScroll(const QString& key, std::function<void()> work);

    // Keys waiting now, in the order queued (tests and diagnostics).
    std::vector<QString> queuedKeys() const;

private:
    struct Entry {
        QString key;
        std::function<void()> work;
        double firstQueued;
    };
    void scheduleFlush();
    void flush();

    Scheduler& scheduler_;
    std::function<bool()> scrolling_;
    std::vector<Entry> queue_;
    bool flushScheduled_ = false;
};

}  // namespace corvane

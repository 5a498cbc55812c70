#include "Corvane/Store/ScrollDeferral.h"

namespace corvane {

ScrollDeferral::ScrollDeferral(Scheduler& scheduler, std::function<bool()> scrolling)
    : scheduler_(scheduler), scrolling_(std::move(scrolling)) {}

void ScrollDeferral::afterScroll(const QString& key, std::function<void()> work) {
    if (!scrolling_ || !scrolling_()) {
        work();
        return;
    }
    const double t = scheduler_.uptime();
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if (it->key != key) continue;
        if (t - it->firstQueued > maxWait) {
            queue_.erase(it);
            work();
            return;
        }
        it->work = std::move(work);
        scheduleFlush();
        return;
    }
    queue_.push_back({key, std::move(work), t});
    scheduleFlush();
}

void ScrollDeferral::scheduleFlush() {
    if (flushScheduled_) return;
    flushScheduled_ = true;
    scheduler_.after(settle, [this] {
        flushScheduled_ = false;
        flush();
    });
}

void ScrollDeferral::flush() {
    if (queue_.empty()) return;
    const double t = scheduler_.uptime();
    bool overdue = false;
    for (const auto& e : queue_) overdue = overdue || t - e.firstQueued > maxWait;
    if (scrolling_() && !overdue) {
        scheduleFlush();
        return;
    }
    auto items = std::move(queue_);
    queue_.clear();
    for (auto& e : items) e.work();
}

std::vector<QString> ScrollDeferral::queuedKeys() const {
    std::vector<QString> keys;
    for (const auto& e : queue_) keys.push_back(e.key);
    return keys;
}

}  // namespace corvane

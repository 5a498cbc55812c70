#include "Ludrel/Index/StepsInOrder.h"

namespace ludrel {

StepsInOrder::StepsInOrder(std::size_t count) : ended_(count, false) {}

void StepsInOrder::ended(std::size_t part, const std::function<void(std::size_t)>& step) {
    {
        std::lock_guard lock(mutex_);
        ended_[part] = true;
        if (running_) return;  // the thread running the steps sees this part before it stops
        running_ = true;
    }
    for (;;) {
        std::size_t q;
        {
            std::lock_guard lock(mutex_);
            if (next_ == ended_.size() || !ended_[next_]) {
                running_ = false;
                return;
            }
            q = next_++;
        }
        // Outside the lock, so that the threads ending parts meanwhile are not held.
        step(q);
    }
}

}  // namespace ludrel

#pragma once
// A step to take for each of a run of parts made side by side, taken in the parts' order as they end,
// on whichever thread ended the part the next step waited for. The index's whole write copies its
// sources in parts on the workers, and moves each part into the saved table (whose entries must
// come in order) as soon as it and those before it are copied, on those workers, rather than after
// the file is written on the thread that waits for the save.
//
// A thread that ends a part while another takes the steps leaves at once, its part left to that
// thread: no thread waits for another's step.

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace ludrel {

class StepsInOrder {
public:
    explicit StepsInOrder(std::size_t count);

    // Part `part` ended (once each): runs `step(q)` here for each part q from the next one due, as
    // long as those have ended, unless another thread runs them already. Steps never run two at
    // once, and each runs once. A step that throws stops the steps: its exception leaves this call,
    // and no later part has its step.
    void ended(std::size_t part, const std::function<void(std::size_t part)>& step);

private:
    std::mutex mutex_;
    std::vector<bool> ended_;
    std::size_t next_ = 0;  // the next part whose step is due
    bool running_ = false;  // a thread runs the steps due, or one threw
};

}  // namespace ludrel

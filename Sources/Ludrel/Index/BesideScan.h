#pragma once
// One part of a reader's scan run beside the rest of it: started on a foreground worker (the
// process's priority, as the scan's caller waits for it) under the scopes the calling thread has
// open (the stop flag, the resume cutoff, the progress tally), so that it stops, keeps resume
// records and counts as it would on the caller. `result()` hands back what it gave; when no worker
// has started it by then, the caller runs it itself rather than wait for one to be free. On a
// machine of one processor, or when the caller says it is not worth it, it is run by `result()` alone.
//
// The job may wait for the caller (a value the rest of the scan finds), but the caller must give it
// before it asks for the result, and before the object goes, on every path (an exception included):
// the destructor waits for a job under way, and takes one that has not started back unrun.

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "Ludrel/Model/ScanOutput.h"

namespace ludrel {

class BesideScan {
public:
    // `beside` false: the job waits for result(), as when there is no second processor.
    explicit BesideScan(std::function<ScanOutput()> job, bool beside = true);
    ~BesideScan();
    BesideScan(const BesideScan&) = delete;
    BesideScan& operator=(const BesideScan&) = delete;

    // What the job gave, or its exception; once.
    ScanOutput result();

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace ludrel

#pragma once
// Turns the hang detector's hook on for one test and back off after it, with the step name it found
// restored and the counts emptied on both sides.
#include "Corvane/Theme/DevProbe.h"

namespace corvane::testing {

class HangDetectorOn final {
public:
    // The counts start empty: an earlier test (an in-process scripted run leaves the detector on for
    // the rest of the process) may have counted under its own steps.
    HangDetectorOn() : step_(DebugSnapshots::stepName()) {
        HangDetector::clearCounts();
        HangDetector::setEnabled(true);
    }
    ~HangDetectorOn() {
        HangDetector::setEnabled(false);
        HangDetector::clearCounts();
        DebugSnapshots::setStepName(step_);
    }
    HangDetectorOn(const HangDetectorOn&) = delete;
    HangDetectorOn& operator=(const HangDetectorOn&) = delete;

private:
    std::string step_;
};

}  // namespace corvane::testing

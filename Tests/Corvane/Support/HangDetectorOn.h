#pragma once
// Turns the hang detector's hook on for one test and back off after it, with the step name and the
// pass it found restored.
#include "Corvane/Theme/DevProbe.h"

namespace corvane::testing {

class HangDetectorOn final {
public:
    HangDetectorOn() : step_(DebugSnapshots::stepName()) { HangDetector::setEnabled(true); }
    ~HangDetectorOn() {
        HangDetector::setEnabled(false);
        HangDetector::beginPass();
        DebugSnapshots::setStepName(step_);
    }
    HangDetectorOn(const HangDetectorOn&) = delete;
    HangDetectorOn& operator=(const HangDetectorOn&) = delete;

private:
    std::string step_;
};

}  // namespace corvane::testing

#pragma once
// Turns the hang detector's hook on for one test and back off after it. The listener that puts the
// application back after each test (TestIsolation) empties its counts and restores the step name, so
// every test starts with the detector quiet.
#include "Corvane/Probe/DevProbe.h"

namespace corvane::testing {

class HangDetectorOn final {
public:
    HangDetectorOn() { HangDetector::setEnabled(true); }
    ~HangDetectorOn() { HangDetector::setEnabled(false); }
    HangDetectorOn(const HangDetectorOn&) = delete;
    HangDetectorOn& operator=(const HangDetectorOn&) = delete;
};

}  // namespace corvane::testing

#pragma once
// Gives the process other switches for one test and puts the ones it found back after it.
#include "CorvaneTheme/Switches.h"

namespace corvane::testing {

class ScopedSwitches final {
public:
    explicit ScopedSwitches(const Switches& switches) : before_(Switches::current()) { Switches::setCurrent(switches); }
    ~ScopedSwitches() { Switches::setCurrent(before_); }
    ScopedSwitches(const ScopedSwitches&) = delete;
    ScopedSwitches& operator=(const ScopedSwitches&) = delete;

private:
    Switches before_;
};

}  // namespace corvane::testing

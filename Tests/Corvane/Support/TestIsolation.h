#pragma once
// What one application test leaves in the process must not reach the next: every test shares the one
// QApplication, so a window left open, a widget left under the pointer or holding the focus, or a
// look, setting or time zone left changed would decide what a later test sees (a shot drawn dark, a
// row drawn hovered). The listener takes the application's state when the run starts and puts it back after
// every test, so the program passes whole, in any order, as it does one test a process.

#include <gtest/gtest.h>

namespace corvane::testing {

// Registers the listener with GoogleTest; call once, after QApplication exists and is set up.
void isolateEveryTest();

}  // namespace corvane::testing

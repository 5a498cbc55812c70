#pragma once
// Whether the interface moves less: CORVANE_REDUCE_MOTION in the environment or set by the application
// (`setEnabled`), or the desktop's animations turned off (`setDesktopAnimations`, from DesktopMotion).
// Motion under it goes at once. Those that follow the answer (the animation gates) are told when it
// changes. Main thread only.

#include <functional>

namespace corvane::ReduceMotion {
bool enabled();
void setEnabled(bool on);
void setDesktopAnimations(bool on);
// Runs `listener` after every change of `enabled()`, for the rest of the process.
void onChange(std::function<void()> listener);
}  // namespace corvane::ReduceMotion

#pragma once
// The desktop's light or dark preference, read from the freedesktop settings portal; the app's
// "System" appearance and the widget host follow it.

namespace corvane {

// True for dark; false for light, no preference or no answer (no session bus, no portal within 0.8 s).
bool systemPrefersDark();

}  // namespace corvane

#pragma once
// Keys typed into another process's window on this test's X server, as the user types them: the window
// is given the input focus, then a press and a release go to it. An event sent so is delivered by the
// server like a typed one (Qt takes its modifiers from the event itself), so the application under
// test goes through its own shortcut handling.
//
// Main thread only; needs the xcb platform (false, or no window, elsewhere).

#include <QtGlobal>
#include <cstdint>
#include <vector>

namespace corvane::testing {

// The largest mapped top-level window of process `pid`, 0 when it has none (yet).
uint32_t mappedWindowOf(qint64 pid);
// Every mapped top-level window of process `pid`, in the server's stacking order (bottom first).
std::vector<uint32_t> mappedWindowsOf(qint64 pid);
// Gives `window` the input focus; false when the server did not take it.
bool focusWindow(uint32_t window);
// Presses and releases the key of the Latin-1 character `key` (lower case) with Control held.
bool sendControlKey(uint32_t window, char key);

}  // namespace corvane::testing

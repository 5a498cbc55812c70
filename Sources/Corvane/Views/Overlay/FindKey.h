#pragma once
// Who answers a window's find key before the window's own search: a screen on view with a find bar
// of its own (a transcript) claims the key when it comes on view, and the window asks the claimant
// first. The claim lives on the window, so screens never reach the window's classes. Main thread only.

#include <functional>

class QWidget;

namespace corvane::FindKey {

// The handler answers true when it took the key; a later claim replaces an earlier one.
void claim(QWidget* window, std::function<bool()> handler);
// Asks the window's claimant; false when there is none or it declined.
bool route(QWidget* window);

}  // namespace corvane::FindKey

#pragma once
// The quiet test of scrolling, and the hover highlight that respects it.
//
// The wheel monitor itself (install, last wheel time) lives with the tooltips of the UI foundation;
// the state's deferral of model updates (ScrollDeferral) asks `isScrolling` through its callback.

#include <functional>

#include "Views/Components/Tooltips.h"

class QWidget;

namespace corvane::ScrollActivity {

inline constexpr double quietAfter = 0.18;

// True when a wheel event came less than 0.18 s ago (never before the first one).
bool isScrolling();
// The same rule for explicit times (seconds of one monotonic clock; `last` 0: no wheel event yet).
bool isScrollingAt(double now, double last);

// Lights `set(true)` on the first pointer move inside `widget` once scrolling has been quiet, and
// `set(false)` when the pointer leaves: a row sliding under a resting pointer during a scroll stays
// dark. The handler lives as long as the widget.
void hoverHighlight(QWidget* widget, std::function<void(bool)> set);

}  // namespace corvane::ScrollActivity

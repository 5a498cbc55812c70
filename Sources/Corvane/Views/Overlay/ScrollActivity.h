#pragma once
// Whether the user is scrolling: the application's one scroll-wheel monitor and its quiet test.
//
// Every wheel event of the application (any phase, momentum included) is noted; the user counts as
// scrolling until the last one is 0.18 s old. Tooltips, chart read-outs and hover highlights stay dark
// while it holds, so that rows sliding under a resting pointer do not light up, and the state's
// deferral of model updates (ScrollDeferral) holds its work back. Main thread only.

#include <functional>

class QWidget;

namespace corvane::ScrollActivity {

inline constexpr double quietAfter = 0.18;

// Registers the wheel monitor once; later calls do nothing. Events pass on unchanged.
void install();
// Records a wheel event now (the monitor calls it; so may code that drives synthetic scrolling).
void noteScroll();
// Seconds of the monotonic clock at the last wheel event, 0 before any.
double lastScroll();
// Seconds of the monotonic clock.
double uptime();
// The clock behind `uptime` (tests may replace it).
std::function<double()>& clock();

// True when a wheel event came less than 0.18 s ago (never before the first one).
bool isScrolling();
// The same rule for explicit times (seconds of one monotonic clock; `last` 0: no wheel event yet).
bool isScrollingAt(double now, double last);

// Lights `set(true)` on the first pointer move inside `widget` once scrolling has been quiet, and
// `set(false)` when the pointer leaves: a row sliding under a resting pointer during a scroll stays
// dark. The handler lives as long as the widget.
void hoverHighlight(QWidget* widget, std::function<void(bool)> set);

}  // namespace corvane::ScrollActivity

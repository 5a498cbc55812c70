#pragma once
// The application's hover tips, and the scroll activity that keeps them (and chart read-outs) quiet
// while the user scrolls.

#include <QString>

class QWidget;

namespace corvane {

namespace Tooltips {
// True when CORVANE_BENCH_NOTIPS is in the environment (any value), read once; rendering benchmarks
// switch every tip off with it.
bool benchOff();
}  // namespace Tooltips

namespace ScrollActivity {
// Records every wheel event of the application; idempotent.
void install();
// Monotonic seconds of the last wheel event, 0 before any.
double lastScroll();
// Monotonic seconds now (the same clock).
double uptime();
// Whether a wheel event came less than 0.18 s ago.
bool quiet();
}  // namespace ScrollActivity

// Gives a widget the application's hover tip (an empty text shows none) and sets its accessibility
// description to the text, through the overlay layer's tooltips. With Tooltips::benchOff() the widget is
// left untouched. Calling it again while the pointer is inside replaces the shown tip, which is how the
// strips give each of their items a tip of its own.
void tip(QWidget* widget, const QString& text);

}  // namespace corvane

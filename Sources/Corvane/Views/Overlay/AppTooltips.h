#pragma once
// The application's own tooltips: one small pill in a window of its own, placed under the pointer after
// a hover delay (0.6 s, or 0.03 s while a tip is up or was hidden less than 0.5 s ago). At most one
// tip exists. Any click, key press or wheel event hides it at once, and so does the application losing
// focus; a view never hides another view's tip. Hovers within 0.18 s of a wheel event are ignored, so
// rows sliding under a resting pointer show no tips.

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace corvane::Tooltips {

// Delay before a tip shows, given whether one is visible and how long ago one was hidden.
double delay(bool visible, std::optional<double> secondsSinceHidden);
// The pill's top-left in global coordinates (y down) for pointer `p`, size `s`, visible frame `v`:
// 22 below the pointer, 8 left of it; above (14 over the pointer) when it would leave the bottom; kept
// 4 inside horizontally, the right margin winning.
QPointF placement(const QPointF& p, const QSizeF& s, const QRectF& v);
// The pill's size for a text: one line up to 340 points wide, else wrapped at 340.
QSizeF pillSize(const QString& text);

void show(const std::optional<QString>& text);
void hide(const std::optional<QString>& text);
void dismiss();
// Shows `text` at once at a global point, if it is still the current text.
void present(const QString& text, const QPointF& at);

std::optional<QString> current();
bool visible();
bool pending();
// The tip window (created by the first presentation), for tests and screenshots.
QWidget* panel();
// Seconds of the monotonic clock (tests may replace it).
std::function<double()>& clock();

// True when CORVANE_BENCH_NOTIPS is in the environment (any value), read once: rendering benchmarks
// switch every tip off with it.
bool benchOff();
// Gives a widget a tip (none or empty: no tip). Hover shows it after the delay, leaving hides it, a
// change of text while hovered replaces it. With CORVANE_BENCH_NOTIPS set, nothing is attached.
void attach(QWidget* widget, const std::optional<QString>& text);
// A one-line label's tip that shows only when its text is cut: the full text needs more than 0.5
// points more height at the label's width than the label has.
bool isCut(double shownHeight, double neededHeight);

}  // namespace corvane::Tooltips

#pragma once
// The application's own tooltips: one small pill in a window of its own, placed under the pointer after
// a hover delay (0.6 s, or 0.03 s while a tip is up or was hidden less than 0.5 s ago). At most one
// tip exists. Any click, key press or wheel event hides it at once, and so does the application losing
// focus; a view never hides another view's tip. Hovers within 0.18 s of a wheel event are ignored, so
// rows sliding under a resting pointer show no tips.

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>

#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"

class QWidget;

namespace corvane::Tooltips {

// The pill's face, corner, padding and wrap width, and where it sits from the pointer; its colours are
// its own.
struct TooltipStyle {
    QFont font = Fonts::font(Metrics::Type::subheadline, Weight::medium);
    double radius = Metrics::Radius::tooltip;
    double padX = 7;
    double padY = 3;
    double wrap = 340;         // the widest a line runs before the text wraps
    double wrapHeight = 1000;  // the tallest a wrapped text is laid out
    double below = 22;         // the pill's top under the pointer
    double above = 14;         // its bottom over the pointer, when it opens upwards
    double left = 8;           // its left edge from the pointer
    double margin = 4;         // kept inside the visible frame
};

// Delay before a tip shows, given whether one is visible and how long ago one was hidden.
double delay(bool visible, std::optional<double> secondsSinceHidden);
// The pill's top-left in global coordinates (y down) for pointer `p`, size `s`, visible frame `v`: the
// style's distance below the pointer and left of it; above the pointer when it would leave the bottom;
// kept the style's margin inside horizontally, the right margin winning.
QPointF placement(const QPointF& p, const QSizeF& s, const QRectF& v, const TooltipStyle& style = {});
// The pill's size for a text: one line up to the style's wrap width, else wrapped at it.
QSizeF pillSize(const QString& text, const TooltipStyle& style = {});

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

#pragma once
// The pieces of the limits widget: the bar of one window, the window's row (label, percent, bar, reset
// line), the record's header (glyph, names, working count) and the block of one record. Each piece
// measures its height for a width and paints into a rectangle; texts and geometry that decide what a
// user reads are pure functions, tested on their own.

#include "CorvWidgetsUI/LimitsWidget/LimitsLayout.h"
#include "CorvWidgetsUI/Kit/WidgetFamily.h"
#include "CorvWidgetsUI/Kit/WidgetInk.h"
#include "CorvWidgetsUI/WidgetSnapshot/WidgetSnapshot.h"

#include <QRectF>
#include <QString>

class QPainter;

namespace corvwidgets {

namespace WidgetBar {
struct Fill {
    double x = 0;       // from the bar's leading edge
    double length = 0;  // never shorter than the thickness
    bool visible = false;
};
// The fill of a bar `width` wide: a capsule `thickness` high inset 2 from the track; a fill shorter than
// its thickness slides in from the leading side instead of shrinking.
Fill fill(double percent, double width, double thickness);
void paint(QPainter& painter, const QRectF& rect, double percent, const WidgetSnapshot::Palette& palette,
           double thickness, bool dark);
}  // namespace WidgetBar

namespace WidgetWindowRow {
// The percent rounded half away from zero, with "%".
QString percentText(double percent);
// No reset time: " " (the line keeps its height); later than now: "Resets in 2h 15m"; else "Resetting…".
QString resetLine(std::optional<double> resetsAt, double now);
double height(bool compact, bool showReset);
void paint(QPainter& painter, const QRectF& rect, const WidgetSnapshot::Window& window,
           const WidgetSnapshot::Palette& palette, bool compact, bool showReset, const WidgetContext& context);
}  // namespace WidgetWindowRow

namespace WidgetAgentHeader {
// Whether an account's record shows its name beside the account's at this width (else the dot and the
// account name alone).
bool namesFit(const WidgetSnapshot::Agent& record, double glyph, double width);
double height(double glyph);
void paint(QPainter& painter, const QRectF& rect, const WidgetSnapshot::Agent& record, double glyph,
           const WidgetContext& context);
}  // namespace WidgetAgentHeader

namespace WidgetAgentLimits {
// "No limits reported yet." when the record has neither windows nor a note.
QString noteText(const WidgetSnapshot::Agent& record);
double height(const WidgetSnapshot::Agent& record, LimitsDetail detail, bool compact, double width);
void paint(QPainter& painter, const QRectF& rect, const WidgetSnapshot::Agent& record, LimitsDetail detail,
           bool compact, const WidgetContext& context);
}  // namespace WidgetAgentLimits

}  // namespace corvwidgets

#pragma once
// The small kit the chip and action strips are drawn with: cached text and symbol widths (Metrics, in
// CorvaneTheme/TextWidths.h), cached symbol masks and shaped text lines (Ink), and the wrapping geometry shared by sizing, drawing
// and hit-testing so that the three always agree. Thread-safe: one frame's cards may be drawn on several
// threads at once.

#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/TextWidths.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QStaticText>
#include <string>
#include <vector>

class QPainter;

namespace corvane {

namespace Ink {
struct Line {
    QStaticText text;
    QFont font;
    QColor color;
    double ascent = 0, descent = 0;
    QRectF ink;       // what the line can cover, relative to its start on the baseline
    quint64 id = 0;   // unique to the shaped line, for the cache of its pictures
};
// The symbol's alpha mask at a display scale, or null for an unknown symbol (failures are not stored).
QImage symbol(const std::string& name, double size, Weight weight, double scale);
// A shaped line of text in a colour (a copy that shares the cached one's data); the cache is emptied
// whole above 6000 entries.
Line line(const QString& text, double size, Weight weight, bool mono, const QColor& color);
size_t lineCount();
// Draws a mask as a stencil filled with the colour, its top-left at `at` (points).
void stencil(QPainter& p, const QImage& mask, QPointF at, const QColor& color);
// Draws a line with its baseline at y, starting at x, from a cached picture of it where one fits.
void draw(QPainter& p, const Line& line, double x, double baseline);
// The same, always glyph by glyph: for a caller that keeps a picture of its own around the line.
void drawGlyphs(QPainter& p, const Line& line, double x, double baseline);
}  // namespace Ink

namespace WrapGeometry {
// Items of a line share its top. A NaN width never wraps.
std::vector<QRectF> wrap(const std::vector<QSizeF>& sizes, double width, double spacing, double lineSpacing);
// The greatest right edge and the greatest bottom edge; 0 x 0 for none.
QSizeF bounds(const std::vector<QRectF>& rects);
}  // namespace WrapGeometry

}  // namespace corvane

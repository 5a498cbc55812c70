#pragma once
// The hours widget's two charts: the weekday × hour dot chart and the 24 bars of a day. Each draws in
// one pass from its data, an accent colour and the appearance; the geometry is pure and exposed.

#include "CorvWidgetsUI/Kit/WidgetInk.h"

#include <QColor>
#include <QRectF>
#include <cstdint>
#include <vector>

class QPainter;

namespace corvwidgets::HourCharts {

using Grid = std::vector<std::vector<int64_t>>;

// The largest count, 1 when there is none or it is below 2.
int64_t top(const Grid& grid);
int64_t top(const std::vector<int64_t>& values);

// The side of one dot's cell in a chart of width × height with the weekday names in `labelWidth`:
// the largest square that fits 24 hours beside them and 7 days above a 12-high hour strip, at least 4.
double punchCell(double width, double height, double labelWidth);
// The dot chart's own size for a cell side: 24 cells and the label column by 7 cells and the strip.
QSizeF punchSize(double cell, double labelWidth);
// A dot's diameter and its accent opacity (none: an empty hour, drawn in the empty colour).
double dotDiameter(int64_t count, int64_t top, double cell);
double dotOpacity(int64_t count, int64_t top);

// The chart drawn at the top-left of `rect`.
void paintPunchCard(QPainter& painter, const QRectF& rect, const Grid& grid, const QColor& accent, double labelWidth,
                    const WidgetInk& ink);
// 24 bars (missing hours as 0, more than 24 values cut) and, with `labels`, the hour axis under them.
void paintHourBars(QPainter& painter, const QRectF& rect, const std::vector<int64_t>& hours, const QColor& accent,
                   bool labels, const WidgetInk& ink);

}  // namespace corvwidgets::HourCharts

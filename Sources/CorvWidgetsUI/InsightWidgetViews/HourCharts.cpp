/*
 * Draws hourly counts as a dot chart of the week and as 24 bars. Both charts first take the
 * largest count from top() and scale everything by it, so shade and size show a share of the
 * busiest entry, not an absolute number. top() returns at least 1, which lets the scaling divide
 * without a check. The painter's state is saved and restored around each chart.
 */
#include "CorvWidgetsUI/InsightWidgetViews/HourCharts.h"

#include "CorvWidgetsUI/InsightWidgetViews/InsightPieces.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace corvwidgets::HourCharts {

namespace {

// Multiplies the colour's own alpha instead of replacing it, so a translucent colour stays
// translucent.
QColor withOpacity(QColor c, double opacity) {
    c.setAlphaF(std::clamp(c.alphaF() * opacity, 0.0, 1.0));
    return c;
}

QColor emptyDot(const WidgetInk& ink) { return ink.dark ? QColor(255, 255, 255, 23) : QColor(0, 0, 0, 20); }

}  // namespace

int64_t top(const Grid& grid) {
    int64_t most = 0;
    for (const auto& row : grid)
        for (int64_t n : row) most = std::max(most, n);
    return most < 2 ? 1 : most;
}

int64_t top(const std::vector<int64_t>& values) {
    int64_t most = 0;
    for (int64_t n : values) most = std::max(most, n);
    return most < 2 ? 1 : most;
}

// With labels 26 wide, 386 × 96 gives min(360 / 24, 84 / 7) = 12. In a very small box the floor of
// 4 wins, and the chart then grows past it.
double punchCell(double width, double height, double labelWidth) {
    return std::max(std::min((width - labelWidth) / 24, (height - 12) / 7), 4.0);
}

// The reverse of punchCell(): a cell of 12 with labels 26 wide takes 314 × 96.
QSizeF punchSize(double cell, double labelWidth) { return {24 * cell + labelWidth, 7 * cell + 12}; }

// Runs from 0.3 of the cell for a count of 0 to 0.76 for the largest, so neighbouring dots keep a
// gap. In a cell of 10, a count of 5 with top 10 gives 5.3.
double dotDiameter(int64_t count, int64_t top, double cell) {
    return (static_cast<double>(count) * 0.46 / static_cast<double>(top) + 0.3) * cell;
}

// Starts at 0.25, so an hour with few prompts still shows, and reaches 1 at the largest count.
double dotOpacity(int64_t count, int64_t top) {
    return static_cast<double>(count) * 0.75 / static_cast<double>(top) + 0.25;
}

void paintPunchCard(QPainter& painter, const QRectF& rect, const Grid& grid, const QColor& accent, double labelWidth,
                    const WidgetInk& ink) {
    const int64_t most = top(grid);
    const double c = punchCell(rect.width(), rect.height(), labelWidth);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(ink.secondary());
    painter.setFont(WidgetInk::font(std::min(0.75 * c, 10.0)));
    for (int r = 0; r < 7; ++r)
        painter.drawText(QRectF(rect.left(), rect.top() + r * c, labelWidth, c), Qt::AlignLeft | Qt::AlignVCenter,
                         InsightPieces::weekdayShort(r));
    painter.setPen(Qt::NoPen);
    // Bounded by the real row and column counts, so a short grid draws fewer dots and a larger one
    // is cut.
    for (size_t i = 0; i < std::min<size_t>(7, grid.size()); ++i)
        for (size_t j = 0; j < std::min<size_t>(24, grid[i].size()); ++j) {
            const int64_t n = grid[i][j];
            const double d = dotDiameter(n, most, c);
            const QPointF centre(rect.left() + labelWidth + j * c + c / 2, rect.top() + i * c + c / 2);
            // An empty hour keeps its small dot in the neutral colour, which leaves the 7 × 24
            // pattern visible.
            painter.setBrush(n != 0 ? withOpacity(accent, dotOpacity(n, most)) : emptyDot(ink));
            painter.drawEllipse(centre, d / 2, d / 2);
        }
    painter.setPen(ink.secondary());
    painter.setFont(WidgetInk::font(8.5));
    for (int h = 0; h < 24; h += 3) {
        const QPointF centre(rect.left() + labelWidth + h * c + c / 2, rect.top() + 7 * c + 7);
        painter.drawText(QRectF(centre.x() - 12, centre.y() - 6, 24, 12), Qt::AlignCenter, QString::number(h));
    }
    painter.restore();
}

void paintHourBars(QPainter& painter, const QRectF& rect, const std::vector<int64_t>& hours, const QColor& accent,
                   bool labels, const WidgetInk& ink) {
    std::vector<int64_t> values(24, 0);
    for (size_t k = 0; k < 24 && k < hours.size(); ++k) values[k] = hours[k];
    const int64_t most = top(values);
    const double axis = labels ? 11 : 0;
    // Labels take 14 off the bottom, 11 for the text and 3 as a gap; the floor keeps a very low
    // rect from giving a negative height.
    const QRectF area(rect.left(), rect.top(), rect.width(), std::max(0.0, rect.height() - axis - (labels ? 3 : 0)));
    // 22 % of an hour's share, at least 1. Width 240 gives a spacing of 2.2 and, with 23 gaps
    // between 24 bars, bars about 7.9 wide.
    const double spacing = std::max(area.width() / 24 * 0.22, 1.0);
    const double barWidth = std::max(0.0, (area.width() - 23 * spacing) / 24);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int k = 0; k < 24; ++k) {
        const double v = static_cast<double>(values[k]);
        // At least 2 high, so an hour without prompts leaves a faint stub instead of a hole.
        const double h = std::max(area.height() * v / static_cast<double>(most), 2.0);
        const QRectF bar(area.left() + k * (barWidth + spacing), area.bottom() - h, barWidth, h);
        painter.setBrush(values[k] != 0 ? withOpacity(accent, 0.65 * v / static_cast<double>(most) + 0.35)
                                        : withOpacity(ink.primary(), 0.08));
        painter.drawRoundedRect(bar, 1.5, 1.5);
    }
    if (labels) {
        painter.setPen(ink.secondary());
        painter.setFont(WidgetInk::font(8.5));
        const QRectF strip(rect.left(), rect.bottom() - axis, rect.width(), axis);
        const char* texts[] = {"0", "6", "12", "18", "23"};
        for (int i = 0; i < 5; ++i) {
            // The texts sit at quarters of the width, not at bar centres. The first and last are
            // aligned inwards, so that their boxes do not stick out of the strip.
            const double x = strip.left() + strip.width() * i / 4;
            const Qt::Alignment align = i == 0 ? Qt::AlignLeft : i == 4 ? Qt::AlignRight : Qt::AlignHCenter;
            const QRectF box = i == 0 ? QRectF(x, strip.top(), 30, axis)
                             : i == 4 ? QRectF(x - 30, strip.top(), 30, axis)
                                      : QRectF(x - 15, strip.top(), 30, axis);
            painter.drawText(box, align | Qt::AlignVCenter, QString::fromLatin1(texts[i]));
        }
    }
    painter.restore();
}

}  // namespace corvwidgets::HourCharts

/*
 * Turns a year of daily values into a heat map, month names, a colour key and monthly bars. The
 * caller picks a grid fit and a first week and hands the same pair to paintMonthLabels and
 * paintGrid, so that the names stand over their columns. Values lie day by day, and week times 7
 * plus row gives the index. Nothing is kept between calls, and the painter's state is restored
 * after drawing.
 */
#include "CorvWidgetsUI/InsightWidgetViews/YearCharts.h"

#include "CorvWidgetsUI/InsightWidgetViews/InsightPieces.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace corvwidgets::YearCharts {

namespace {

// Scales the colour's own alpha instead of replacing it: alpha 0.5 at opacity 0.5 ends at 0.25.
QColor withOpacity(QColor c, double opacity) {
    c.setAlphaF(std::clamp(c.alphaF() * opacity, 0.0, 1.0));
    return c;
}

QColor emptyDay(const WidgetInk& ink) { return ink.dark ? QColor(255, 255, 255, 18) : QColor(0, 0, 0, 18); }

}  // namespace

// The square root lifts quiet days: 25 against a maximum of 100 gives 0.5 × 0.82 + 0.18 = 0.59. A
// value above the maximum stops at 1, and a maximum below 1 counts as 1, so the division holds.
std::optional<double> heatOpacity(int64_t value, int64_t maxValue) {
    if (value <= 0) return std::nullopt;
    const double m = static_cast<double>(std::max<int64_t>(maxValue, 1));
    return std::min(std::sqrt(static_cast<double>(value) / m), 1.0) * 0.82 + 0.18;
}

// With 365 values the last week is 364 / 7 = 52, so 20 columns start at week 33. The result is
// negative when more weeks are asked for than exist; paintGrid leaves those cells out.
int recentFirst(const WidgetSnapshot::Year& year, int weeks) {
    const int lastWeek = static_cast<int>((static_cast<int64_t>(year.values.size()) - 1) / 7);
    return lastWeek - weeks + 1;
}

std::vector<MonthLabel> monthLabels(const WidgetSnapshot::Year& year, const YearGridFit& fit, int first,
                                    const ludrel::Calendar& calendar) {
    std::vector<MonthLabel> out;
    // Far enough left that a month starting in column 0 passes the distance test.
    double last = -100;
    for (int c = 0; c < fit.weeks; ++c)
        for (int d = 0; d < 7; ++d) {
            auto day = year.date(first + c, d, calendar);
            if (!day) continue;
            const auto civil = calendar.civil(*day);
            if (civil.day != 1) continue;
            const double x = c * fit.pitch;
            // The distance counts from the last label placed, not from a skipped month. At a pitch
            // of 6, a month 4 columns on is only 24 points away and gets no name.
            if (x - last > 26) {
                out.push_back(MonthLabel{c, civil.month});
                last = x;
            }
        }
    return out;
}

void paintGrid(QPainter& painter, QPointF topLeft, const WidgetSnapshot::Year& year, const YearGridFit& fit, int first,
               const QColor& accent, const WidgetInk& ink) {
    const double side = 0.8 * fit.pitch;
    const double corner = std::min(0.24 * side, 2.5);
    // The scale does not depend on first or fit, so the two grids of the large widget share their
    // shades.
    const int64_t most = year.maxValue();
    const int64_t count = static_cast<int64_t>(year.values.size());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int c = 0; c < fit.weeks; ++c)
        for (int r = 0; r < 7; ++r) {
            const int64_t day = static_cast<int64_t>(first + c) * 7 + r;
            // Cells before the first value (first may be negative) and after the last stay
            // undrawn, unlike a stored day without activity, which gets the emptyDay tint.
            if (day < 0 || day >= count) continue;
            auto opacity = heatOpacity(year.values[static_cast<size_t>(day)], most);
            painter.setBrush(opacity ? withOpacity(accent, *opacity) : emptyDay(ink));
            painter.drawRoundedRect(QRectF(topLeft.x() + c * fit.pitch, topLeft.y() + r * fit.pitch, side, side), corner,
                                    corner);
        }
    painter.restore();
}

void paintMonthLabels(QPainter& painter, QPointF topLeft, const WidgetSnapshot::Year& year, const YearGridFit& fit,
                      int first, const WidgetInk& ink, const ludrel::Calendar& calendar) {
    painter.save();
    painter.setPen(ink.secondary());
    painter.setFont(WidgetInk::font(9));
    for (const auto& label : monthLabels(year, fit, first, calendar))
        painter.drawText(QRectF(topLeft.x() + label.column * fit.pitch, topLeft.y(), 40, kMonthStrip),
                         Qt::AlignLeft | Qt::AlignVCenter, InsightPieces::monthShort(label.month));
    painter.restore();
}

QSizeF paintLegend(QPainter& painter, double right, double top, const QColor& accent, const WidgetInk& ink,
                   bool measureOnly) {
    QFont font = WidgetInk::font(9.5);
    QFontMetricsF m(font);
    const double less = m.horizontalAdvance(QStringLiteral("Less")), more = m.horizontalAdvance(QStringLiteral("More"));
    const double width = less + 3 + 5 * 9 + 4 * 3 + 3 + more;
    const double height = std::max(9.0, m.height());
    // The metrics come from the font alone, so measuring leaves the painter untouched.
    if (measureOnly) return {width, height};
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    double x = right - width;
    painter.setFont(font);
    painter.setPen(ink.secondary());
    painter.drawText(QRectF(x, top, less + 1, height), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Less"));
    x += less + 3;
    painter.setPen(Qt::NoPen);
    // Same curve as heatOpacity, so the two must change together: level 0.25 shows at 0.59. The 3
    // added after the fifth square is the gap before "More" counted in width.
    for (double level : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        painter.setBrush(level > 0 ? withOpacity(accent, std::sqrt(level) * 0.82 + 0.18) : emptyDay(ink));
        painter.drawRoundedRect(QRectF(x, top + (height - 9) / 2, 9, 9), 2, 2);
        x += 9 + 3;
    }
    painter.setPen(ink.secondary());
    painter.drawText(QRectF(x, top, more + 1, height), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("More"));
    painter.restore();
    return {width, height};
}

void paintMonthBars(QPainter& painter, const QRectF& rect, const std::vector<WidgetSnapshot::Year::MonthTotal>& months,
                    const QColor& accent, const WidgetInk& ink, const ludrel::Calendar& calendar) {
    if (months.empty()) return;
    int64_t most = 0;
    for (const auto& m : months) most = std::max(most, m.seconds);
    // Without any activity most is 0, and 1 keeps the divisions below valid.
    if (most < 2) most = 1;
    const double gap = 6;
    const double width = (rect.width() - gap * static_cast<double>(months.size() - 1)) / static_cast<double>(months.size());
    QFont font = WidgetInk::font(8.5);
    QFontMetricsF fm(font);
    const double labelHeight = fm.height();
    const double area = std::max(0.0, rect.height() - labelHeight - 3);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font);
    for (size_t i = 0; i < months.size(); ++i) {
        const double x = rect.left() + static_cast<double>(i) * (width + gap);
        const double v = static_cast<double>(months[i].seconds);
        // A month with 0 seconds keeps a 2-point stub; half the best month in an area of 86 gives
        // 43.
        const double h = std::max(area * v / static_cast<double>(most), 2.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(months[i].seconds != 0 ? withOpacity(accent, 0.65 * v / static_cast<double>(most) + 0.35)
                                                : withOpacity(ink.primary(), 0.08));
        painter.drawRoundedRect(QRectF(x, rect.top() + area - h, width, h), 2.5, 2.5);
        painter.setPen(ink.secondary());
        painter.drawText(QRectF(x - 4, rect.bottom() - labelHeight, width + 8, labelHeight), Qt::AlignCenter,
                         InsightPieces::monthNarrow(calendar.civil(months[i].month).month));
    }
    painter.restore();
}

}  // namespace corvwidgets::YearCharts

/*
 * Lays out a bar chart's plot, picks its value scale, draws the grid with its labels and works out
 * which columns a hover change repaints. The functions keep no state between calls. `paint` takes
 * its scale from `top` and returns it, so bars drawn with the returned value line up with the
 * grid. `hoverChange` gets its areas from `column`, so both must be given the same plot and
 * height.
 */
#include "Corvane/Views/Components/BarChartAxis.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "Corvane/Views/Components/Paint.h"

namespace corvane {

QRectF BarChartAxis::plotRect(double width, double chartHeight) {
    return QRectF(kAxisWidth, kTop, std::max(0.0, width - kAxisWidth), std::max(0.0, chartHeight - kTop - kAxisHeight));
}

QRect BarChartAxis::column(const QRectF& plot, size_t count, size_t index, double height) {
    if (count == 0 || index >= count) return {};
    const double slot = plot.width() / double(count);
    // Rounds outward to whole pixels, so neighbours may overlap by a pixel but leave no gap: three
    // bars across a 100 wide plot at 52 put column 1 at 85.33 to 118.67, which becomes 85 to 119.
    return QRectF(plot.left() + slot * double(index), 0, slot, height).toAlignedRect();
}

std::vector<QRect> BarChartAxis::hoverChange(const QRectF& plot, const std::vector<double>& starts, std::optional<double> before,
                                             std::optional<double> after, double height) {
    if (before == after) return {};
    if (!before || !after) return {plot.toAlignedRect()};
    std::vector<QRect> areas;
    // Starts are matched exactly, and one that is not in `starts` adds no area.
    for (double start : {*before, *after})
        if (auto it = std::find(starts.begin(), starts.end(), start); it != starts.end())
            areas.push_back(column(plot, starts.size(), size_t(it - starts.begin()), height));
    return areas;
}

double BarChartAxis::top(double maxTotal) {
    // The negated comparison catches NaN as well as zero and negative totals, which log10 could
    // not take.
    if (!(maxTotal > 0) || !std::isfinite(maxTotal)) return 1;
    const double raw = maxTotal * 1.08 / 4;
    // For a total of 100, raw is 27 and power 10; 2.5 is too small, so the step is 30 and the top
    // 120.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    // Steps close enough together that the tallest bar keeps most of the height.
    for (double m : {1.0, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0})
        if (raw <= m * power * (1 + 1e-9)) return 4 * m * power;
    // Reached when raw is above 8 powers: a total of 350 gives raw 94.5, so the step is 100 and
    // the top 400.
    return 4 * 10 * power;
}

double BarChartAxis::paint(QPainter& p, const QRectF& plot, double axisWidth, double maxTotal,
                           const std::function<QString(double, double)>& label, const AgentTheme& t, Appearance a) {
    const QFont axisFont = Fonts::font(Metrics::Type::caption2);
    const double top = BarChartAxis::top(maxTotal);
    for (int k = 0; k <= 4; ++k) {
        const double v = top * k / 4, y = plot.bottom() - plot.height() * k / 4;
        p.setPen(QPen(Paint::alpha(t.border.in(a), 0.8), 0.6));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        if (k == 0 || maxTotal > 0)
            Paint::text(p, QRectF(0, y - 7, axisWidth - 6, 14), label(v, top), axisFont, t.muted.in(a),
                        Qt::AlignRight | Qt::AlignVCenter, false);
    }
    return top;
}

}  // namespace corvane

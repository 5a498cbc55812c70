#pragma once

#include <QRect>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace corvane {

class AgentTheme;
enum class Appearance;

// The value axis of a bar chart: four grid lines across `plot`, the top one at least 8 % above the
// tallest bar and rounded up so that every line falls on a round value (a step of 1, 1.5, 2, 2.5, 3,
// 4, 5, 6 or 8 times a power of ten), labelled in the `axisWidth` strip to the plot's left. With no
// figures (maxTotal of zero) only the zero line is labelled, so an empty chart never shows a made-up
// scale. Returns the value at the plot's top, the scale the bars are drawn to.
namespace BarChartAxis {
// The strips a bar chart keeps around its plot: the value labels' to its left, the bucket labels'
// below it and a margin above its top line.
constexpr double kAxisWidth = 52, kAxisHeight = 20, kTop = 6;
// The plot of a chart `width` wide whose bars and bucket labels take `chartHeight`.
QRectF plotRect(double width, double chartHeight);
// The column of bar `index` of `count` side by side across `plot`, the chart's whole `height` tall
// (its hover area and what repaints it); empty for an index past the bars.
QRect column(const QRectF& plot, size_t count, size_t index, double height);
// What to repaint when the hovered bar moves from `before` to `after` among the bars of `starts`,
// every bar but the hovered one drawn faded: the plot when the chart gains or loses its hover,
// else the two bars' columns.
std::vector<QRect> hoverChange(const QRectF& plot, const std::vector<double>& starts, std::optional<double> before,
                               std::optional<double> after, double height);
// The value at the plot's top for bars up to `maxTotal`; 1 with none.
double top(double maxTotal);
// `label` writes a line's value given the value at the top (Fmt's axis formatters), so that every
// label of the axis shares one unit and precision.
double paint(QPainter& p, const QRectF& plot, double axisWidth, double maxTotal,
           const std::function<QString(double value, double top)>& label, const AgentTheme& theme, Appearance appearance);
}

}  // namespace corvane

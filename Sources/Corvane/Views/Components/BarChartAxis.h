#pragma once

#include <QRectF>
#include <QString>
#include <functional>

class QPainter;

namespace corvane {

class AgentTheme;
enum class Appearance;

// The value axis of a bar chart: four grid lines across `plot` up to 8 % above the tallest bar,
// labelled in the `axisWidth` strip to the plot's left. With no figures (maxTotal of zero) only
// the zero line is labelled, so an empty chart never shows a made-up scale. Returns the value at the
// plot's top, the scale the bars are drawn to.
namespace BarChartAxis {
double paint(QPainter& p, const QRectF& plot, double axisWidth, double maxTotal,
           const std::function<QString(double)>& label, const AgentTheme& theme, Appearance appearance);
}

}  // namespace corvane

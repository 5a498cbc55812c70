#pragma once
// The "hours" widget ("When you work"): when in the week the user works with agents, from the prompts
// of the last 30 days by weekday and hour. Small: the busiest hour over the day's bars; medium: the
// dot chart; large: the chart, three figures and the bars; extra large: the same with the tallest chart
// that fits. Only a grid of 7 rows of 24 is drawn, anything else shows the empty state. The whole
// widget opens the usage screen. Stateless.

#include "CorvWidgetsUI/Kit/WidgetFamily.h"
#include "CorvWidgetsUI/Kit/WidgetLink.h"
#include "CorvWidgetsUI/InsightWidgetModel/InsightWidgetModel.h"

#include <QRectF>
#include <QString>
#include <array>
#include <optional>

class QPainter;

namespace corvwidgets::HoursWidgetView {

inline constexpr std::array<int, 5> kExtraLargeCaps = {200, 175, 150, 125, 100};

// "Tue 14:00 · 12 prompts"; none without a busiest cell.
std::optional<QString> peakText(const WidgetHours::Grid& grid);
// The first busiest hour over all days as "09:00"; none when every hour is 0.
std::optional<QString> busiestHour(const WidgetHours::Grid& grid);
// The extra-large size's cap on the dot chart's height (HoursRules::punchCardHeight): the first whose
// content fits the height (the last when none does).
int extraLargeCap(QSizeF content);

void paint(QPainter& painter, const QRectF& rect, const WidgetSnapshot* snapshot, WidgetFamily family,
           const WidgetContext& context, WidgetLink& links);

}  // namespace corvwidgets::HoursWidgetView

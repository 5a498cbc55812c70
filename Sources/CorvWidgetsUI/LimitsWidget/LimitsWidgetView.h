#pragma once
// The "limits" widget: the rate-limit windows of the user's agents and accounts for one size. The small
// and medium sizes fit the first record (medium: two side by side, or one beside the working list)
// over the four detail levels; the large sizes show the first of LimitsLayout::plans that fits. Holds no
// state: paint() draws a snapshot (none: no data file) and records the links it draws.

#include "CorvWidgetsUI/LimitsWidget/LimitsLayout.h"
#include "CorvWidgetsUI/Kit/WidgetFamily.h"
#include "CorvWidgetsUI/Kit/WidgetLink.h"

#include <QRectF>

class QPainter;

namespace corvwidgets::LimitsWidgetView {

// The large plan shown at this content size (the last when none fits).
LimitsLayout::Plan chosenPlan(const WidgetSnapshot& snapshot, WidgetFamily family, QSizeF content);
// The small and medium sizes' detail level shown (the last when none fits).
LimitsDetail chosenDetail(const WidgetSnapshot& snapshot, WidgetFamily family, QSizeF content);

// Paints the whole widget (backdrop included) into `rect`.
void paint(QPainter& painter, const QRectF& rect, const WidgetSnapshot* snapshot, WidgetFamily family,
           const WidgetContext& context, WidgetLink& links);

}  // namespace corvwidgets::LimitsWidgetView

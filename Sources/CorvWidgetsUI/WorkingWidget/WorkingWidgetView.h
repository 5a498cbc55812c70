#pragma once
// The "working" widget: the sessions live now, one row each linking to the session, with today's chip
// in the large size. Holds no state.

#include "CorvWidgetsUI/Kit/WidgetFamily.h"
#include "CorvWidgetsUI/Kit/WidgetLink.h"
#include "CorvWidgetsUI/WorkingWidget/WorkingList.h"

#include <QRectF>

class QPainter;

namespace corvwidgets::WorkingWidgetView {

// The list's settings for a snapshot and size: 3 rows in medium and 8 else; today's chip outside
// medium when there are figures; the focus names as scope.
WorkingListOptions options(const WidgetSnapshot& snapshot, WidgetFamily family);
// "tovarin://agent/" + the focus agent when the snapshot is narrowed to one agent, else the overview.
QString widgetUrl(const WidgetSnapshot* snapshot);
std::optional<WidgetSnapshot::Palette> backdrop(const WidgetSnapshot* snapshot);

void paint(QPainter& painter, const QRectF& rect, const WidgetSnapshot* snapshot, WidgetFamily family,
           const WidgetContext& context, WidgetLink& links);

}  // namespace corvwidgets::WorkingWidgetView

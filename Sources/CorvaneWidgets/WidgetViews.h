#pragma once
// Which kinds the host can draw, and drawing one: a kind's view paints the whole widget (backdrop
// included) for an entry's snapshot, size and time (and, for the sessions kind, the newest or the
// favourite sessions), and records its links.

#include "CorvWidgetsUI/Kit/WidgetFamily.h"
#include "CorvWidgetsUI/Kit/WidgetLink.h"
#include "CorvWidgetsUI/WidgetSnapshot/WidgetSnapshot.h"

#include <QRectF>
#include <string_view>

class QPainter;

namespace corvwidgets::host {

// Whether this build has a view for the kind (the gallery offers only those).
bool hasView(std::string_view kind);
void paintWidget(QPainter& painter, const QRectF& rect, std::string_view kind, const WidgetSnapshot* snapshot,
                 WidgetFamily family, const WidgetContext& context, WidgetLink& links,
                 WidgetSnapshot::CardsShown shown = WidgetSnapshot::CardsShown::recent);

}  // namespace corvwidgets::host

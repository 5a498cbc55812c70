#include "CorvaneWidgets/WidgetViews.h"

#include "CorvWidgetsUI/LimitsWidget/LimitsWidgetView.h"
#include "CorvWidgetsUI/WorkingWidget/WorkingWidgetView.h"

namespace corvwidgets::host {

bool hasView(std::string_view kind) { return kind == "limits" || kind == "working"; }

void paintWidget(QPainter& painter, const QRectF& rect, std::string_view kind, const WidgetSnapshot* snapshot,
                 WidgetFamily family, const WidgetContext& context, WidgetLink& links) {
    if (kind == "limits") LimitsWidgetView::paint(painter, rect, snapshot, family, context, links);
    else if (kind == "working") WorkingWidgetView::paint(painter, rect, snapshot, family, context, links);
}

}  // namespace corvwidgets::host

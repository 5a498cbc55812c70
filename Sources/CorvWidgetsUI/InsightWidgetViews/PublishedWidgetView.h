#pragma once
// The "published" widget: the pages Claude Code sessions published for the user, in the snapshot's
// order, under a header that counts them; as many rows as fit (at most ten). Each row opens its page
// through the application; the rest of the widget opens the published-pages screen. Drawn in Claude's
// palette. Stateless.

#include "CorvWidgetsUI/Kit/WidgetFamily.h"
#include "CorvWidgetsUI/Kit/WidgetLink.h"
#include "CorvWidgetsUI/WidgetSnapshot/WidgetSnapshot.h"

#include <QRectF>
#include <QString>

class QPainter;

namespace corvwidgets::PublishedWidgetView {

// "tovarin://published?url=" and the page's address with every character outside the unreserved ones
// percent-encoded, so "+", "&", "=" and "#" come back unchanged when the application reads the value.
QString pageLink(const std::string& url);
// The row's second line: the account and the page's age, joined by " · "; empty without either.
QString detail(const WidgetSnapshot::Page& page, double now);
// The rows shown: from min(pages, 10) down to 1, the first whose rows fit `height`; 1 when none does.
int rowsShown(int pages, double height, double rowHeight, double spacing);

void paint(QPainter& painter, const QRectF& rect, const WidgetSnapshot* snapshot, WidgetFamily family,
           const WidgetContext& context, WidgetLink& links);

}  // namespace corvwidgets::PublishedWidgetView

#pragma once
// The "projects" widget: the projects the agents worked on in the last 30 days, in the snapshot's
// order, each with its sessions, tokens and cost and a bar of its tokens against the busiest
// project's; as many rows as fit (at most eight). Small rows show the name and the value only; the
// large size ends with a summary of every project. The whole widget opens the usage screen. Stateless.

#include "CorvWidgetsUI/Kit/WidgetFamily.h"
#include "CorvWidgetsUI/Kit/WidgetLink.h"
#include "CorvWidgetsUI/WidgetSnapshot/WidgetSnapshot.h"

#include <QRectF>
#include <QString>

class QPainter;

namespace corvwidgets::ProjectsWidgetView {

// The filled width of a share bar: max(thickness, fraction × width), the fraction held to 0…1 (not a
// number counts as 0).
double shareWidth(double fraction, double width, double thickness);
// The rows shown: from min(projects, 8) down to 1, the first whose rows fit `height`; 1 when none does.
int rowsShown(int projects, double height, double rowHeight, double spacing);
// The large size's summary texts: "3 projects · 12 sessions", the tokens of all projects, and the sum
// of the costs present (none when no project has one).
struct Summary {
    QString counts;
    QString tokens;
    std::optional<QString> cost;
    bool operator==(const Summary&) const = default;
};
Summary summary(const std::vector<WidgetSnapshot::Project>& projects);

void paint(QPainter& painter, const QRectF& rect, const WidgetSnapshot* snapshot, WidgetFamily family,
           const WidgetContext& context, WidgetLink& links);

}  // namespace corvwidgets::ProjectsWidgetView

#pragma once
// The "agents" widget ("Your agents"): a tile per agent with its sessions, seven-day tokens and cost,
// last activity and working count, in the order of the snapshot's tiles. Small: the first tile alone;
// medium: the first two, each on a card that opens its agent; large and extra large: a grid of two or
// three columns under a header, with as many rows as fit (at most four). The rest of the widget opens
// the only agent when there is one, else the overview. Stateless.

#include "CorvWidgetsUI/Kit/WidgetFamily.h"
#include "CorvWidgetsUI/Kit/WidgetLink.h"
#include "CorvWidgetsUI/WidgetSnapshot/WidgetSnapshot.h"

#include <QRectF>
#include <QString>
#include <optional>

class QPainter;

namespace corvwidgets::AgentsWidgetView {

// Without tiles: "Open Tovarin to show your agents." (no file, or no insight lists yet), the focused
// names followed by " isn’t on this computer.", else "No agents found yet.".
QString emptyText(const WidgetSnapshot* snapshot);
// The header's end text: "3 working" when any session works, else "5 agents" / "1 agent".
QString headerTrailing(const std::vector<WidgetSnapshot::Tile>& tiles);
// The grid's columns: 3 in the extra-large size, else 2.
int columns(WidgetFamily family);
// The grid rows shown: from the rows the tiles need (at most 4) down to 1, the first whose rows of
// `cellHeight` with 10 between them fit `height`; 1 when none does.
int gridRows(int tiles, int columns, double height, double cellHeight);
// What the widget opens outside its tiles' own links.
QString widgetUrl(const WidgetSnapshot* snapshot);
// The backdrop's palette: the only tile's, else the snapshot's app palette; none without a snapshot.
std::optional<WidgetSnapshot::Palette> backdropPalette(const WidgetSnapshot* snapshot);

void paint(QPainter& painter, const QRectF& rect, const WidgetSnapshot* snapshot, WidgetFamily family,
           const WidgetContext& context, WidgetLink& links);

}  // namespace corvwidgets::AgentsWidgetView

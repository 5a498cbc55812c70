#pragma once
// One agent's tile in the agents widget: its glyph, name and session count, how many of its sessions
// work now, and its seven-day tokens and cost and last activity as figures. Stacked (small and medium)
// the figures go in two rows under the head; side by side (the grid) they share one row, which drops
// the last-activity figure when the three do not fit. Draws no card of its own. Stateless.

#include "CorvWidgetsUI/Kit/WidgetInk.h"
#include "CorvWidgetsUI/WidgetSnapshot/WidgetSnapshot.h"

#include <QRectF>
#include <QString>

class QPainter;

namespace corvwidgets::AgentTile {

// "1 session", "0 sessions", "2 sessions".
QString sessionsText(int64_t sessions);
// Side by side: whether the figures row keeps the last-activity figure at this width.
bool keepsLast(const WidgetSnapshot::Tile& tile, double now, double width);
// The tile's height (its texts are one line each, so it does not depend on the width).
double height(double glyph, bool stacked);
void paint(QPainter& painter, const QRectF& rect, const WidgetSnapshot::Tile& tile, double now, double glyph,
           bool stacked, const WidgetInk& ink);

}  // namespace corvwidgets::AgentTile

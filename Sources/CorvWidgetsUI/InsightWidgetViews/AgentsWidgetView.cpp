/*
 * Paints the agents widget and decides where a click on it leads. paint() sets the widget's link
 * and backdrop first, so they are there even without tiles, then shows a message or lays out the
 * tiles for the size. Both the cards of the medium size and the cells of the grid go through
 * card(), which adds a link of their own; the small size draws its tile bare and relies on the
 * widget's link. tilesOf() turns a missing snapshot or list into an empty one, which spares the
 * other functions that check.
 */
#include "CorvWidgetsUI/InsightWidgetViews/AgentsWidgetView.h"

#include "CorvWidgetsUI/InsightWidgetViews/AgentTile.h"
#include "CorvWidgetsUI/InsightWidgetViews/InsightPieces.h"
#include "CorvWidgetsUI/Kit/WidgetBackdrop.h"
#include "CorvWidgetsUI/Kit/WidgetEmpty.h"

#include <QLocale>
#include <QPainter>
#include <QStringList>
#include <algorithm>

namespace corvwidgets::AgentsWidgetView {

namespace {

constexpr std::string_view kSymbol = "square.grid.2x2";
constexpr double kSpacing = 10, kPad = InsightPieces::kInsetPadding;

using Tiles = std::vector<WidgetSnapshot::Tile>;

// Returns a reference, either into the snapshot or to a shared empty list, so the result must not
// outlive the snapshot.
const Tiles& tilesOf(const WidgetSnapshot* snapshot) {
    static const Tiles none;
    return snapshot && snapshot->tiles ? *snapshot->tiles : none;
}

// A tile on its card, linked to its agent.
void card(QPainter& painter, const QRectF& rect, const WidgetSnapshot::Tile& tile, double now, double glyph, bool stacked,
          const WidgetInk& ink, WidgetLink& links) {
    // The card goes down before the tile that is drawn over it; the link covers the whole card,
    // padding included.
    InsightPieces::inset(painter, rect, ink);
    AgentTile::paint(painter, rect.adjusted(kPad, kPad, -kPad, -kPad), tile, now, glyph, stacked, ink);
    links.add(rect, DeepLink::agent(tile.id));
}

void grid(QPainter& painter, const QRectF& box, const WidgetSnapshot& snapshot, const Tiles& tiles, int cols,
          const WidgetContext& context, WidgetLink& links) {
    const WidgetInk ink{context.dark};
    double y = box.top() + InsightPieces::header(painter, box, kSymbol, QStringLiteral("Your agents"),
                                                 headerTrailing(tiles), InsightPieces::appPalette(snapshot), ink);
    y += kSpacing;
    // Uses the same glyph size and unstacked form as the card() call below, so the rows are
    // counted with the height they are drawn at.
    const double cellHeight = AgentTile::height(24, false) + 2 * kPad;
    const int rows = gridRows(int(tiles.size()), cols, box.bottom() - y, cellHeight);
    // Only the gaps between columns are taken off: 320 wide in 3 columns gives (320 - 20) / 3 =
    // 100.
    const double cellWidth = (box.width() - (cols - 1) * kSpacing) / cols;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const std::size_t i = std::size_t(r * cols + c);
            // Tiles fill row by row, so the first index past the end finishes the whole grid, not
            // just this row.
            if (i >= tiles.size()) return;
            const QRectF cell(box.left() + c * (cellWidth + kSpacing), y + r * (cellHeight + kSpacing), cellWidth,
                              cellHeight);
            card(painter, cell, tiles[i], context.now, 24, false, ink, links);
        }
}

}  // namespace

QString emptyText(const WidgetSnapshot* snapshot) {
    // A missing list is told apart from an empty one: only the latter means that no agent was
    // found, or none of the focused ones.
    if (!snapshot || !snapshot->tiles) return QStringLiteral("Open Tovarin to show your agents.");
    if (snapshot->focus) {
        QStringList names;
        for (const auto& name : snapshot->focus->names) names << QString::fromStdString(name);
        return QLocale().createSeparatedList(names) + QStringLiteral(" isn’t on this computer.");
    }
    return QStringLiteral("No agents found yet.");
}

QString headerTrailing(const Tiles& tiles) {
    int64_t working = 0;
    for (const auto& tile : tiles) working += tile.working;
    if (working >= 1) return QString::number(working) + QStringLiteral(" working");
    return InsightPieces::counted(int64_t(tiles.size()), "agent");
}

int columns(WidgetFamily family) { return family == WidgetFamily::extraLarge ? 3 : 2; }

int gridRows(int tiles, int cols, double height, double cellHeight) {
    // Rounds up: 7 tiles in 3 columns need (7 + 2) / 3 = 3 rows. The lower bound 1 covers an empty
    // list, and the max keeps 0 columns from dividing by zero.
    const int needed = std::clamp((tiles + cols - 1) / std::max(cols, 1), 1, 4);
    // Three rows of 60 need 180 + 20 = 200; at height 190 the loop goes on to two rows, which need
    // 130.
    for (int rows = needed; rows > 1; --rows)
        if (rows * cellHeight + (rows - 1) * kSpacing <= height) return rows;
    return 1;
}

QString widgetUrl(const WidgetSnapshot* snapshot) {
    const Tiles& tiles = tilesOf(snapshot);
    // Counts the tiles in the snapshot, not those shown: a small widget with several agents shows
    // the first but opens the overview.
    return tiles.size() == 1 ? DeepLink::agent(tiles.front().id) : DeepLink::overview();
}

std::optional<WidgetSnapshot::Palette> backdropPalette(const WidgetSnapshot* snapshot) {
    if (!snapshot) return std::nullopt;
    const Tiles& tiles = tilesOf(snapshot);
    if (tiles.size() == 1) return tiles.front().palette;
    return InsightPieces::appPalette(*snapshot);
}

void paint(QPainter& painter, const QRectF& rect, const WidgetSnapshot* snapshot, WidgetFamily family,
           const WidgetContext& context, WidgetLink& links) {
    const WidgetInk ink{context.dark};
    links.setWidgetUrl(widgetUrl(snapshot));
    WidgetBackdrop::paint(painter, rect, backdropPalette(snapshot), context.dark);
    const QRectF box = rect.adjusted(kContentMargin, kContentMargin, -kContentMargin, -kContentMargin);
    const Tiles& tiles = tilesOf(snapshot);
    // Past this return the snapshot is not null, since a null one has no tiles; the grid's
    // dereference below depends on that.
    if (tiles.empty()) {
        WidgetEmpty::paint(painter, box, kSymbol, emptyText(snapshot), ink);
        return;
    }
    painter.save();
    switch (family) {
    case WidgetFamily::small:
        AgentTile::paint(painter, box, tiles.front(), context.now, 24, true, ink);
        break;
    case WidgetFamily::medium: {
        const std::size_t shown = std::min<std::size_t>(tiles.size(), 2);
        const double width = (box.width() - kSpacing) / 2;
        // The cards are as tall as a stacked tile with its padding, or the box if that is lower,
        // and sit centred on the box's middle line.
        const double height = std::min(box.height(), AgentTile::height(22, true) + 2 * kPad);
        for (std::size_t i = 0; i < shown; ++i)
            card(painter, QRectF(box.left() + double(i) * (width + kSpacing), box.center().y() - height / 2, width, height),
                 tiles[i], context.now, 22, true, ink, links);
        break;
    }
    case WidgetFamily::large:
    case WidgetFamily::extraLarge:
        grid(painter, box, *snapshot, tiles, columns(family), context, links);
        break;
    }
    painter.restore();
}

}  // namespace corvwidgets::AgentsWidgetView

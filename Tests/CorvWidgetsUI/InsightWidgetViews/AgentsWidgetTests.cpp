// The agents widget and the pieces it is built from: the wrapping flow, Claude's palette, the tile's
// figures, the grid's first-fit rows and what each size links to.
#include "CorvWidgetsUI/InsightWidgetViews/AgentTile.h"
#include "CorvWidgetsUI/InsightWidgetViews/AgentsWidgetView.h"
#include "CorvWidgetsUI/InsightWidgetViews/InsightPieces.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLocale>
#include <QPainter>

namespace corvwidgets::agents_widget_tests {
namespace {

using WS = WidgetSnapshot;
// A fixed present, so that ages such as a tile's last activity do not depend on the real clock.
constexpr double kNow = 1'766'000'000;

// Light, dark and brand share one colour, so comparing the brand alone tells which palette was
// picked.
WS::Palette palette(const char* brand) { return {.light = {brand}, .dark = {brand}, .brand = brand, .accent = std::nullopt}; }

// The id doubles as the name, and the last activity lies 600 seconds before kNow. With working
// left at 0 the tile counts as idle.
WS::Tile tile(const char* id, int64_t working = 0, int64_t sessions = 3) {
    return {.id = id, .name = id, .palette = palette("#123456"), .sessions = sessions, .tokens7d = 1'200'000,
            .cost7d = 4.5, .last = kNow - 600, .working = working};
}

// The tiles list is set even when it is empty, which is not the same as a default snapshot, where
// it is absent; the empty texts depend on that difference.
WS withTiles(std::vector<WS::Tile> tiles) {
    WS s;
    s.generatedAt = kNow;
    s.tiles = std::move(tiles);
    return s;
}

TEST(WidgetFlow, WrapsOnlyPastTheEdge) {
    // With gaps of 4, width 74 puts the third child at y = 14 + 4 = 18, below the tallest of the
    // first line, for a height of 18 + 8 = 26. At 73 the second child wraps as well: y = 10 + 4 =
    // 14, then 14 + 14 + 4 = 32.
    const std::vector<QSizeF> sizes{{40, 10}, {30, 14}, {50, 8}};
    struct Case {
        double width;
        std::vector<QPointF> positions;
        QSizeF size;
    } cases[] = {
        {InsightPieces::kOpenWidth, {{0, 0}, {44, 0}, {78, 0}}, {128, 14}},  // open: one line, the sum plus gaps
        {74, {{0, 0}, {44, 0}, {0, 18}}, {74, 26}},                          // 44 + 30 ends exactly at the edge: stays
        {73, {{0, 0}, {0, 14}, {0, 32}}, {73, 40}},                          // a line as tall as its tallest child
        {0, {{0, 0}, {0, 14}, {0, 32}}, {0, 40}},                            // no width: one child a line, never wrapped alone
    };
    for (const auto& c : cases) {
        const auto f = InsightPieces::flow(sizes, c.width, 4, 4);
        EXPECT_EQ(f.positions, c.positions) << c.width;
        EXPECT_EQ(f.size, c.size) << c.width;
    }
    // Without children the flow still reports the width it was given, except that an open width
    // becomes 0.
    EXPECT_EQ(InsightPieces::flow({}, 120, 4, 4).size, QSizeF(120, 0));
    EXPECT_EQ(InsightPieces::flow({}, InsightPieces::kOpenWidth, 4, 4).size, QSizeF(0, 0));
}

// Sources are added from weakest to strongest, so each step must override the one before: the
// built-in fallback, the snapshot's own palette, the claude tile, then the claude choice. The
// claude tile stands second in its list, so taking the first tile would fail.
TEST(WidgetPieces, ClaudePaletteFirstMatchWins) {
    WS s;
    EXPECT_EQ(InsightPieces::claudePalette(s), InsightPieces::corvFallback());
    s.corv = palette("#000001");
    EXPECT_EQ(InsightPieces::claudePalette(s).brand, "#000001");
    s.tiles = {tile("codex"), tile("claude")};
    s.tiles->back().palette = palette("#000002");
    EXPECT_EQ(InsightPieces::claudePalette(s).brand, "#000002");
    s.choices = {{.id = "agent:claude", .name = "Claude Code", .agent = "claude", .palette = palette("#000003")}};
    EXPECT_EQ(InsightPieces::claudePalette(s).brand, "#000003");
}

TEST(AgentsWidget, EmptyTexts) {
    // A default-constructed QLocale holds the current default. It is put back below because the
    // default is shared by the whole process and would leak into later tests.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    WS noLists, empty = withTiles({}), focused = withTiles({});
    focused.focus = WS::Focus{.names = {"Codex", "Gemini CLI"}};
    // No snapshot and a snapshot without a tiles list read the same; only a list that is present
    // but empty says that no agents were found.
    EXPECT_EQ(AgentsWidgetView::emptyText(nullptr), "Open Tovarin to show your agents.");
    EXPECT_EQ(AgentsWidgetView::emptyText(&noLists), "Open Tovarin to show your agents.");
    EXPECT_EQ(AgentsWidgetView::emptyText(&empty), "No agents found yet.");
    EXPECT_EQ(AgentsWidgetView::emptyText(&focused), QString::fromUtf8("Codex and Gemini CLI isn’t on this computer."));
    focused.focus->names.push_back("Amp");
    // The comma before "and" comes from the US English list format, which is why the locale is
    // fixed above.
    EXPECT_EQ(AgentsWidgetView::emptyText(&focused), QString::fromUtf8("Codex, Gemini CLI, and Amp isn’t on this computer."));
    QLocale::setDefault(saved);

    // Without a snapshot there is no palette at all, while a snapshot lacking tiles still gets
    // one.
    EXPECT_FALSE(AgentsWidgetView::backdropPalette(nullptr));
    EXPECT_EQ(AgentsWidgetView::backdropPalette(&noLists), InsightPieces::corvFallback()) << "the app palette without tiles";
}

TEST(AgentsWidget, HeaderCountsAndGridRows) {
    // Working sessions are summed over the tiles, 1 + 2 = 3; when none is working, the header
    // counts the agents instead.
    EXPECT_EQ(AgentsWidgetView::headerTrailing({tile("a", 1), tile("b", 2)}), "3 working");
    EXPECT_EQ(AgentsWidgetView::headerTrailing({tile("a")}), "1 agent");
    EXPECT_EQ(AgentsWidgetView::headerTrailing(std::vector<WS::Tile>(5, tile("a"))), "5 agents");
    EXPECT_EQ(AgentTile::sessionsText(1), "1 session");
    EXPECT_EQ(AgentTile::sessionsText(0), "0 sessions");

    // Rows are 50 tall with gaps of 10. Five tiles in two columns need three rows, 3 * 50 + 2 * 10
    // = 170, so 169 falls back to two rows at 110.
    struct Case {
        int tiles, cols;
        double height;
        int rows;
    } cases[] = {
        {5, 2, 3 * 50 + 20, 3},   // three rows needed and they fit
        {5, 2, 3 * 50 + 19, 2},   // else two
        {5, 2, 10, 1},            // the one-row candidate even when nothing fits
        {9, 2, 1000, 4},          // never more than four rows
        {10, 3, 1000, 4},
        {1, 2, 1000, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(AgentsWidgetView::gridRows(c.tiles, c.cols, c.height, 50), c.rows) << c.tiles << "/" << c.height;
    EXPECT_EQ(AgentsWidgetView::columns(WidgetFamily::large), 2);
    EXPECT_EQ(AgentsWidgetView::columns(WidgetFamily::extraLarge), 3);
}

// The two widths lie far apart on either side of the turning point, so the exact width at which
// the last activity goes is not fixed here.
TEST(AgentsWidget, TileDropsLastActivityWhenNarrow) {
    const auto t = tile("claude");
    EXPECT_TRUE(AgentTile::keepsLast(t, kNow, 400));
    EXPECT_FALSE(AgentTile::keepsLast(t, kNow, 60));
}

// What each size opens: the tiles it shows link to their agents, the rest to the only agent or the overview.
TEST(AgentsWidget, LinksOfEverySize) {
    // Here links counts the separate tile areas and widget is the address for the rest. Small has
    // no areas, so its one address goes to the agent only when there is exactly one. Extra large
    // shows three rows of three, leaving the tenth tile without a link.
    struct Case {
        WidgetFamily family;
        int tiles;
        std::size_t links;
        QString widget;
    } cases[] = {
        {WidgetFamily::small, 1, 0, "tovarin://agent/t0"},
        {WidgetFamily::small, 3, 0, "tovarin://overview"},
        {WidgetFamily::medium, 3, 2, "tovarin://overview"},
        {WidgetFamily::medium, 1, 1, "tovarin://agent/t0"},
        {WidgetFamily::large, 9, 6, "tovarin://overview"},  // 382 tall: the header and three rows of two
        {WidgetFamily::extraLarge, 10, 9, "tovarin://overview"},
        {WidgetFamily::large, 0, 0, "tovarin://overview"},
    };
    std::vector<std::string> ids;
    for (int i = 0; i < 10; ++i) ids.push_back("t" + std::to_string(i));
    for (const auto& c : cases) {
        std::vector<WS::Tile> tiles;
        for (int i = 0; i < c.tiles; ++i) tiles.push_back(tile(ids[std::size_t(i)].c_str()));
        const WS s = withTiles(tiles);
        // Painting goes into an image, so no window is needed. The painter is declared after the
        // image and is therefore destroyed first, as Qt requires of a paint device in use.
        QImage image(familySize(c.family).toSize(), QImage::Format_ARGB32_Premultiplied);
        WidgetLink links;
        QPainter p(&image);
        // The links are filled in while painting, so they can be read only after this call.
        AgentsWidgetView::paint(p, QRectF(QPointF(), familySize(c.family)), &s, c.family, {false, kNow}, links);
        EXPECT_EQ(links.widgetUrl(), c.widget) << c.tiles;
        // This must be an ASSERT: with fewer areas than expected, the loop below would index past
        // the end.
        ASSERT_EQ(links.areas().size(), c.links) << int(c.family) << "/" << c.tiles;
        // Areas come in tile order, so area i has to open agent ti.
        for (std::size_t i = 0; i < c.links; ++i) EXPECT_EQ(links.areas()[i].url, "tovarin://agent/t" + QString::number(i));
    }
}

}  // namespace
}  // namespace corvwidgets::agents_widget_tests

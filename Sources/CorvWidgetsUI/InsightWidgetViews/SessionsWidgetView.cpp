/*
 * Chooses how many session cards a widget size shows and in how much detail, then paints them and
 * registers their links. paint sets the widget's own link and the backdrop, then draws either the
 * empty state or, by family, a single card or the grid. For the medium and grid sizes the choice
 * is made by measuring: SessionCard::height is asked about one layout after another until one
 * fits, and SessionCard::paint gets the layout found. empty and cardsOf test the same conditions,
 * so past the empty state there is a snapshot and a first card.
 */
#include "CorvWidgetsUI/InsightWidgetViews/SessionsWidgetView.h"

#include "CorvWidgetsUI/Kit/WidgetBackdrop.h"
#include "CorvWidgetsUI/Kit/WidgetEmpty.h"

#include <QLocale>
#include <QPainter>
#include <QStringList>
#include <algorithm>

namespace corvwidgets::SessionsWidgetView {

namespace {

using Card = WidgetSnapshot::Card;
constexpr double kSpacing = 10, kPad = InsightPieces::kInsetPadding;

std::vector<Card> cardsOf(const WidgetSnapshot* snapshot, Shown shown) {
    if (!snapshot || !snapshot->recent) return {};
    return snapshot->cards(shown);
}

void grid(QPainter& painter, const QRectF& box, const WidgetSnapshot& snapshot, const std::vector<Card>& cards, int cols,
          Shown shown, const WidgetContext& context, WidgetLink& links) {
    const WidgetInk ink{context.dark};
    std::optional<QString> trailing;
    if (snapshot.focus) {
        QStringList names;
        for (const auto& n : snapshot.focus->names) names << QString::fromStdString(n);
        trailing = QLocale().createSeparatedList(names);
    }
    const bool favorites = shown == Shown::favorites;
    double y = box.top() + InsightPieces::header(painter, box, favorites ? "star" : "clock.arrow.circlepath",
                                                 favorites ? QStringLiteral("Favorites") : QStringLiteral("Recent sessions"),
                                                 trailing, InsightPieces::appPalette(snapshot), ink);
    y += kSpacing;
    // Cards are measured at inner because painting takes kPad off each side of the cell; measured
    // at cellWidth, the chips could wrap differently from how they are drawn.
    const double cellWidth = (box.width() - (cols - 1) * kSpacing) / cols, inner = cellWidth - 2 * kPad;
    // The first plan whose rows fit; each row as tall as its tallest card.
    const auto all = plans(int(cards.size()), cols);
    SessionCard::Plan chosen = all.back();
    std::vector<double> heights;
    for (const auto& plan : all) {
        std::vector<double> rows;
        double total = 0;
        for (int r = 0; r < plan.rows; ++r) {
            double h = 0;
            for (int c = 0; c < cols; ++c)
                if (std::size_t i = std::size_t(r * cols + c); i < cards.size())
                    h = std::max(h, SessionCard::height(cards[i], context.now, plan.chips, inner, ink.dark) + 2 * kPad);
            rows.push_back(h);
            total += h + (r ? kSpacing : 0);
        }
        // Stored before the test, so when no plan fits, the last one tried, a single row with four
        // chips, is the one drawn.
        chosen = plan;
        heights = rows;
        if (total <= box.bottom() - y) break;
    }
    for (int r = 0; r < chosen.rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const std::size_t i = std::size_t(r * cols + c);
            // The last row may be partly filled: five cards in two columns leave index 5 without a
            // card.
            if (i >= cards.size()) break;
            // Each inset is as tall as its own card, while y moves on by the tallest in the row,
            // so neighbours can end at different heights.
            const QRectF cell(box.left() + c * (cellWidth + kSpacing), y, cellWidth,
                              SessionCard::height(cards[i], context.now, chosen.chips, inner, ink.dark) + 2 * kPad);
            InsightPieces::inset(painter, cell, ink);
            SessionCard::paint(painter, cell.adjusted(kPad, kPad, -kPad, -kPad), cards[i], context.now, chosen.chips, ink);
            links.add(cell, DeepLink::session(cards[i].id));
        }
        y += heights[std::size_t(r)] + kSpacing;
    }
}

}  // namespace

std::vector<SessionCard::Plan> plans(int cards, int columns) {
    // Rounds up to whole rows. Five cards in two columns give (5 + 2 - 1) / 2 = 3 rows and so nine
    // plans: three rows with every chip, 6 and 4, then the same for two rows and for one. Chips
    // are given up before a row of cards is. No cards still gives one row, so the list is not
    // empty and grid can take its back().
    const int rows = std::clamp((cards + columns - 1) / std::max(columns, 1), 1, 4);
    std::vector<SessionCard::Plan> out;
    for (int n = rows; n >= 1; --n)
        for (int chips : {SessionCard::kEveryChip, 6, 4}) out.push_back({n, chips});
    return out;
}

std::optional<Empty> empty(const WidgetSnapshot* snapshot, Shown shown) {
    // A snapshot without its recent part gets a different text from one that has it but holds no
    // cards to show.
    if (!snapshot || !snapshot->recent) return Empty{"rectangle.stack", QStringLiteral("Open Tovarin to show your sessions.")};
    if (!snapshot->cards(shown).empty()) return std::nullopt;
    if (shown == Shown::favorites) return Empty{"star", QStringLiteral("Star a session in Tovarin to keep it here.")};
    return Empty{"rectangle.stack", QStringLiteral("No sessions yet.")};
}

std::optional<WidgetSnapshot::Palette> backdropPalette(const WidgetSnapshot* snapshot, Shown shown) {
    if (snapshot && snapshot->focus && snapshot->focus->palette) return snapshot->focus->palette;
    const auto cards = cardsOf(snapshot, shown);
    if (!cards.empty()) return cards.front().palette;
    // Must come before the last line, which dereferences the snapshot.
    if (!snapshot) return std::nullopt;
    return InsightPieces::appPalette(*snapshot);
}

void paint(QPainter& painter, const QRectF& rect, const WidgetSnapshot* snapshot, WidgetFamily family,
           const WidgetContext& context, WidgetLink& links, Shown shown) {
    const WidgetInk ink{context.dark};
    const auto cards = cardsOf(snapshot, shown);
    // Set before the empty state returns, so a widget without cards still has a link.
    links.setWidgetUrl(cards.empty() ? DeepLink::overview() : DeepLink::session(cards.front().id));
    WidgetBackdrop::paint(painter, rect, backdropPalette(snapshot, shown), context.dark);
    const QRectF box = rect.adjusted(kContentMargin, kContentMargin, -kContentMargin, -kContentMargin);
    if (const auto e = empty(snapshot, shown)) {
        WidgetEmpty::paint(painter, box, e->icon, e->text, ink);
        return;
    }
    painter.save();
    switch (family) {
    case WidgetFamily::small:
        SessionCard::paintSmall(painter, box, cards.front(), context.now, ink);
        links.add(box, DeepLink::session(cards.front().id));
        break;
    case WidgetFamily::medium: {
        // Starts from the smallest budget, 3, which stays in force when the card is too tall even
        // with that.
        int budget = kMediumBudgets[std::size(kMediumBudgets) - 1];
        for (int b : kMediumBudgets)
            if (SessionCard::height(cards.front(), context.now, b, box.width(), ink.dark) <= box.height()) {
                budget = b;
                break;
            }
        SessionCard::paint(painter, box, cards.front(), context.now, budget, ink);
        links.add(box, DeepLink::session(cards.front().id));
        break;
    }
    case WidgetFamily::large:
    case WidgetFamily::extraLarge:
        grid(painter, box, *snapshot, cards, family == WidgetFamily::extraLarge ? 2 : 1, shown, context, links);
        break;
    }
    painter.restore();
}

}  // namespace corvwidgets::SessionsWidgetView

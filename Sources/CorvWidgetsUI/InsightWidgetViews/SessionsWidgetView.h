#pragma once
// The "sessions" widget: the user's newest sessions or the ones starred in the application, as
// session cards. Small: one small card; medium: one full card with as many chips as fit; large and
// extra large: a header over a grid of one (two) columns and up to four rows, the first plan that fits.
// A card opens its session; the rest of the widget the first card's session, or the overview without
// cards. Stateless.

#include "CorvWidgetsUI/InsightWidgetViews/SessionCard.h"
#include "CorvWidgetsUI/Kit/WidgetFamily.h"
#include "CorvWidgetsUI/Kit/WidgetLink.h"

#include <QRectF>
#include <QString>
#include <optional>
#include <vector>

class QPainter;

namespace corvwidgets::SessionsWidgetView {

using Shown = WidgetSnapshot::CardsShown;

// The grid's plans, fullest first: for rows from min(⌈cards / columns⌉, 4) down to 1, every chip, 6, 4.
std::vector<SessionCard::Plan> plans(int cards, int columns);
// The medium card's chip budgets, tried in order.
inline constexpr int kMediumBudgets[] = {SessionCard::kEveryChip, 8, 6, 4, 3};
// The empty state's symbol and text; none when there are cards to show.
struct Empty {
    std::string icon;
    QString text;
    bool operator==(const Empty&) const = default;
};
std::optional<Empty> empty(const WidgetSnapshot* snapshot, Shown shown);
// The backdrop's palette: the focus's, else the first card's, else the snapshot's app palette; none
// without a snapshot.
std::optional<WidgetSnapshot::Palette> backdropPalette(const WidgetSnapshot* snapshot, Shown shown);

void paint(QPainter& painter, const QRectF& rect, const WidgetSnapshot* snapshot, WidgetFamily family,
           const WidgetContext& context, WidgetLink& links, Shown shown = Shown::recent);

}  // namespace corvwidgets::SessionsWidgetView

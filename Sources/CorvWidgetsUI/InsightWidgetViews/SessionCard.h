#pragma once
// A session as a card of the sessions widget. The full card: glyph, title and live state, the working
// folder (and branch when both fit) and a flowing row of chips chosen by priority to fit a budget. The
// small card: glyph and state, a two-line title, the project and four figures. A plan is one layout of
// the widget's card grid. Neither opens anything itself (the widget links them). Stateless.

#include "CorvWidgetsUI/InsightWidgetViews/InsightPieces.h"
#include "CorvWidgetsUI/Kit/WidgetInk.h"
#include "CorvWidgetsUI/WidgetSnapshot/WidgetSnapshot.h"

#include "Ludrel/Util/Dates.h"

#include <QLocale>
#include <QRectF>
#include <climits>
#include <vector>

class QPainter;

namespace corvwidgets::SessionCard {

inline constexpr int kEveryChip = INT_MAX;

struct Plan {
    int rows = 1;
    int chips = kEveryChip;
    bool operator==(const Plan&) const = default;
};

// Whole calendar days from the day of `created` to the day of `now`, never below 0.
int64_t ageDays(double created, double now, const ludrel::Calendar& calendar = ludrel::Calendar::current());
// The card's chips in display order (account, last, day, age, span, active, model, tokens, cost,
// prompts, artifacts), only those of the `maxChips` best priorities.
std::vector<InsightPieces::Chip> chips(const WidgetSnapshot::Card& card, double now, int maxChips, bool dark,
                                       const ludrel::Calendar& calendar = ludrel::Calendar::current(),
                                       const QLocale& locale = QLocale());
// Whether the folder and branch labels fit side by side in `width` (else the folder alone, cut in the middle).
bool placeWithBranch(const WidgetSnapshot::Card& card, double width);

double height(const WidgetSnapshot::Card& card, double now, int maxChips, double width, bool dark);
void paint(QPainter& painter, const QRectF& rect, const WidgetSnapshot::Card& card, double now, int maxChips,
           const WidgetInk& ink);
void paintSmall(QPainter& painter, const QRectF& rect, const WidgetSnapshot::Card& card, double now, const WidgetInk& ink);

}  // namespace corvwidgets::SessionCard

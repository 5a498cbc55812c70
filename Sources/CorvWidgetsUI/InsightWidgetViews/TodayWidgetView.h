#pragma once
// The "today" widget: today's tokens, cost at list prices, prompts and active time across all agents.
// Small: the token total large between the day and a row of figures; medium (and any larger size): the
// four figures side by side, the agents' shares of the last seven days' tokens and a footer with the
// week's totals and the sessions at work. The whole widget opens the usage screen. Stateless.

#include "CorvWidgetsUI/Kit/WidgetFamily.h"
#include "CorvWidgetsUI/Kit/WidgetLink.h"
#include "CorvWidgetsUI/WidgetSnapshot/WidgetSnapshot.h"

#include "Ludrel/Util/Dates.h"

#include <QLocale>
#include <QRectF>
#include <QString>
#include <vector>

class QPainter;

namespace corvwidgets::TodayWidgetView {

// Sessions running or waiting on a tool; open ones do not count.
int64_t workingCount(const WidgetSnapshot* snapshot);
// The abbreviated weekday, day and abbreviated month of `now`, in the locale's order ("Fri, Dec 18").
QString dayText(double now, const ludrel::Calendar& calendar = ludrel::Calendar::current(),
                const QLocale& locale = QLocale());

// The seven-day shares bar: the tiles with tokens, most first (ties keep their order), each `width`
// max(2, tokens × (W − 2 × (n − 1)) / total) and 2 apart.
struct Share {
    std::string id;
    double x = 0;
    double width = 0;
    bool operator==(const Share&) const = default;
};
std::vector<Share> shares(const std::vector<WidgetSnapshot::Tile>& tiles, double width);

void paint(QPainter& painter, const QRectF& rect, const WidgetSnapshot* snapshot, WidgetFamily family,
           const WidgetContext& context, WidgetLink& links,
           const ludrel::Calendar& calendar = ludrel::Calendar::current());

}  // namespace corvwidgets::TodayWidgetView

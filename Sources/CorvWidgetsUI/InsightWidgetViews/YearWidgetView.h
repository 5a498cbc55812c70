#pragma once
// The "year" widget ("Year in agents"): a heat map of the daily agent time over about a year, with the
// active days and hours, the streaks and, in the extra-large size, the last twelve months. Small and
// medium show the latest weeks that fit; large the whole grid in two rows of weeks; extra large the
// whole grid at full width. The whole widget opens the usage screen. Stateless.

#include "CorvWidgetsUI/InsightWidgetModel/InsightWidgetModel.h"
#include "CorvWidgetsUI/Kit/WidgetFamily.h"
#include "CorvWidgetsUI/Kit/WidgetLink.h"

#include "Ludrel/Util/Dates.h"

#include <QRectF>
#include <QString>

class QPainter;

namespace corvwidgets::YearWidgetView {

// "142 active days · 318 hours".
QString summary(const WidgetSnapshot::Year& year);
// "5 days in a row", else "Longest streak 12 days".
QString streakText(const WidgetSnapshot::Year& year);

// The two rows of the large size: weeks per row and the first week of each (the upper row starts one
// week early when the weeks are odd, so its first cell is empty).
struct Halves {
    int half = 1;
    int upperFirst = 0;
    int lowerFirst = 0;
    bool operator==(const Halves&) const = default;
};
Halves halves(const WidgetSnapshot::Year& year);
// The extra-large heat map's height (month names included) for a width.
double extraLargeMapHeight(double width);

void paint(QPainter& painter, const QRectF& rect, const WidgetSnapshot* snapshot, WidgetFamily family,
           const WidgetContext& context, WidgetLink& links,
           const ludrel::Calendar& calendar = ludrel::Calendar::current());

}  // namespace corvwidgets::YearWidgetView

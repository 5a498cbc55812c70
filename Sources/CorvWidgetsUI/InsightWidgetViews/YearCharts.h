#pragma once
// The year widget's pieces: the heat map of days (one column per week, Sunday on top), the month names
// above it, the colour key and the monthly bars. Each draws in one pass; the geometry is pure.

#include "CorvWidgetsUI/InsightWidgetModel/InsightWidgetModel.h"
#include "CorvWidgetsUI/Kit/WidgetInk.h"

#include "Ludrel/Util/Dates.h"

#include <QColor>
#include <QRectF>
#include <vector>

class QPainter;

namespace corvwidgets::YearCharts {

// A day's accent opacity: √(value / max) × 0.82 + 0.18, none for a day without activity.
std::optional<double> heatOpacity(int64_t value, int64_t maxValue);

// The columns (0 = the first shown) that get a month name: those holding a month's first day, at
// least 26 points after the previous label.
struct MonthLabel {
    int column = 0;
    int month = 1;
    bool operator==(const MonthLabel&) const = default;
};
std::vector<MonthLabel> monthLabels(const WidgetSnapshot::Year& year, const YearGridFit& fit, int first,
                                    const ludrel::Calendar& calendar);

// The week in the first column of a heat map that ends with today's week.
int recentFirst(const WidgetSnapshot::Year& year, int weeks);

void paintGrid(QPainter& painter, QPointF topLeft, const WidgetSnapshot::Year& year, const YearGridFit& fit, int first,
               const QColor& accent, const WidgetInk& ink);
constexpr double kMonthStrip = 11;
void paintMonthLabels(QPainter& painter, QPointF topLeft, const WidgetSnapshot::Year& year, const YearGridFit& fit,
                      int first, const WidgetInk& ink, const ludrel::Calendar& calendar);
// "Less", five squares, "More"; returns its size (drawn with its right edge at `right`).
QSizeF paintLegend(QPainter& painter, double right, double top, const QColor& accent, const WidgetInk& ink,
                   bool measureOnly = false);
void paintMonthBars(QPainter& painter, const QRectF& rect, const std::vector<WidgetSnapshot::Year::MonthTotal>& months,
                    const QColor& accent, const WidgetInk& ink, const ludrel::Calendar& calendar);

}  // namespace corvwidgets::YearCharts

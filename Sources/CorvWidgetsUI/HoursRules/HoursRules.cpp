/*
 * Reduces the hour grid to a weekday name and the chart's width to a height; neither function
 * keeps state.
 */
#include "CorvWidgetsUI/HoursRules/HoursRules.h"

#include "CorvWidgetsUI/InsightWidgetModel/InsightWidgetModel.h"

#include <algorithm>

namespace corvwidgets::HoursRules {

std::optional<QString> busiestDay(const std::vector<std::vector<int64_t>>& grid, const QLocale& locale) {
    const auto sums = WidgetHours::byDay(grid);
    const auto best = std::max_element(sums.begin(), sums.end());  // the first of equal sums
    // A grid that is not 7 × 24 has all sums 0, so it ends here too.
    if (best == sums.end() || *best <= 0) return std::nullopt;
    const int row = int(best - sums.begin());
    return locale.dayName(row == 0 ? 7 : row, QLocale::LongFormat);  // Qt counts Monday 1 … Sunday 7
}

// Width 366 gives 336 * 7 / 24 + 12 = 110.
double punchCardHeight(double width, int limit) { return std::min((width - 30) * 7 / 24 + 12, double(limit)); }

}  // namespace corvwidgets::HoursRules

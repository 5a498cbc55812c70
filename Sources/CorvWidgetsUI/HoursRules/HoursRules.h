#pragma once
// Two rules of the hours widget ("When you work"): the name of the busiest weekday among its figures,
// and the height of its weekday-by-hour punch card for a width.

#include <QLocale>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace corvwidgets::HoursRules {

// The locale's full name of the weekday whose row sums highest (row 0 is Sunday, whatever the
// locale's first day of the week); the earlier row on a tie; none when every sum is 0 or below.
std::optional<QString> busiestDay(const std::vector<std::vector<int64_t>>& grid, const QLocale& locale = QLocale());

// The width less the 30-point label column shared by 24 hour columns, seven rows as tall as a column
// is wide, plus 12; never above `limit`.
double punchCardHeight(double width, int limit);

}  // namespace corvwidgets::HoursRules

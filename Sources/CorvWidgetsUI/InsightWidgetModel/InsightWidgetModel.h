#pragma once
// Figures the insight widgets derive from a snapshot, computed the same way in every widget and in
// both programs: the year grid's fit into a box and the hour grid's peak and sums. (The card lists,
// week totals, streaks, busiest weekday and month totals are members of the snapshot's records and
// are defined beside these.) Pure; any thread.

#include "CorvWidgetsUI/WidgetSnapshot/WidgetSnapshot.h"

#include <array>
#include <optional>
#include <vector>

namespace corvwidgets {

// The largest heat grid of seven rows that fits a box. A grid of n cells spans n − 0.2 pitches.
struct YearGridFit {
    int weeks = 1;
    double pitch = 0;
    bool operator==(const YearGridFit&) const = default;

    static YearGridFit fit(double width, double height, double minPitch, int maxWeeks);
    double width() const { return (weeks - 0.2) * pitch; }
    double height() const { return 6.8 * pitch; }
};

// The weekday × hour prompt grid. Only a grid of exactly 7 rows of 24 is one; any other shape counts
// as no grid (no peak, all sums 0), as the hours widget shows it.
namespace WidgetHours {

using Grid = std::vector<std::vector<int64_t>>;

struct Peak {
    int weekday = 0;  // row, 0 = Sunday
    int hour = 0;
    int64_t prompts = 0;
    bool operator==(const Peak&) const = default;
};

bool isGrid(const Grid& grid);
// The first largest cell in weekday-then-hour order; none when no cell is above 0.
std::optional<Peak> peak(const Grid& grid);
std::array<int64_t, 24> byHour(const Grid& grid);
std::array<int64_t, 7> byDay(const Grid& grid);
int64_t total(const Grid& grid);

}  // namespace WidgetHours

}  // namespace corvwidgets

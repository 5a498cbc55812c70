/*
 * Turns a snapshot's raw records into the figures the widgets draw. The card list and the week
 * total read the optional lists of the snapshot, while the year functions walk one flat array of
 * daily values in which index / 7 is the week and index % 7 the weekday. The hour functions sum or
 * scan a weekday-by-hour grid and first pass it through isGrid(), so that a wrong shape yields
 * zeros or none instead of an index out of range. Nothing here changes the snapshot.
 */
#include "CorvWidgetsUI/InsightWidgetModel/InsightWidgetModel.h"

#include "Ludrel/Util/Dates.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace corvwidgets {

using WS = WidgetSnapshot;

// ---- Cards and week ----

std::vector<WS::Card> WS::cards(CardsShown shown) const {
    // A copy, so sorting it and moving cards out of it leave the snapshot's own list as it was.
    std::vector<Card> sorted = recent.value_or(std::vector<Card>{});
    // Cards without a date count as minus infinity and go last; the stable sort keeps the incoming
    // order among equal dates.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Card& a, const Card& b) {
        double ua = a.updated.value_or(-std::numeric_limits<double>::infinity());
        double ub = b.updated.value_or(-std::numeric_limits<double>::infinity());
        return ua > ub;
    });
    std::vector<Card> out;
    if (shown == CardsShown::favorites) {
        for (auto& card : sorted)
            if (card.favorite) out.push_back(std::move(card));
        return out;
    }
    // Counting in sorted order keeps each agent's newest cards, and the agents stay mixed by date.
    std::map<std::string, int> perAgent;
    for (auto& card : sorted)
        if (++perAgent[card.agent] <= newestPerAgent) out.push_back(std::move(card));
    return out;
}

std::optional<WS::Week> WS::week() const {
    if (!tiles || tiles->empty()) return std::nullopt;
    Week w;
    for (const auto& tile : *tiles) {
        w.tokens += tile.tokens7d;
        // The cost stays none until some tile has one, which keeps an unknown cost apart from a
        // cost of 0.
        if (tile.cost7d) w.cost = w.cost.value_or(0) + *tile.cost7d;
    }
    return w;
}

// ---- Year ----

int64_t WS::Year::value(int64_t index) const {
    if (index < 0 || index >= static_cast<int64_t>(values.size())) return 0;
    return values[static_cast<std::size_t>(index)];
}

int64_t WS::Year::maxValue() const {
    // Starting at 1 keeps the result usable as a divisor for an empty or all-zero year.
    int64_t top = 1;
    for (int64_t v : values) top = std::max(top, v);
    return top;
}

int64_t WS::Year::currentStreak() const {
    int64_t i = todayIndex();
    if (i < 0) return 0;
    // A today without activity does not end the streak: with today last, the values 0, 3, 5, 0
    // still give 2. The index must lie inside `values`, as it is used unchecked.
    if (values[static_cast<std::size_t>(i)] == 0) {
        if (i == 0) return 0;
        --i;
    }
    int64_t count = 0;
    for (; i >= 0 && values[static_cast<std::size_t>(i)] > 0; --i) ++count;
    return count;
}

int64_t WS::Year::longestStreak() const {
    int64_t best = 0, run = 0;
    for (int64_t v : values) {
        run = v > 0 ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

std::optional<int> WS::Year::busiestWeekday() const {
    int64_t sums[7] = {};
    // Takes index 0 as weekday 0, so `start` has to fall on that weekday; date() relies on the
    // same layout.
    for (std::size_t i = 0; i < values.size(); ++i) sums[i % 7] += values[i];
    int64_t top = *std::max_element(sums, sums + 7);
    if (top <= 0) return std::nullopt;
    return static_cast<int>(std::find(sums, sums + 7, top) - sums);
}

std::vector<WS::Year::MonthTotal> WS::Year::byMonth(int count, const ludrel::Calendar& calendar) const {
    std::vector<MonthTotal> out;
    if (count <= 0 || !std::isfinite(start)) return out;
    // An empty year counts as its first day alone, so the months then end with that of `start`.
    int64_t lastOffset = values.empty() ? 0 : static_cast<int64_t>(values.size()) - 1;
    double lastDay = calendar.startOfDay(start, lastOffset);
    ludrel::Calendar::Civil last = calendar.civil(lastDay);

    // Keyed by the exact instant a month starts; the lookup below finds a total only if
    // startOfDate() gives the same number.
    std::map<double, int64_t> totals;
    double day = start;
    double monthStart = calendar.startOfMonth(start);
    int month = calendar.civil(day).month;
    for (int64_t v : values) {
        if (v > 0) totals[monthStart] += v;
        // Steps by calendar day, not by a fixed number of seconds, so days of 23 or 25 hours do
        // not shift the later ones.
        double next = calendar.startOfDay(day, 1);
        int nextMonth = calendar.civil(next).month;
        if (nextMonth != month) monthStart = calendar.startOfMonth(next);
        day = next;
        month = nextMonth;
    }
    for (int j = 0; j < count; ++j) {
        // The month number may drop to 0 or below: February with count 4 starts at 2 - 3 = -1,
        // which startOfDate() has to read as November of the year before.
        double m = calendar.startOfDate(last.year, last.month - (count - 1 - j), 1);
        auto it = totals.find(m);
        out.push_back(MonthTotal{m, it == totals.end() ? 0 : it->second});
    }
    return out;
}

std::optional<double> WS::Year::date(int week, int weekday, const ludrel::Calendar& calendar) const {
    if (!std::isfinite(start)) return std::nullopt;
    return calendar.startOfDay(start, static_cast<int64_t>(week) * 7 + weekday);
}

// ---- Year grid fit ----

YearGridFit YearGridFit::fit(double width, double height, double minPitch, int maxWeeks) {
    // Written as negations so that NaN fails as well.
    if (!(width > 0) || !(height > 0) || !(minPitch > 0)) return YearGridFit{1, 0};
    // Width 100 at pitch 10 gives floor(10.2) = 10 weeks, which span 9.8 pitches; the final pitch
    // may then grow to 100 / 9.8, if the height allows.
    double columns = std::floor(width / minPitch + 0.2);
    // Clamped before the cast, so a huge quotient cannot overflow int; the inner max keeps the
    // upper bound from falling below 1, as std::clamp requires.
    int weeks = static_cast<int>(std::clamp(columns, 1.0, static_cast<double>(std::max(maxWeeks, 1))));
    return YearGridFit{weeks, std::min(width / (weeks - 0.2), height / 6.8)};
}

// ---- Hours ----

namespace WidgetHours {

bool isGrid(const Grid& grid) {
    if (grid.size() != 7) return false;
    for (const auto& row : grid)
        if (row.size() != 24) return false;
    return true;
}

std::optional<Peak> peak(const Grid& grid) {
    if (!isGrid(grid)) return std::nullopt;
    std::optional<Peak> best;
    for (int d = 0; d < 7; ++d)
        for (int h = 0; h < 24; ++h) {
            int64_t n = grid[d][h];
            if (n > 0 && (!best || n > best->prompts)) best = Peak{d, h, n};
        }
    return best;
}

std::array<int64_t, 24> byHour(const Grid& grid) {
    std::array<int64_t, 24> sums{};
    if (!isGrid(grid)) return sums;
    for (const auto& row : grid)
        for (int h = 0; h < 24; ++h) sums[h] += row[h];
    return sums;
}

std::array<int64_t, 7> byDay(const Grid& grid) {
    std::array<int64_t, 7> sums{};
    if (!isGrid(grid)) return sums;
    for (int d = 0; d < 7; ++d)
        for (int64_t n : grid[d]) sums[d] += n;
    return sums;
}

int64_t total(const Grid& grid) {
    int64_t sum = 0;
    for (int64_t n : byDay(grid)) sum += n;
    return sum;
}

}  // namespace WidgetHours

}  // namespace corvwidgets

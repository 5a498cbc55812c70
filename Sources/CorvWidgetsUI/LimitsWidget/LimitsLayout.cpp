/*
 * Decides what the limits widget shows without painting anything. Records are first filtered to
 * those with windows, and the grid, link and backdrop all start from that result, so they agree on
 * which record comes first. For the large sizes it also lists the candidate plans, which the view
 * tries in the order given here.
 */
#include "CorvWidgetsUI/LimitsWidget/LimitsLayout.h"

#include "CorvWidgetsUI/Kit/WidgetLink.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>

namespace corvwidgets::LimitsLayout {

const std::vector<LimitsDetail>& compactDetails() {
    static const std::vector<LimitsDetail> list{{2, true}, {2, false}, {1, true}, {1, false}};
    return list;
}

const std::vector<LimitsDetail>& largeDetails() {
    static const std::vector<LimitsDetail> list{{2, true}, {2, false}, {1, true}};
    return list;
}

static bool anyWindows(const std::vector<Agent>& agents) {
    return std::any_of(agents.begin(), agents.end(), [](const Agent& a) { return !a.windows.empty(); });
}

std::vector<Agent> recordsShown(const WidgetSnapshot* snapshot) {
    if (!snapshot) return {};
    // With no windows anywhere the records are kept for their notes; filtering would leave nothing
    // to show.
    if (!anyWindows(snapshot->agents)) return snapshot->agents;
    std::vector<Agent> out;
    for (const auto& a : snapshot->agents)
        if (!a.windows.empty()) out.push_back(a);
    return out;
}

int columns(WidgetFamily family) { return family == WidgetFamily::extraLarge ? 3 : 2; }

std::vector<Agent> gridRecords(const WidgetSnapshot& snapshot, WidgetFamily family) {
    std::vector<Agent> grid = recordsShown(&snapshot);
    // Two rows at most: 4 records with two columns, 6 with three.
    const std::size_t most = std::size_t(2 * columns(family));
    if (grid.size() > most) grid.resize(most);
    return grid;
}

std::vector<Agent> noteRecords(const WidgetSnapshot& snapshot) {
    // In this case the grid already holds the records with their notes, so listing them again
    // below it would show them twice.
    if (!anyWindows(snapshot.agents)) return {};
    std::vector<Agent> out;
    for (const auto& a : snapshot.agents)
        if (a.windows.empty() && out.size() < 2) out.push_back(a);
    return out;
}

std::vector<Plan> plans(const WidgetSnapshot& snapshot, WidgetFamily family) {
    const int cols = columns(family);
    const int grid = int(gridRecords(snapshot, family).size());
    // Rounds up: 5 records in three columns give (5 + 2) / 3 = 2 rows. An empty grid still gives
    // one, so the list of plans is never empty.
    const int most = std::max(1, (grid + cols - 1) / cols);
    const std::vector<int> noteCounts = noteRecords(snapshot).empty() ? std::vector<int>{0} : std::vector<int>{2, 1, 0};
    std::vector<Plan> out;
    // The innermost loop changes first, so notes shrink before windows or reset lines go, and a
    // whole row is given up last. Two rows with notes make 2 × 3 × 3 = 18 plans.
    for (int rows = most; rows >= 1; --rows)
        for (const auto& detail : largeDetails())
            for (int lines : noteCounts) out.push_back({rows, detail, lines});
    return out;
}

QString joinedNames(const std::vector<std::string>& names) {
    QStringList list;
    for (const auto& n : names) list << QString::fromStdString(n);
    return QLocale().createSeparatedList(list);
}

QString emptyText(const WidgetSnapshot* snapshot) {
    if (!snapshot) return QStringLiteral("Open Tovarin to show your limits.");
    if (snapshot->focus)
        return QStringLiteral("No limits from ") + joinedNames(snapshot->focus->names) + QStringLiteral(" yet.");
    return QStringLiteral("No agent reports usage limits yet.");
}

QString widgetUrl(const WidgetSnapshot* snapshot) {
    const auto shown = recordsShown(snapshot);
    if (!shown.empty()) return DeepLink::agent(shown.front());
    // Reached only when there are no records, so the agent the snapshot is narrowed to stands in
    // for the first one.
    if (snapshot && snapshot->focus && snapshot->focus->agent) return DeepLink::agent(*snapshot->focus->agent);
    // Nothing names an agent: the overview, not an agent link without an agent.
    return DeepLink::overview();
}

std::optional<WidgetSnapshot::Palette> backdrop(const WidgetSnapshot* snapshot) {
    const auto shown = recordsShown(snapshot);
    if (!shown.empty()) return shown.front().palette;
    if (snapshot && snapshot->focus) return snapshot->focus->palette;
    return std::nullopt;
}

}  // namespace corvwidgets::LimitsLayout

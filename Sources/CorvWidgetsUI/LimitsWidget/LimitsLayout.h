#pragma once
// What the limits widget shows, as pure functions of the snapshot: which records, the detail levels
// the small and medium sizes try, the large sizes' plans in the order they are tried, the widget's
// own link, its backdrop and its empty sentence. The view (LimitsWidgetView) paints the first
// candidate that fits.

#include "CorvWidgetsUI/Kit/WidgetFamily.h"
#include "CorvWidgetsUI/WidgetSnapshot/WidgetSnapshot.h"

#include <QString>
#include <optional>
#include <vector>

namespace corvwidgets {

struct LimitsDetail {
    int windows = 2;     // at most this many windows per block
    bool resets = true;  // reset lines shown
    bool operator==(const LimitsDetail&) const = default;
};

namespace LimitsLayout {

using Agent = WidgetSnapshot::Agent;

struct Plan {
    int rows = 1;
    LimitsDetail detail;
    int noteLines = 0;  // line limit of each note line; 0 hides the notes
    bool operator==(const Plan&) const = default;
};

// The small and medium sizes' detail levels, richest first.
const std::vector<LimitsDetail>& compactDetails();
// The large sizes' detail levels, richest first.
const std::vector<LimitsDetail>& largeDetails();

// The records with a window; every record when none has one. Data order.
std::vector<Agent> recordsShown(const WidgetSnapshot* snapshot);
int columns(WidgetFamily family);
// The large grid's records: those with windows (the note records when none has one), at most two rows.
std::vector<Agent> gridRecords(const WidgetSnapshot& snapshot, WidgetFamily family);
// The note lines under the grid: the first two records without windows, when some record has windows.
std::vector<Agent> noteRecords(const WidgetSnapshot& snapshot);
// Every row count from the most down to 1, each detail level, each note-line count: in trial order.
std::vector<Plan> plans(const WidgetSnapshot& snapshot, WidgetFamily family);

// The sentence without records: no data, a narrowed snapshot, or none reporting limits.
QString emptyText(const WidgetSnapshot* snapshot);
// "tovarin://agent/" + the first shown record's agent; the focus agent without records; else the
// overview.
QString widgetUrl(const WidgetSnapshot* snapshot);
std::optional<WidgetSnapshot::Palette> backdrop(const WidgetSnapshot* snapshot);

// The locale's list of names: "A", "A and B", "A, B and C".
QString joinedNames(const std::vector<std::string>& names);

}  // namespace LimitsLayout
}  // namespace corvwidgets

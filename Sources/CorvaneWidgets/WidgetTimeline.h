#pragma once
// A widget's timeline: the entries it is drawn for and when its data is read again. A ticking kind
// gets 15 entries a minute apart so its times move on; every kind reads the file again 900 seconds
// after the timeline was made at the latest (sooner when the file is replaced or the app asks).

#include "CorvWidgetsUI/WidgetSnapshot/WidgetSnapshot.h"

#include <optional>
#include <vector>

namespace corvwidgets::host {

struct SnapshotEntry {
    double date = 0;
    std::optional<WidgetSnapshot> snapshot;
    WidgetSnapshot::CardsShown shown = WidgetSnapshot::CardsShown::recent;
};

struct Timeline {
    std::vector<SnapshotEntry> entries;
    double reloadAt = 0;
};

inline constexpr double kReloadAfter = 900;
inline constexpr double kTick = 60;

Timeline entries(const std::optional<WidgetSnapshot>& snapshot, WidgetSnapshot::CardsShown shown, bool ticking,
                 double now);

}  // namespace corvwidgets::host

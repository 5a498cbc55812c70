/*
 * Makes one entry, or for a ticking kind 15 (from now = 1000: 1000, 1060, up to 1840), and sets
 * the reload 900 s ahead.
 */
#include "CorvaneWidgets/WidgetTimeline.h"

namespace corvwidgets::host {

Timeline entries(const std::optional<WidgetSnapshot>& snapshot, WidgetSnapshot::CardsShown shown, bool ticking,
                 double now) {
    Timeline t;
    const int count = ticking ? 15 : 1;
    t.entries.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) t.entries.push_back({now + i * kTick, snapshot, shown});
    t.reloadAt = now + kReloadAfter;
    return t;
}

}  // namespace corvwidgets::host

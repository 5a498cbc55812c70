#pragma once
// Which screens of the recent sidebar selections are kept, their use stamps and since when each is
// hidden: least-recently-used eviction beyond the limit, screens built ahead with stamp 0, a trim of
// screens hidden for a while and a trim of every hidden screen on memory pressure. Plain bookkeeping
// with an injected clock; the widget that holds the screens is KeptScreens.

#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Corvane/Store/Navigation.h"

namespace corvane {

class KeptScreensModel {
public:
    // `now`: seconds of a monotonic clock.
    KeptScreensModel(int limit, std::function<double()> now);

    // The selection became `item`: stamp it, admit it, evict beyond the limit, switch activities
    // (through `setActive`), and start the hidden time of the others. Returns the evicted items.
    std::vector<SidebarItem> touch(const SidebarItem& item);
    // Drops the screens other than `selection` hidden at least `seconds` ago; returns them.
    std::vector<SidebarItem> trim(double seconds, const SidebarItem& selection);
    // Builds a screen ahead (stamp 0, hidden from now); false when kept already or the limit is reached.
    bool admitAhead(const SidebarItem& item);

    const std::vector<SidebarItem>& kept() const { return kept_; }
    int clock() const { return clock_; }
    int stamp(const SidebarItem& item) const;
    std::optional<double> hiddenAt(const SidebarItem& item) const;
    bool contains(const SidebarItem& item) const;
    int limit() const { return limit_; }

    // Called with (item, active) for every kept screen whose activity must change.
    std::function<void(const SidebarItem&, bool)> setActive;

private:
    void forget(const SidebarItem& item);
    int limit_;
    std::function<double()> now_;
    std::vector<SidebarItem> kept_;
    std::unordered_map<SidebarItem, int> lastUsed_;
    std::unordered_map<SidebarItem, double> hiddenAt_;
    int clock_ = 0;
};

}  // namespace corvane

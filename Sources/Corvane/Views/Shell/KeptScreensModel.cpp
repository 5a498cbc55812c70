/*
 * Tracks the kept items in a list, with a use stamp and a hidden time beside it, and never touches
 * a widget. Each touch() raises a counter, so a larger stamp means a later use. Items leave
 * through forget(), which clears all three containers together, and the caller must discard the
 * screens of the items returned.
 */
#include "Corvane/Views/Shell/KeptScreensModel.h"

#include <algorithm>

namespace corvane {

KeptScreensModel::KeptScreensModel(int limit, std::function<double()> now) : limit_(limit), now_(std::move(now)) {}

bool KeptScreensModel::contains(const SidebarItem& item) const {
    return std::find(kept_.begin(), kept_.end(), item) != kept_.end();
}

int KeptScreensModel::stamp(const SidebarItem& item) const {
    auto it = lastUsed_.find(item);
    return it == lastUsed_.end() ? 0 : it->second;
}

std::optional<double> KeptScreensModel::hiddenAt(const SidebarItem& item) const {
    auto it = hiddenAt_.find(item);
    if (it == hiddenAt_.end()) return std::nullopt;
    return it->second;
}

void KeptScreensModel::forget(const SidebarItem& item) {
    kept_.erase(std::remove(kept_.begin(), kept_.end(), item), kept_.end());
    lastUsed_.erase(item);
    hiddenAt_.erase(item);
}

std::vector<SidebarItem> KeptScreensModel::touch(const SidebarItem& item) {
    ++clock_;
    lastUsed_[item] = clock_;
    if (!contains(item)) kept_.push_back(item);
    std::vector<SidebarItem> evicted;
    // At least one, so the item just touched stays even with a limit of 0.
    const size_t cap = size_t(std::max(1, limit_));
    while (kept_.size() > cap) {
        const SidebarItem* victim = nullptr;
        int best = 0;
        for (const SidebarItem& k : kept_) {
            if (k == item) continue;
            const int s = stamp(k);
            // The lowest stamp goes first: of stamps 4, 0 and 6 it is 0, a screen built ahead and
            // not yet visited. On a tie the one admitted earlier goes.
            if (!victim || s < best) {
                victim = &k;
                best = s;
            }
        }
        if (!victim) break;
        // Copied because `victim` points into kept_, which forget() changes.
        const SidebarItem v = *victim;
        evicted.push_back(v);
        forget(v);
    }
    if (setActive) {
        for (const SidebarItem& k : kept_) setActive(k, k == item);
    }
    const double t = now_();
    hiddenAt_.erase(item);
    for (const SidebarItem& k : kept_) {
        // An item that was hidden already keeps its first time, so moving between other screens
        // does not postpone its trim.
        if (!(k == item) && !hiddenAt_.count(k)) hiddenAt_[k] = t;
    }
    return evicted;
}

std::vector<SidebarItem> KeptScreensModel::trim(double seconds, const SidebarItem& selection) {
    const double t = now_();
    std::vector<SidebarItem> stale;
    for (const SidebarItem& k : kept_) {
        if (k == selection) continue;
        auto it = hiddenAt_.find(k);
        const double since = it == hiddenAt_.end() ? t : it->second;
        if (t - since >= seconds) stale.push_back(k);
    }
    // Done after the loop, since forgetting an item would upset the iteration over kept_.
    for (const SidebarItem& k : stale) forget(k);
    return stale;
}

bool KeptScreensModel::admitAhead(const SidebarItem& item) {
    if (contains(item) || int(kept_.size()) >= limit_) return false;
    if (setActive) setActive(item, false);
    kept_.push_back(item);
    // Real stamps begin at 1, so this ranks below any visited screen.
    lastUsed_[item] = 0;
    hiddenAt_[item] = now_();
    return true;
}

}  // namespace corvane

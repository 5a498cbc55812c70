/*
 * Keeps one pending anchor in a static slot: record replaces it and take empties it.
 */
#include "Views/Components/PopupAnchor.h"

#include "Views/Components/Tooltips.h"

namespace corvane::PopupAnchor {
namespace {
std::optional<Next>& slot() {
    static std::optional<Next> n;
    return n;
}
}  // namespace

void record(const QRectF& rect, QWidget* window) { slot() = Next{rect, window, ScrollActivity::uptime()}; }

std::optional<QRectF> take(QWidget* window) {
    std::optional<Next> n = slot();
    slot().reset();
    // The QPointer reads null once the window is destroyed, so a new window at the same address
    // can't match.
    if (!n || !n->window || n->window != window || ScrollActivity::uptime() - n->time >= 0.5) return std::nullopt;
    return n->rect;
}

const std::optional<Next>& peek() { return slot(); }

}  // namespace corvane::PopupAnchor

#include "Corvane/Views/Overlay/FindKey.h"

#include <QWidget>
#include <map>

namespace corvane::FindKey {

namespace {
// Claims by window; a window's claim goes with the window.
std::map<const QWidget*, std::function<bool()>>& claims() {
    static std::map<const QWidget*, std::function<bool()>> m;
    return m;
}
}  // namespace

void claim(QWidget* window, std::function<bool()> handler) {
    if (!window) return;
    auto [it, fresh] = claims().insert_or_assign(window, std::move(handler));
    if (fresh) QObject::connect(window, &QObject::destroyed, [window] { claims().erase(window); });
}

bool route(QWidget* window) {
    auto it = claims().find(window);
    if (it == claims().end() || !it->second) return false;
    // A copy: the handler may claim again while it runs.
    const std::function<bool()> handler = it->second;
    return handler();
}

}  // namespace corvane::FindKey

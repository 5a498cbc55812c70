/*
 * Keeps at most one waiting tab per session id in a process-wide map. A request is stored and then
 * announced through a signal, and taking it removes it, so each request is used once.
 */
#include "Corvane/Store/SessionDetailState.h"

#include <unordered_map>

namespace corvane {

QString detailTabTitle(DetailTab tab) {
    switch (tab) {
    case DetailTab::conversation: return QStringLiteral("Conversation");
    case DetailTab::prompts: return QStringLiteral("Prompts");
    case DetailTab::artifacts: return QStringLiteral("Artifacts");
    case DetailTab::insights: return QStringLiteral("Insights");
    }
    return {};
}

namespace SessionDetailState {
namespace {
std::unordered_map<std::string, DetailTab>& requests() {
    static std::unordered_map<std::string, DetailTab> map;
    return map;
}
}  // namespace

void requestInitialTab(const std::string& sessionID, DetailTab tab) {
    // A second request for the same session replaces the first. The entry must be stored before
    // the signal, so that a directly connected receiver can already take it.
    requests()[sessionID] = tab;
    Q_EMIT Requests::instance().made(sessionID);
}

Requests& Requests::instance() {
    static Requests requests;
    return requests;
}

std::optional<DetailTab> takeInitialTab(const std::string& sessionID) {
    auto it = requests().find(sessionID);
    if (it == requests().end()) return std::nullopt;
    DetailTab tab = it->second;
    requests().erase(it);
    return tab;
}
}  // namespace SessionDetailState

}  // namespace corvane

/*
 * Keeps a painted snapshot of one agent's title and session count in step with its store, telling
 * listeners when the snapshot or the store's version moved on.
 */
#include "Corvane/Store/AgentScreenState.h"

#include "Corvane/Store/AgentStore.h"

namespace corvane {

AgentScreenState::AgentScreenState(AgentStore& store, std::function<void(const std::string&)> open, QObject* parent)
    : QObject(parent), store_(store), open_(std::move(open)) {
    connect(&store_, &AgentStore::versionChanged, this, &AgentScreenState::recompute);
    snapshot_.agent = store_.id();
    recompute();
}

const std::vector<ludrel::SessionSummary>& AgentScreenState::sessions() const { return store_.sessions(); }

void AgentScreenState::openSession(const std::string& sessionID) {
    if (open_) open_(sessionID);
}

void AgentScreenState::recompute() {
    Snapshot next;
    next.agent = store_.id();
    next.title = ludrel::defaultDescriptor(next.agent).name;
    const size_t n = store_.sessions().size();
    next.subtitle = std::to_string(n) + (n == 1 ? " session" : " sessions");
    // An edit that keeps the count leaves the snapshot equal, so the version is compared too. It
    // starts at -1 against the store's 0, which makes the first call go through.
    if (next == snapshot_ && version_ == store_.version()) return;
    snapshot_ = std::move(next);
    version_ = store_.version();
    Q_EMIT changed();
}

}  // namespace corvane

#pragma once
// An agent's screen over one agent store: the snapshot the screen paints, made again by `recompute`
// whenever the store's list changes, and `changed` when it (or the list) did.

#include <QObject>
#include <functional>

#include "Corvane/Store/AgentScreenModel.h"

namespace corvane {

class AgentStore;

class AgentScreenState final : public QObject, public AgentScreenModel {
    Q_OBJECT
public:
    // `store` must outlive the state; `open` runs for `openSession`.
    AgentScreenState(AgentStore& store, std::function<void(const std::string&)> open, QObject* parent = nullptr);

    const Snapshot& snapshot() const override { return snapshot_; }
    const std::vector<ludrel::SessionSummary>& sessions() const override;
    void openSession(const std::string& sessionID) override;

    // Makes the snapshot from the store; emits `changed` when it or the store's list moved on.
    void recompute();

Q_SIGNALS:
    void changed();

private:
    AgentStore& store_;
    std::function<void(const std::string&)> open_;
    Snapshot snapshot_;
    int64_t version_ = -1;
};

}  // namespace corvane

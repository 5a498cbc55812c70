#pragma once
// The live status of recent sessions: which are working, which still have their agent open, since
// when each has been working and how many working subagents each has. A pass asks every installed
// agent's reader about its sessions of the last 36 hours against one process snapshot, on a worker;
// the result is applied on the main thread once the user is not scrolling, and written into the
// agents' stores. A ticker runs a pass every 3 s while the application is active, else every 6 s.
// The sessions asked about and those listed as working or open are the stores' own, shared.
//
// Main thread only; queued work holds the tracker weakly. `feed` and the context outlive it.

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Corvane/Store/AgentStore.h"
#include "Corvane/Store/AppContext.h"

namespace corvane {

class SessionFeed;

class LiveTracker final : public QObject {
    Q_OBJECT
public:
    static constexpr double periodActive = 3, periodInactive = 6;
    // Only sessions updated this recently (seconds) are asked about.
    static constexpr double candidateWindow = 129600;
    // A stretch of work at least this long (seconds, from its `liveSince`) is announced when it ends.
    static constexpr double finishedThreshold = 20;

    LiveTracker(const AppContext& context, SessionFeed& feed, QObject* parent = nullptr);
    ~LiveTracker() override;

    const ludrel::SessionList& workingSessions() const { return workingSessions_; }
    const ludrel::SessionList& openSessions() const { return openSessions_; }
    const std::map<std::string, double>& liveSince() const { return liveSince_; }
    const std::map<std::string, int>& workingSubagents() const { return workingSubagents_; }
    // The last applied state of every session that is not idle.
    const AgentStore::LiveMap& live() const { return live_; }

    // One pass; `done` runs once its result was handed on (applied or left for after scrolling).
    void refresh(std::function<void()> done = {});
    // Starts the ticker (once).
    void start();

Q_SIGNALS:
    void workingSessionsChanged();
    void openSessionsChanged();
    void liveSinceChanged();
    void workingSubagentsChanged();
    // A pass changed some session's state (after `live` was updated, before the stores were).
    void liveApplied();

private:
    void tick();
    void apply(const AgentStore::LiveMap& computed, uint64_t generation);
    // The working and open lists from `live_` and the stores' current summaries.
    void relist();

    const AppContext& context_;
    SessionFeed& feed_;
    ludrel::SessionList workingSessions_;
    ludrel::SessionList openSessions_;
    std::map<std::string, double> liveSince_;
    std::map<std::string, int> workingSubagents_;
    AgentStore::LiveMap live_;
    bool started_ = false;
    uint64_t generation_ = 0;
    uint64_t applied_ = 0;
    std::shared_ptr<bool> alive_;
};

}  // namespace corvane

#pragma once
// The Overview screen's state over the root state's parts: the usage cache's overview figures, the
// live lists, the favourites, each installed agent's store and the limits service.
//
// Main thread only. While its screen is on view (`setActive(true)`) every recompute asks the cache
// with refresh and takes the live lists, rows' states, tiles and favourites afresh; while hidden it
// asks without refresh and keeps those, following only a change of the cached figures (whose old
// pointers lapse with it).

#include <QObject>
#include <functional>

#include "Corvane/Store/AppContext.h"
#include "Corvane/Store/OverviewModel.h"

namespace corvane {

class Analytics;
class LiveTracker;
class NavigationState;
class SessionFeed;
class SessionOperations;

class OverviewState final : public QObject, public OverviewModel {
    Q_OBJECT
public:
    struct Parts {
        Analytics& analytics;
        SessionFeed& feed;
        LiveTracker& live;
        SessionOperations& operations;
        NavigationState& navigation;
        const AppContext& context;  // its settings, accounts and limits (each optional)
    };

    // `openSession` opens a session where the application opens it (its agent's dashboard).
    OverviewState(const Parts& parts, std::function<void(const std::string&)> openSession, QObject* parent = nullptr);

    const Snapshot& snapshot() const override { return snapshot_; }
    void setMetric(ActivityMetric metric) override;
    void setHoveredDay(std::optional<double> day) override;
    void setActive(bool active) override;
    void openSession(const std::string& id) override;
    void openAgent(ludrel::AgentID agent) override;
    void retryLimits(const std::string& targetID) override;
    void allowClaudeLogin() override;

    bool active() const { return active_; }
    void recompute();

Q_SIGNALS:
    void changed();

private:
    void takeLive(Snapshot& next) const;
    void takeLimits(Snapshot& next) const;

    Parts parts_;
    std::function<void(const std::string&)> open_;
    bool active_ = true;
    Snapshot snapshot_;
};

}  // namespace corvane

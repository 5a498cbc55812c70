#pragma once
// The tray item's view of the application's state: the menu-bar choices, the live sessions, the
// limits and accounts, the settings and today's totals, read afresh on every call. `changed` fires
// after anything the label reads may have moved (a setting, a limit reading, the accounts found, the
// working sessions, the sessions' data, the clock, today's totals); the listener coalesces.
//
// Main thread only. The parts it reads outlive it; the analytics may be none (then today's cost is
// unknown).

#include <QObject>

#include "Corvane/Store/MenuBarLabel.h"

namespace corvane {

class Analytics;
class LiveTracker;
class MenuBarChoices;
class SessionFeed;
struct AppContext;

class MenuBarLiveSource final : public QObject, public MenuBarLabel::Source {
    Q_OBJECT
public:
    MenuBarLiveSource(const AppContext& context, const MenuBarChoices& choices, const LiveTracker& live,
                      SessionFeed& feed, Analytics* analytics, QObject* parent = nullptr);

    MenuBarMetric metric() const override;
    size_t workingCount() const override;
    std::optional<ludrel::AgentID> agent() const override;
    std::optional<ludrel::AgentAccount> account(ludrel::AgentID agent) const override;
    std::vector<std::string> pairIDs() const override;
    std::string limitName(const std::string& id) const override;
    QColor limitColor(const std::string& id) const override;
    std::vector<ludrel::LimitWindow> windows(const std::string& id) const override;
    std::optional<ludrel::LimitWindow> tightest() const override;
    const ludrel::LimitsSnapshot* snapshot(const std::string& id) const override;
    size_t trackedCount(ludrel::AgentID agent) const override;
    std::vector<ludrel::AgentAccount> accounts(ludrel::AgentID agent) const override;
    bool remoteEnabled(const LimitTarget& target) const override;
    std::optional<double> todayCost() const override;
    double now() const override;

Q_SIGNALS:
    void changed();

private:
    const AppContext& context_;
    const MenuBarChoices& choices_;
    const LiveTracker& live_;
    SessionFeed& feed_;
    Analytics* analytics_;
};

}  // namespace corvane

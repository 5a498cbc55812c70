#pragma once
// The tray panel's state over the root state's parts: makes the panel's snapshot from the menu-bar
// choices, the live sessions, the limits, the accounts and the analytics' panel figures, and carries
// out its buttons.
//
// While the panel is hidden (`setActive(false)`) it neither listens nor keeps a timer: it keeps the
// last snapshot and makes a new one when shown. While shown, changes are coalesced into one
// recompute per turn of the event loop, and a timer at the five-hour block's end takes the block
// row away then, even when no figure moves.
//
// Main thread only; the parts outlive it.

#include <QObject>
#include <functional>

#include "Corvane/Store/MenuBarPanelModel.h"
#include "Corvane/Store/Scheduler.h"

namespace corvane {

class Analytics;
class LiveTracker;
class MenuBarChoices;
class NavigationState;
class SessionFeed;
struct AppContext;

class MenuBarPanelState final : public QObject, public MenuBarPanelModel {
    Q_OBJECT
public:
    struct Parts {
        SessionFeed& feed;
        const LiveTracker& live;
        NavigationState& navigation;
        const MenuBarChoices& choices;
        const AppContext& context;
        Analytics* analytics;  // none: the card shows no figures
    };
    struct Actions {
        std::function<void(const std::string&)> openSession;  // the root state's
        std::function<void()> close;                         // the panel
        std::function<void()> quit;                          // the application's quit path
    };

    MenuBarPanelState(Parts parts, Actions actions, QObject* parent = nullptr);
    ~MenuBarPanelState() override;

    void setActive(bool active);
    bool active() const { return active_; }
    // Makes the snapshot now; `changed` when it differs.
    void recompute();

    const Snapshot& snapshot() const override { return snap_; }
    void chooseAgent(ludrel::AgentID agent) override;
    void cycleAppearance() override;
    void refresh() override;
    void openSession(const std::string& id) override;
    void openOverview() override;
    void openMain() override;
    void openSettings() override;
    void quit() override;
    void allowLoginRead() override;
    void retryLimits(const std::string& targetID) override;
    void pickPin(const std::string& targetID) override;

Q_SIGNALS:
    void changed();

private:
    void soon();
    void leave();
    Snapshot make();

    Parts parts_;
    Actions actions_;
    Snapshot snap_;
    bool active_ = false;
    bool pending_ = false;
    TimerHandle blockEnd_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvane

#pragma once
// The application's root state: the parts that each keep one kind of state, made over one context
// and wired together here, with the per-agent dashboards and the links of the application's scheme.
//
//   feed()        the session feed: detection, one store per agent, scans, watchers, the clock and
//                 what each scan reported
//   liveTracker() which recent sessions are working or open
//   navigation()  the window's selection, palette, settings tab and search focus
//   operations()  favourites, renames and deletes
//   menuBar()     the menu-bar item's choices
//   dashboards()  each agent's dashboard choices
//
// A screen takes the part (or the narrow model) it needs, reached as itself (`feed().store(agent)`,
// `navigation().selection()`): the root state forwards nothing.
//
// Everything lives on the main thread; the parts hand worker results back through the scheduler.

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Corvane/Store/AgentStore.h"
#include "Corvane/Store/AppContext.h"
#include "Corvane/Store/CoreModel.h"
#include "Corvane/Store/Dashboards.h"
#include "Corvane/Store/DeleteOutcome.h"
#include "Corvane/Store/LiveTracker.h"
#include "Corvane/Store/MenuBarChoices.h"
#include "Corvane/Store/Navigation.h"
#include "Corvane/Store/NavigationState.h"
#include "Corvane/Store/Scheduler.h"
#include "Corvane/Store/SessionFeed.h"
#include "Corvane/Store/SessionOperations.h"
#include "Corvane/Store/AccountsService.h"
#include "Corvane/Store/Analytics.h"
#include "Corvane/Store/LimitsService.h"

namespace corvane {

class Preferences;

class AppModel final : public QObject {
    Q_OBJECT
public:
    static constexpr double clockPeriod = SessionFeed::clockPeriod;

    // The context's scheduler, settings, accounts and limits must be set; the rest may be none.
    explicit AppModel(AppContext context, QObject* parent = nullptr);
    ~AppModel() override;

    // ---- the parts ----
    SessionFeed& feed() { return feed_; }
    const SessionFeed& feed() const { return feed_; }
    LiveTracker& liveTracker() { return live_; }
    const LiveTracker& liveTracker() const { return live_; }
    NavigationState& navigation() { return navigation_; }
    const NavigationState& navigation() const { return navigation_; }
    SessionOperations& operations() { return operations_; }
    const MenuBarChoices& menuBar() const { return menuBar_; }
    Dashboards& dashboards() { return dashboards_; }

    const AppContext& appContext() const { return services_; }
    Preferences& prefs() const { return *services_.prefs; }
    AccountsService& accounts() const { return *services_.accounts; }
    LimitsService& limits() const { return *services_.limits; }
    ludrel::SessionIndex& index() const { return *services_.index; }
    Scheduler& scheduler() const { return *services_.scheduler; }

    // ---- start-up and quit ----
    // Starts the feed; once its first scans ended, the watchers, the clock, the live ticker, the
    // limits loop and the analytics follow, then `bootstrapFinished`.
    void start();
    void startTickers();
    // Saves the session index, waiting at most `timeout` seconds; true when it finished in time.
    bool flushBeforeQuit(double timeout);

    Analytics& analytics();

    // ---- links ----
    void open(const QUrl& url);
    void openSession(const std::string& id);
    static std::optional<QUrl> publishedPage(const QUrl& url);

Q_SIGNALS:
    // Start-up reached its end: first scans done, watchers and tickers running.
    void bootstrapFinished();

private:
    void bootstrapFinish();

    AppContext services_;
    // Declared in the order they depend on one another; destroyed the other way round.
    SessionFeed feed_;
    LiveTracker live_;
    NavigationState navigation_;
    SessionOperations operations_;
    MenuBarChoices menuBar_;
    Dashboards dashboards_;
    std::unique_ptr<Analytics> analytics_;
};

}  // namespace corvane

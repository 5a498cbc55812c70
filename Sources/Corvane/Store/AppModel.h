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
//
// A screen takes the part (or the narrow model) it needs. The feed is reached only as itself
// (`feed().store(agent)`); the calls below that forward to the other parts keep older callers working,
// and new code reaches the part itself.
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
#include "Corvane/Store/DashboardState.h"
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

    DashboardState& dashboard(ludrel::AgentID agent);
    Analytics& analytics();
    void showToast(const QString& message, ToastKind kind) const;

    // ---- links ----
    void open(const QUrl& url);
    void openSession(const std::string& id);
    static std::optional<QUrl> publishedPage(const QUrl& url);

    // ---- forwarded to the parts ----
    const ludrel::SessionList& workingSessions() const { return live_.workingSessions(); }
    const ludrel::SessionList& openSessions() const { return live_.openSessions(); }
    const std::map<std::string, double>& liveSince() const { return live_.liveSince(); }
    const std::map<std::string, int>& workingSubagents() const { return live_.workingSubagents(); }
    const AgentStore::LiveMap& live() const { return live_.live(); }
    void refreshLive(std::function<void()> done = {}) { live_.refresh(std::move(done)); }

    const SidebarItem& selection() const { return navigation_.selection(); }
    bool paletteOpen() const { return navigation_.paletteOpen(); }
    bool debugOnboarding() const { return navigation_.debugOnboarding(); }
    int debugOnboardingStep() const { return navigation_.debugOnboardingStep(); }
    const QString& paletteSeed() const { return navigation_.paletteSeed(); }
    SettingsTab settingsTab() const { return navigation_.settingsTab(); }
    int64_t searchFocusRequest() const { return navigation_.searchFocusRequest(); }
    void setSelection(const SidebarItem& item) { navigation_.setSelection(item); }
    void setPaletteOpen(bool open) { navigation_.setPaletteOpen(open); }
    void setDebugOnboarding(bool on) { navigation_.setDebugOnboarding(on); }
    void setDebugOnboardingStep(int step) { navigation_.setDebugOnboardingStep(step); }
    void setPaletteSeed(const QString& seed) { navigation_.setPaletteSeed(seed); }
    void setSettingsTab(SettingsTab tab) { navigation_.setSettingsTab(tab); }
    void find() { navigation_.find(); }
    void openSettings(std::optional<SettingsTab> tab = std::nullopt) { navigation_.openSettings(tab); }

    void setFavorite(const std::vector<ludrel::SessionSummary>& sessions, bool on) { operations_.setFavorite(sessions, on); }
    std::vector<ludrel::SessionSummary> favoriteSessions() const { return operations_.favoriteSessions(); }
    void rename(const ludrel::SessionSummary& session, const std::string& name) { operations_.rename(session, name); }
    DeleteOutcome deleteSessions(const std::vector<ludrel::SessionSummary>& sessions) {
        return operations_.deleteSessions(sessions);
    }

    std::vector<ludrel::AgentID> menuBarAgents() const { return menuBar_.agents(); }
    std::optional<ludrel::AgentID> menuBarAgent() const { return menuBar_.agent(); }
    std::optional<ludrel::AgentAccount> menuBarAccount(ludrel::AgentID agent) const { return menuBar_.account(agent); }
    std::vector<std::string> menuBarLimitIDs() const { return menuBar_.limitIDs(); }
    std::vector<std::string> menuBarPairIDs() const { return menuBar_.pairIDs(); }
    std::string menuBarLimitName(const std::string& id) const { return menuBar_.limitName(id); }
    QColor menuBarLimitColor(const std::string& id) const { return menuBar_.limitColor(id); }

Q_SIGNALS:
    // Start-up reached its end: first scans done, watchers and tickers running.
    void bootstrapFinished();

    // Relayed from the parts for older callers.
    void workingSessionsChanged();
    void openSessionsChanged();
    void liveSinceChanged();
    void workingSubagentsChanged();
    void selectionChanged();
    void paletteOpenChanged();
    void debugOnboardingChanged();
    void debugOnboardingStepChanged();
    void paletteSeedChanged();
    void settingsTabChanged();
    void searchFocusRequestChanged();
    // The main window comes forward (through the context's `showMainWindow`).
    void bringForwardRequested();
    void focusSearchRequested();

private:
    void bootstrapFinish();
    void relaySignals();

    AppContext services_;
    // Declared in the order they depend on one another; destroyed the other way round.
    SessionFeed feed_;
    LiveTracker live_;
    NavigationState navigation_;
    SessionOperations operations_;
    MenuBarChoices menuBar_;
    std::map<ludrel::AgentID, std::unique_ptr<DashboardState>> dashboards_;
    std::unique_ptr<Analytics> analytics_;
};

}  // namespace corvane

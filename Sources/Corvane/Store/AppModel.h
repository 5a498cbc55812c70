#pragma once
// The application's root state: what detection found, the installed agents, one session store and
// one dashboard per agent, the live-session lists, the window's navigation state, the app clock, and
// the machinery that keeps the stores current (the session index, rescans, file watchers, tickers).
//
// Everything here lives on the main thread. Scans, cached reads, store preparation and the live
// compute run on worker threads through the scheduler and hand their results back with `post`.
// Observed properties emit their signal only on a real change; in-place increments always emit.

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
#include "Corvane/Store/Navigation.h"
#include "Corvane/Store/Scheduler.h"
#include "Corvane/Store/AccountsService.h"
#include "Corvane/Store/Analytics.h"
#include "Corvane/Store/LimitsService.h"

namespace corvane {

class Preferences;
class ScrollDeferral;
class Notifier;

// The result of deleting sessions, and the toast that reports it.
struct DeleteOutcome {
    int moved = 0;
    int skipped = 0;
    std::vector<ludrel::SessionSummary> unsupported;
    std::vector<std::string> errors;

    struct Toast {
        std::string message;
        ToastKind kind;
    };
    std::optional<Toast> toast() const;
};

class AppModel final : public QObject {
    Q_OBJECT
public:
    // Watcher latency, delays and periods of the rescans and tickers.
    static constexpr double watcherLatency = 0.4;
    static constexpr double followUpDelay = 0.6;
    static constexpr double backOffFactor = 4;
    // A steady stream of requests for one agent still gets its rescan this long after the first.
    static constexpr double maxRescanWait = 3.0;
    static constexpr double livePeriodActive = 3, livePeriodInactive = 6;
    static constexpr double clockPeriod = 15;
    static constexpr int fullRefreshEvery = 8;
    static constexpr double publishGapActive = 1.5, publishGapInactive = 6;
    static constexpr double liveCandidateWindow = 129600;
    static constexpr double finishedThreshold = 20;
    static constexpr int pendingRenameAttempts = 3;

    // The context's scheduler, settings, accounts and limits must be set; the rest may be none.
    explicit AppModel(AppContext context, QObject* parent = nullptr);
    ~AppModel() override;

    // ---- observed state ----
    const std::map<ludrel::AgentID, ludrel::AgentInstallation>& installations() const { return installations_; }
    const std::vector<ludrel::AgentID>& installedAgents() const { return installedAgents_; }
    bool detected() const { return detected_; }
    const std::set<ludrel::AgentID>& indexing() const { return indexing_; }
    int64_t dataVersion() const { return dataVersion_; }
    const std::vector<ludrel::SessionSummary>& workingSessions() const { return workingSessions_; }
    const std::vector<ludrel::SessionSummary>& openSessions() const { return openSessions_; }
    const std::map<std::string, double>& liveSince() const { return liveSince_; }
    const std::map<std::string, int>& workingSubagents() const { return workingSubagents_; }
    const AgentStore::LiveMap& live() const { return live_; }
    double launchedAt() const { return launchedAt_; }
    const SidebarItem& selection() const { return selection_; }
    bool paletteOpen() const { return paletteOpen_; }
    bool debugOnboarding() const { return debugOnboarding_; }
    int debugOnboardingStep() const { return debugOnboardingStep_; }
    const QString& paletteSeed() const { return paletteSeed_; }
    SettingsTab settingsTab() const { return settingsTab_; }
    int64_t searchFocusRequest() const { return searchFocusRequest_; }
    double now() const { return now_; }
    bool started() const { return started_; }
    const AppContext& appContext() const { return services_; }
    Preferences& prefs() const { return *services_.prefs; }
    AccountsService& accounts() const { return *services_.accounts; }
    LimitsService& limits() const { return *services_.limits; }
    ludrel::SessionIndex& index() const { return *services_.index; }
    Scheduler& scheduler() const { return *services_.scheduler; }

    void setSelection(const SidebarItem& item);
    void setPaletteOpen(bool open);
    void setDebugOnboarding(bool on);
    void setDebugOnboardingStep(int step);
    void setPaletteSeed(const QString& seed);
    void setSettingsTab(SettingsTab tab);
    void setInstalledAgents(const std::vector<ludrel::AgentID>& agents);

    // ---- root state and start-up ----
    ludrel::ProviderContext providerContext() const;
    const ludrel::AgentProvider* provider(ludrel::AgentID agent) const;
    AgentStore& store(ludrel::AgentID agent);
    AgentStore* existingStore(ludrel::AgentID agent) const;
    DashboardState& dashboard(ludrel::AgentID agent);
    Analytics& analytics();
    void start();
    void reloadDetection();
    // Saves the session index, waiting at most `timeout` seconds; true when it finished in time.
    bool flushBeforeQuit(double timeout);

    // ---- rescans, watchers, tickers ----
    void rescan(ludrel::AgentID agent, std::function<void()> done = {});
    void scheduleRescan(ludrel::AgentID agent, double delay);
    void startWatchers();
    void restartWatchers();
    void startTickers();
    // The clock tick's work (advances the clock and the stores' time windows).
    void clockTick();
    const std::set<ludrel::AgentID>& scanning() const { return scanning_; }
    const std::set<ludrel::AgentID>& pendingRescans() const { return pendingRescans_; }
    // When the scheduled rescan of an agent is due, if one is scheduled.
    std::optional<double> rescanDueAt(ludrel::AgentID agent) const;
    bool hasWatcher(ludrel::AgentID agent) const { return watchers_.count(agent) > 0; }
    // The paths an agent's watcher follows (tests and diagnostics).
    std::vector<std::string> watchedPaths(ludrel::AgentID agent) const {
        auto it = watchers_.find(agent);
        return it == watchers_.end() ? std::vector<std::string>{} : it->second->paths();
    }

    // ---- publishing ----
    // `done` runs once the list was applied, found unchanged, or overtaken by a later publish.
    void publish(ludrel::AgentID agent, std::vector<ludrel::SessionSummary> sessions, std::function<void()> done = {});
    void enqueuePublish(ludrel::AgentID agent, std::vector<ludrel::SessionSummary> sessions);
    bool publishScheduled() const { return publishTask_ != nullptr; }

    // ---- live status ----
    void refreshLive(std::function<void()> done = {});

    // ---- session operations ----
    const ludrel::SessionSummary* session(const std::string& id) const;
    void find();
    void openSettings(std::optional<SettingsTab> tab = std::nullopt);
    void setFavorite(const std::vector<ludrel::SessionSummary>& sessions, bool on);
    std::vector<ludrel::SessionSummary> favoriteSessions() const;
    // Throws the reader's ProviderError; an agent without a reader cannot rename.
    void rename(const ludrel::SessionSummary& session, const std::string& name);
    DeleteOutcome deleteSessions(const std::vector<ludrel::SessionSummary>& sessions);
    void refreshAccounts();

    // ---- links ----
    void open(const QUrl& url);
    void openSession(const std::string& id);
    static std::optional<QUrl> publishedPage(const QUrl& url);

    // ---- menu-bar choices ----
    std::vector<ludrel::AgentID> menuBarAgents();
    std::optional<ludrel::AgentID> menuBarAgent();
    std::optional<ludrel::AgentAccount> menuBarAccount(ludrel::AgentID agent) const;
    std::vector<std::string> menuBarLimitIDs();
    std::vector<std::string> menuBarPairIDs();
    std::string menuBarLimitName(const std::string& id) const;
    QColor menuBarLimitColor(const std::string& id) const;

    void showToast(const QString& message, ToastKind kind) const;

Q_SIGNALS:
    void installationsChanged();
    void installedAgentsChanged();
    void detectedChanged();
    void indexingChanged();
    void dataVersionChanged();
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
    void nowChanged();
    // A store was made for an agent.
    void storeCreated(ludrel::AgentID agent);
    // The window shell brings the main window forward (the application activated).
    void bringForwardRequested();
    // The window shell gives the toolbar's search field the keyboard.
    void focusSearchRequested();
    // Start-up reached its end: first scans done, watchers and tickers running.
    void bootstrapFinished();
    // Every installed agent's cached sessions were read, prepared and handed to their stores (each is
    // applied at once unless the user is scrolling).
    void firstPaintQueued();
    // An agent's scan ended (after its result went to publishing).
    void scanFinished(ludrel::AgentID agent);

private:
    void bootstrap();
    void bootstrapFirstPaint();
    void deliver(ludrel::AgentID agent, uint64_t generation, std::shared_ptr<AgentStore::Prepared> prepared,
                 std::shared_ptr<std::function<void()>> finish);
    void firstPaintDone();
    void bootstrapFirstScan();
    void bootstrapFinish();
    std::vector<ludrel::AgentID> detect(const ludrel::ProviderContext& ctx);
    double backOffFloor(ludrel::AgentID agent) const;
    void armRescanTimer();
    void fireRescans();
    void runBatch();
    void liveTick();
    void clockTickLoop();
    void applyLive(const AgentStore::LiveMap& computed, uint64_t generation);
    void applyPendingRenames();
    void bumpDataVersion();
    void setIndexing(ludrel::AgentID agent, bool on);

    AppContext services_;

    std::map<ludrel::AgentID, ludrel::AgentInstallation> installations_;
    std::vector<ludrel::AgentID> installedAgents_;
    bool detected_ = false;
    std::map<ludrel::AgentID, std::unique_ptr<AgentStore>> stores_;
    std::set<ludrel::AgentID> indexing_;
    int64_t dataVersion_ = 0;
    std::vector<ludrel::SessionSummary> workingSessions_;
    std::vector<ludrel::SessionSummary> openSessions_;
    std::map<std::string, double> liveSince_;
    std::map<std::string, int> workingSubagents_;
    AgentStore::LiveMap live_;
    double launchedAt_ = 0;
    SidebarItem selection_ = SidebarItem::overview();
    bool paletteOpen_ = false;
    bool debugOnboarding_ = false;
    int debugOnboardingStep_ = 0;
    QString paletteSeed_;
    SettingsTab settingsTab_ = SettingsTab::general;
    int64_t searchFocusRequest_ = 0;
    std::map<ludrel::AgentID, std::unique_ptr<DashboardState>> dashboards_;
    double now_ = 0;
    std::unique_ptr<Analytics> analytics_;

    std::set<ludrel::AgentID> scanning_;
    std::map<ludrel::AgentID, std::unique_ptr<ludrel::FileWatcher>> watchers_;
    std::set<ludrel::AgentID> pendingRescans_;
    std::map<ludrel::AgentID, double> rescanDue_;
    std::map<ludrel::AgentID, double> rescanFirstRequest_;
    TimerHandle rescanTask_;
    std::map<ludrel::AgentID, double> lastScanDuration_;
    std::map<ludrel::AgentID, double> lastScanEnd_;
    std::map<ludrel::AgentID, std::vector<ludrel::SessionSummary>> pendingPublish_;
    TimerHandle publishTask_;
    double lastPublish_ = -1e300;
    bool tickersStarted_ = false;
    int clockTicks_ = 0;
    bool started_ = false;
    int firstPaintsPending_ = 0;
    size_t firstReadsPending_ = 0;
    bool firstPaintListed_ = false;
    bool firstScanStarted_ = false;
    std::map<ludrel::AgentID, uint64_t> publishGeneration_;
    uint64_t liveGeneration_ = 0;
    uint64_t liveApplied_ = 0;
    std::map<std::string, int> renameAttempts_;
    // Guards queued work against a root state that is gone.
    std::shared_ptr<bool> alive_;
};

}  // namespace corvane

#pragma once
// The session feed: what detection found, one session store per installed agent, and the machinery
// that keeps the stores current from the core's scans (the session index, rescans, file watchers,
// the clock ticker) together with what each agent's last scan reported.
//
// Main thread only. Cached reads, scans and store preparation run on workers through the context's
// scheduler and come back with `post`; queued work holds the feed weakly, so work that arrives after
// the feed is gone is dropped. Observed values emit their signal only on a real change.

#include <QObject>
#include <QStringList>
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
#include "Corvane/Store/Scheduler.h"

namespace corvane {

class SessionFeed final : public QObject {
    Q_OBJECT
public:
    // Watcher latency, delays and periods of the rescans and the clock.
    static constexpr double watcherLatency = 0.4;
    static constexpr double followUpDelay = 0.6;
    static constexpr double backOffFactor = 4;
    // A steady stream of requests for one agent still gets its rescan this long after the first.
    static constexpr double maxRescanWait = 3.0;
    static constexpr double clockPeriod = 15;
    static constexpr int fullRefreshEvery = 8;
    static constexpr double publishGapActive = 1.5, publishGapInactive = 6;

    // `context` must outlive the feed; its scheduler, settings, accounts and limits must be set.
    explicit SessionFeed(const AppContext& context, QObject* parent = nullptr);
    ~SessionFeed() override;

    // ---- observed state ----
    const std::map<ludrel::AgentID, ludrel::AgentInstallation>& installations() const { return installations_; }
    const std::vector<ludrel::AgentID>& installedAgents() const { return installedAgents_; }
    bool isInstalled(ludrel::AgentID agent) const;
    bool detected() const { return detected_; }
    const std::set<ludrel::AgentID>& indexing() const { return indexing_; }
    // How far the first scan of each indexing agent has come (files read of those found so far), read
    // from the index every `progressPeriod` while an agent is indexing; an agent whose reader counts
    // no files is absent.
    const std::map<ludrel::AgentID, ludrel::ScanProgress::Count>& scanProgress() const { return scanProgress_; }
    static constexpr double progressPeriod = 0.25;
    int64_t dataVersion() const { return dataVersion_; }
    // Until every installed agent's list from the index is in its store (so also before `start`):
    // figures made meanwhile would count sessions not yet read as none. Its end moves the data
    // version on.
    bool readingIndex() const { return !indexRead_; }
    // Until every installed agent that the index held nothing of has had the sessions of its first scan
    // put in its store: on a first run, figures made meanwhile would count those sessions as none. Its
    // end moves the data version on.
    bool awaitingFirstScans() const;
    double launchedAt() const { return launchedAt_; }
    // The app clock, moved on by the clock tick.
    double now() const { return now_; }
    // The sentences the agent's last scan reported (its reader's, then the index's about its file);
    // empty when the scan was clean.
    const std::vector<std::string>& problems(ludrel::AgentID agent) const;
    // What the session index said about its files (one that could not be read and was moved aside, a
    // save that failed), newest last, at most `maxIndexReports`, kept until dismissed.
    const std::vector<std::string>& indexReports() const { return indexReports_; }
    void dismissIndexReports();
    static constexpr size_t maxIndexReports = 20;
    void setInstalledAgents(const std::vector<ludrel::AgentID>& agents);
    void bumpDataVersion();

    // ---- readers and stores ----
    ludrel::ProviderContext providerContext() const;
    const ludrel::AgentProvider* provider(ludrel::AgentID agent) const;
    AgentStore& store(ludrel::AgentID agent);
    AgentStore* existingStore(ludrel::AgentID agent) const;
    // The session with this id ("<agent>:<...>") in its agent's store, if it is there.
    const ludrel::SessionSummary* session(const std::string& id) const;
    // The same, shared.
    ludrel::SessionRef sharedSession(const std::string& id) const;

    // ---- start-up ----
    // Refreshes the accounts (on a worker), detects the agents, makes their stores and reads their
    // cached sessions; once those are read and the accounts are found, scans each once and emits
    // `firstScansFinished`.
    void start();
    bool started() const { return started_; }
    // Detects again (after a settings change): restarts the watchers and scans added agents one after
    // the other, then emits `detectionReloaded`. Of overlapping reloads only the newest detects.
    void reloadDetection();
    // Refreshes the accounts; when they changed, rescans the agents concerned.
    void refreshAccounts();

    // ---- rescans, watchers, clock ----
    void rescan(ludrel::AgentID agent, std::function<void()> done = {});
    void scheduleRescan(ludrel::AgentID agent, double delay);
    void startWatchers();
    void restartWatchers();
    void startClock();
    // The clock tick's work (advances the clock and the stores' time windows).
    void clockTick();
    const std::set<ludrel::AgentID>& scanning() const { return scanning_; }
    const std::set<ludrel::AgentID>& pendingRescans() const { return pendingRescans_; }
    // When the scheduled rescan of an agent is due, if one is scheduled.
    std::optional<double> rescanDueAt(ludrel::AgentID agent) const;
    bool hasWatcher(ludrel::AgentID agent) const { return watchers_.count(agent) > 0; }
    // The paths an agent's watcher follows (tests and diagnostics).
    std::vector<std::string> watchedPaths(ludrel::AgentID agent) const;

    // ---- publishing ----
    // `done` runs once the list was applied, found unchanged, or overtaken by a later publish.
    void publish(ludrel::AgentID agent, ludrel::SessionList sessions, std::function<void()> done = {});
    void enqueuePublish(ludrel::AgentID agent, ludrel::SessionList sessions);
    bool publishScheduled() const { return publishTask_ != nullptr; }

Q_SIGNALS:
    void installationsChanged();
    void installedAgentsChanged();
    void detectedChanged();
    void indexingChanged();
    void scanProgressChanged();
    void dataVersionChanged();
    void nowChanged();
    void problemsChanged(ludrel::AgentID agent);
    void indexReportsChanged();
    // New reports of the index, as they came.
    void indexReported(const QStringList& sentences);
    // A store was made for an agent.
    void storeCreated(ludrel::AgentID agent);
    // Every installed agent's cached sessions were read, prepared and handed to their stores (each is
    // applied at once unless the user is scrolling).
    void firstPaintQueued();
    // The first scan of every installed agent ended.
    void firstScansFinished();
    // A re-detection was applied.
    void detectionReloaded();
    // An agent's scan ended (after its result went to publishing).
    void scanFinished(ludrel::AgentID agent);
    // A group of scheduled rescans ended.
    void rescansFinished();

private:
    std::vector<ludrel::AgentID> detect(const ludrel::ProviderContext& ctx);
    // The second half of reloadDetection, once the accounts are found again.
    void detectAgain();
    // After a refresh of the accounts: rescans the installed agents among `changed`.
    void accountsChanged(const std::set<ludrel::AgentID>& changed);
    void bootstrapFirstPaint();
    void deliver(ludrel::AgentID agent, uint64_t generation, std::shared_ptr<AgentStore::Prepared> prepared,
                 std::shared_ptr<std::function<void()>> finish);
    void firstPaintDone();
    void bootstrapFirstScan();
    double backOffFloor(ludrel::AgentID agent) const;
    void armRescanTimer();
    void fireRescans();
    void runBatch();
    void clockTickLoop();
    void setIndexing(ludrel::AgentID agent, bool on);
    void firstScanApplied(ludrel::AgentID agent);
    void pollProgress();
    void setProblems(ludrel::AgentID agent, std::vector<std::string> problems);
    void addIndexReports(std::vector<std::string> reports);

    const AppContext& context_;

    std::map<ludrel::AgentID, ludrel::AgentInstallation> installations_;
    std::vector<ludrel::AgentID> installedAgents_;
    bool detected_ = false;
    std::map<ludrel::AgentID, std::unique_ptr<AgentStore>> stores_;
    std::set<ludrel::AgentID> indexing_;
    std::map<ludrel::AgentID, ludrel::ScanProgress::Count> scanProgress_;
    bool progressArmed_ = false;
    int64_t dataVersion_ = 0;
    double launchedAt_ = 0;
    double now_ = 0;
    std::map<ludrel::AgentID, std::vector<std::string>> problems_;
    std::vector<std::string> indexReports_;

    std::set<ludrel::AgentID> scanning_;
    std::map<ludrel::AgentID, std::unique_ptr<ludrel::FileWatcher>> watchers_;
    std::set<ludrel::AgentID> pendingRescans_;
    std::map<ludrel::AgentID, double> rescanDue_;
    std::map<ludrel::AgentID, double> rescanFirstRequest_;
    TimerHandle rescanTask_;
    std::map<ludrel::AgentID, double> lastScanDuration_;
    std::map<ludrel::AgentID, double> lastScanEnd_;
    std::map<ludrel::AgentID, ludrel::SessionList> pendingPublish_;
    TimerHandle publishTask_;
    double lastPublish_ = -1e300;
    bool clockStarted_ = false;
    int clockTicks_ = 0;
    bool started_ = false;
    int firstPaintsPending_ = 0;
    size_t firstReadsPending_ = 0;
    bool firstPaintListed_ = false;
    bool indexRead_ = false;
    bool firstScanStarted_ = false;
    // Agents whose first scan's sessions are in their store.
    std::set<ludrel::AgentID> scannedOnce_;
    // The first scan reads every account folder, so it waits for the first discovery.
    bool accountsFound_ = false;
    std::map<ludrel::AgentID, uint64_t> publishGeneration_;
    // The newest reloadDetection; the others end without detecting.
    uint64_t detectionGeneration_ = 0;
    // The `done` of each list handed to deliver and not applied yet, by agent.
    std::map<ludrel::AgentID, std::vector<std::shared_ptr<std::function<void()>>>> waitingDone_;
    // Guards queued work against a feed that is gone.
    std::shared_ptr<bool> alive_;
};

}  // namespace corvane

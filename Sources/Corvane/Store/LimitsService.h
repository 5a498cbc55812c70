#pragma once
// The live usage limits of every limit target (an agent, or one account of an agent whose logins live
// in several folders): each target's last snapshot and error, the minute loop that brings them up to
// date, the history of readings per window, and the figures the screens derive from them.
//
// A pass for one target merges what the agent's own files say with what the vendor answers (asked at
// most once per refresh interval, never while backing off after a failure, unless forced) and the
// previous snapshot; stores the snapshot, announces thresholds crossed and records the history, which
// is saved two seconds after a change and at quit. Reads that failed only because the keyring was
// locked are tried again when the screen is unlocked or the computer wakes.
//
// Confined to the main thread, no locks: the agents' local reads and the vendor reads run on worker
// threads and hand their results back through the scheduler. Intervals are measured on the monotonic
// clock, so a change of the wall clock neither silences nor hurries the vendor reads.

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Corvane/Store/AccountsService.h"
#include "Corvane/Store/RemoteLimits.h"
#include "Ludrel/Model/LimitHistory.h"

namespace ludrel {
class AgentProvider;
}

namespace corvane {

class SessionFeed;
class Notifier;
class Preferences;
class Scheduler;

struct LimitTarget {
    ludrel::AgentID agent;
    std::optional<ludrel::AgentAccount> account;
    std::string id() const { return account ? account->id() : std::string(ludrel::rawValue(agent)); }
};

class LimitsService : public QObject {
    Q_OBJECT
public:
    // What a pass needs of the application's state (the root state gives it in `start`).
    struct Host {
        std::function<std::vector<ludrel::AgentID>()> installedAgents;
        std::function<ludrel::ProviderContext()> context;
        std::function<const ludrel::AgentProvider*(ludrel::AgentID)> provider;
    };
    // Everything outside: time and threads, the settings, the notifier, the vendor reads (run on a
    // worker thread; no result: no login; throws what the readers throw) and the history file.
    struct Services {
        Scheduler* scheduler = nullptr;
        Preferences* prefs = nullptr;
        Notifier* notifier = nullptr;
        std::function<std::optional<RemoteLimits::Result>(ludrel::AgentID, const std::optional<ludrel::AgentAccount>&,
                                                          bool consent, double now)>
            fetch;
        std::string historyFile;  // empty: the history is kept in memory only
        bool scripted = false;    // a scripted run writes no history
    };

    // Seconds between loop cycles, and the back-off after a vendor answered without limits.
    static constexpr double cycleSeconds = 60;
    static constexpr double softFailureBackoff = 180;
    static constexpr double saveDelay = 2;

    explicit LimitsService(AccountsService& accounts, QObject* parent = nullptr);
    ~LimitsService() override;

    // Sets the services and loads the history file (once, before `start`).
    void attach(Services services);
    // Keeps the host (the feed's installed agents and readers; `feed` must outlive the service) and
    // (re)starts the minute loop, whose first cycle runs at once.
    virtual void start(const SessionFeed* feed);
    void start(Host host);
    bool started() const { return started_; }

    // Starts one pass per target of the installed agents whose vendors report limits; returns at once.
    virtual void refreshAll(bool force);
    // The passes of all the agent's targets.
    void refresh(ludrel::AgentID agent, bool force);
    void refresh(const LimitTarget& target, bool force, std::function<void()> done = {});
    // Clears the target's back-off and runs a forced pass.
    void retry(const std::string& targetID);
    // Retries every target whose read waited for an unlock (connected to UnlockWatcher::unlocked).
    void retryAfterUnlock();
    // Writes the history now if anything changed since the last save (at quit).
    void flush();
    // Made-up readings for every target of the listed agents that report limits, for a scripted
    // screenshot run only (elsewhere nothing happens): a session and a weekly window per target, and
    // for Claude Code a weekly window of one model, each target's figures a step apart. They replace
    // the stored snapshots and errors; no history, threshold or save follows.
    void debugFill(const std::vector<ludrel::AgentID>& agents);

    // ---- state and figures ----
    std::map<std::string, ludrel::LimitsSnapshot> snapshots;
    const std::set<std::string>& fetching() const { return fetching_; }
    const std::map<std::string, std::string>& lastError() const { return lastError_; }
    const ludrel::LimitHistory& history() const { return history_; }

    // The agents whose vendor reports limits the app reads, in the order of AgentID.
    static const std::vector<ludrel::AgentID>& supported();
    // Those among them whose limits wait for the user's leave to read their login.
    static const std::vector<ludrel::AgentID>& needingConsent();
    std::vector<LimitTarget> targets(ludrel::AgentID agent) const;
    bool remoteEnabled(const LimitTarget& target) const;
    // The windows of a target's snapshot as they read now; empty without a snapshot.
    std::vector<ludrel::LimitWindow> windows(const std::string& targetID) const;
    // The most used window of all snapshots, targets in the installed agents' order.
    std::optional<ludrel::LimitWindow> tightest() const;

Q_SIGNALS:
    void changed();

private:
    struct Reading;
    void cycle();
    void finishPass(const LimitTarget& target, Reading reading);
    void forget(const std::string& id);
    void noteThresholds(const std::optional<ludrel::LimitsSnapshot>& previous, const ludrel::LimitsSnapshot& next);
    void persistSoon();
    void persistHistory();
    double now() const;
    double uptime() const;

    AccountsService& accounts_;
    Services services_;
    std::optional<Host> host_;
    bool started_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<int> loopGeneration_ = std::make_shared<int>(0);

    std::set<std::string> fetching_;
    std::map<std::string, std::string> lastError_;
    std::map<std::string, double> backoffUntil_;  // monotonic seconds
    std::map<std::string, double> lastRemote_;    // monotonic seconds
    std::map<std::string, std::string> owners_;
    std::set<std::string> retryOnUnlock_;
    std::set<std::string> refreshing_;  // ids whose full-refresh work runs
    ludrel::LimitHistory history_;
    bool persistPending_ = false;
    bool historyDirty_ = false;
};

}  // namespace corvane

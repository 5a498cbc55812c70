/*
 * Keeps one limits snapshot per target up to date and tells listeners through `changed`. `start`
 * stores the host and begins a loop in which `cycle` calls `refreshAll`, and that calls `refresh`
 * for each target of the supported installed agents. `refresh` decides on the main thread whether
 * a remote request is due, reads local and remote limits in the background, and posts the result
 * back to `finishPass`, which merges it, raises alerts and extends the history. `attach` has to
 * come before `start`, since without a scheduler the loop doesn't begin. Request spacing and
 * backoff run on uptime, while snapshots carry wall-clock time.
 */
#include "Corvane/Store/LimitsService.h"
#include "Corvane/Probe/DevProbe.h"

#include <algorithm>
#include <variant>

#include "Corvane/Store/SessionFeed.h"
#include "Corvane/Store/Notifier.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/Scheduler.h"
#include "Corvane/Store/MainThread.h"
#include "Ludrel/Model/AgentTraits.h"
#include "Ludrel/Model/LimitsPass.h"
#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Util/FS.h"

namespace corvane {

using ludrel::AgentID;
using ludrel::LimitsFailure;
using ludrel::LimitsSnapshot;
using ludrel::LimitWindow;
using ludrel::RemoteReading;

// What the worker side of a pass found.
struct LimitsService::Reading {
    std::vector<LimitWindow> local;
    RemoteReading remote;
    bool remoteOn = false;
    // Empty when no request was made, when no login was found and when the request failed;
    // `remote` tells these cases apart.
    std::optional<RemoteLimits::Result> result;
};

LimitsService::LimitsService(AccountsService& accounts, QObject* parent) : QObject(parent), accounts_(accounts) {}

LimitsService::~LimitsService() {
    *alive_ = false;
    // Writes history that a delayed save has not reached yet; that save will find the service gone
    // and do nothing.
    flush();
}

void LimitsService::attach(Services services) {
    services_ = std::move(services);
    if (services_.historyFile.empty()) return;
    std::string text;
    // `readWhole` returns a true value on failure, so an unreadable file leaves the history as it
    // was.
    if (!ludrel::FS::readWhole(services_.historyFile, text)) history_ = ludrel::LimitHistory::decode(text);
}

double LimitsService::now() const { return services_.scheduler ? services_.scheduler->now() : 0; }
double LimitsService::uptime() const { return services_.scheduler ? services_.scheduler->uptime() : 0; }

// Built once, on the first call, in the order of the agent table; later calls return the same
// list.
const std::vector<AgentID>& LimitsService::supported() {
    static const std::vector<AgentID> list = [] {
        std::vector<AgentID> out;
        for (AgentID agent : ludrel::allAgentIDs())
            if (ludrel::agentTraits(agent).remoteLimits()) out.push_back(agent);
        return out;
    }();
    return list;
}

const std::vector<AgentID>& LimitsService::needingConsent() {
    static const std::vector<AgentID> list = [] {
        std::vector<AgentID> out;
        for (AgentID agent : supported())
            if (ludrel::agentTraits(agent).limitsNeedConsent()) out.push_back(agent);
        return out;
    }();
    return list;
}

// Fills made-up snapshots, and only in a scripted run; unsupported agents are skipped.
void LimitsService::debugFill(const std::vector<AgentID>& agents) {
    if (!services_.scripted) return;
    const double t = now();
    const auto& list = supported();
    int n = 0;
    for (AgentID agent : agents) {
        if (std::find(list.begin(), list.end(), agent) == list.end()) continue;
        for (const LimitTarget& target : targets(agent)) {
            ++n;
            // Spreads the figures by target number, between 12 and 81: the first target gets 37 +
            // 12 = 49, the second 74 % 70 + 12 = 16. The weekly figure follows from it, 49 * 0.7 +
            // 9 = 43.3 for the first, capped at 99.
            const double s = (n * 37) % 70 + 12;
            std::optional<std::string> tag;
            if (target.account && !target.account->isPrimary) tag = ludrel::AccountTag::of(target.account->root);
            auto window = [&](std::string kind, std::string label, double used, double resetsAt, int64_t minutes) {
                ludrel::LimitWindow w(agent, std::move(kind), std::move(label), used, std::nullopt, std::nullopt,
                                      std::nullopt, resetsAt, minutes, ludrel::LimitWindow::Source::remote, t,
                                      std::nullopt, std::nullopt);
                w.account = tag;
                return w;
            };
            std::vector<ludrel::LimitWindow> windows = {
                window("five_hour", "Session", s, t + n * 2400 + 1800, 300),
                window("seven_day", "Weekly", std::min(s * 0.7 + 9, 99.0), t + n * 86400 + 40000, 10080)};
            if (ludrel::agentTraits(agent).weeklyPerModel)
                windows.push_back(window("seven_day_fable", "Weekly · Fable", std::min(s * 0.5 + 4, 99.0), t + 345600, 10080));
            const std::optional<std::string> plan =
                target.account && target.account->plan ? target.account->plan : std::optional<std::string>("Max");
            snapshots[target.id()] = ludrel::LimitsSnapshot(agent, tag, std::move(windows), plan, t, std::nullopt, t, false);
            lastError_.erase(target.id());
        }
    }
    Q_EMIT changed();
}

// An agent without accounts has exactly one target, with no account. An agent that has them but
// with none discovered yields an empty list, so nothing is read for it.
std::vector<LimitTarget> LimitsService::targets(AgentID agent) const {
    if (!ludrel::agentTraits(agent).hasAccounts()) return {LimitTarget{agent, std::nullopt}};
    std::vector<LimitTarget> out;
    for (const auto& a : accounts_.discovered(agent)) out.push_back({agent, a});
    return out;
}

// Four switches must all agree: the global setting, the agent's setting, the agent's support for
// remote limits and the single account's setting. Without preferences the answer is no.
bool LimitsService::remoteEnabled(const LimitTarget& target) const {
    const Preferences* p = services_.prefs;
    if (!p || !p->remoteLimits()) return false;
    if (p->remoteLimitsDisabled().count(target.agent)) return false;
    const auto& list = supported();
    if (std::find(list.begin(), list.end(), target.agent) == list.end()) return false;
    return !p->remoteLimitsOffAccounts().count(target.id());
}

std::vector<LimitWindow> LimitsService::windows(const std::string& targetID) const {
    auto it = snapshots.find(targetID);
    if (it == snapshots.end()) return {};
    std::vector<LimitWindow> out;
    const double t = now();
    // Stored windows are brought to the present on each call and returned as copies, so the
    // snapshot itself stays as it was read.
    for (const auto& w : it->second.windows) out.push_back(w.effective(t));
    return out;
}

// Hands over the installed agents' snapshots first, in target order, then the rest. `seen` keeps a
// snapshot from being passed twice; before `start` there is no host and all of them come from the
// second loop.
std::optional<LimitWindow> LimitsService::tightest() const {
    std::vector<const LimitsSnapshot*> ordered;
    std::set<std::string> seen;
    if (host_)
        for (AgentID agent : host_->installedAgents())
            for (const auto& t : targets(agent))
                if (auto it = snapshots.find(t.id()); it != snapshots.end() && seen.insert(t.id()).second)
                    ordered.push_back(&it->second);
    for (const auto& [id, s] : snapshots)
        if (!seen.count(id)) ordered.push_back(&s);
    return ludrel::LimitFigures::tightest(ordered, now());
}

void LimitsService::start(const SessionFeed* feed) {
    if (!feed) return;
    // The three functions keep the bare `feed` pointer, so the feed must live as long as this host
    // is in use.
    start(Host{[feed] { return feed->installedAgents(); }, [feed] { return feed->providerContext(); },
               [feed](AgentID agent) { return feed->provider(agent); }});
}

void LimitsService::start(Host host) {
    CORVANE_CHECK_MAIN_THREAD();
    host_ = std::move(host);
    started_ = true;
    // A new loop replaces the old one: the old one's next cycle finds its generation stale.
    loopGeneration_ = std::make_shared<int>(0);
    cycle();
}

void LimitsService::cycle() {
    if (!services_.scheduler) return;
    refreshAll(false);
    // Only the lifetime of this counter matters, its value is never read: when `start` replaces
    // it, the weak pointer expires and the old loop stops rearming itself.
    std::weak_ptr<int> generation = loopGeneration_;
    std::weak_ptr<bool> alive = alive_;
    services_.scheduler->after(cycleSeconds, [this, generation, alive] {
        if (alive.expired() || generation.expired()) return;
        cycle();
    });
}

void LimitsService::refreshAll(bool force) {
    CORVANE_CHECK_MAIN_THREAD();
    const HangNote note("limits");
    if (!host_ || !services_.scheduler) return;
    std::vector<LimitTarget> list;
    for (AgentID agent : host_->installedAgents())
        if (std::find(supported().begin(), supported().end(), agent) != supported().end())
            for (auto& t : targets(agent)) list.push_back(std::move(t));
    std::set<std::string> ids;
    for (const auto& t : list) ids.insert(t.id());
    bool dropped = false;
    // Drops the snapshots of targets that no longer exist, such as those of an account that was
    // removed, with their error and noted login. Their history is kept, unlike in `forget`.
    for (auto it = snapshots.begin(); it != snapshots.end();) {
        if (ids.count(it->first)) {
            ++it;
            continue;
        }
        lastError_.erase(it->first);
        accounts_.noteLogin(std::nullopt, it->first);
        it = snapshots.erase(it);
        dropped = true;
    }
    if (dropped) Q_EMIT changed();
    std::set<std::string> started;
    for (const auto& t : list) {
        const std::string id = t.id();
        // `started` skips a repeated id within this call, and `refreshing_` skips one whose
        // earlier pass hasn't ended. Both are needed: `refresh` may return at once and run its
        // callback, which frees the id in `refreshing_` before a duplicate comes up.
        if (!started.insert(id).second || !refreshing_.insert(id).second) continue;
        std::weak_ptr<bool> alive = alive_;
        refresh(t, force, [this, alive, id] {
            if (alive.expired()) return;
            refreshing_.erase(id);
        });
    }
}

void LimitsService::refresh(AgentID agent, bool force) {
    for (const auto& t : targets(agent)) refresh(t, force);
}

void LimitsService::retry(const std::string& targetID) {
    CORVANE_CHECK_MAIN_THREAD();
    // Clears the wait first, so that the forced read isn't taken for one still backing off. An id
    // that can't be split, or that names no current target, starts no read.
    backoffUntil_.erase(targetID);
    auto parts = ludrel::AccountTag::split(targetID);
    if (!parts) return;
    for (const auto& t : targets(parts->first))
        if (t.id() == targetID) return refresh(t, true);
}

void LimitsService::retryAfterUnlock() {
    // The set is taken over before the loop, so ids added by later failures go into a new round.
    // The `clear` is needed because a moved-from set has no guaranteed content.
    const std::set<std::string> waiting = std::move(retryOnUnlock_);
    retryOnUnlock_.clear();
    for (const auto& id : waiting) retry(id);
}

void LimitsService::refresh(const LimitTarget& target, bool force, std::function<void()> done) {
    CORVANE_CHECK_MAIN_THREAD();
    auto finish = [&] {
        if (done) done();
    };
    const std::string id = target.id();
    // `done` runs on the early exits too; otherwise `refreshAll` would keep the id in
    // `refreshing_` and skip the target from then on.
    if (fetching_.count(id) || !host_ || !services_.scheduler) return finish();
    const ludrel::AgentProvider* provider = host_->provider(target.agent);
    if (!provider) return finish();
    fetching_.insert(id);
    Q_EMIT changed();

    if (target.account) {
        // Notices that another user has signed in under the same target id. The old owner's
        // figures, errors, waits and history are then dropped before the new read. The first
        // sighting only records the owner.
        const auto owner = target.account->accountUUID ? target.account->accountUUID : target.account->email;
        if (owner) {
            if (auto it = owners_.find(id); it != owners_.end() && it->second != *owner) forget(id);
            owners_[id] = *owner;
        }
    }

    const double interval =
        ludrel::LimitFigures::refreshInterval(services_.prefs ? services_.prefs->refreshMinutes() : 5);
    const double up = uptime();
    const auto last = lastRemote_.find(id);
    // With an interval of 300 seconds, an answer at uptime 1000 is fresh at 1299 and no longer at
    // 1300.
    const bool fresh = last != lastRemote_.end() && up - last->second < interval;
    const auto until = backoffUntil_.find(id);
    const bool backingOff = until != backoffUntil_.end() && until->second > up;
    const bool remoteOn = remoteEnabled(target);
    const auto gate = ludrel::LimitFigures::gate(remoteOn, force, backingOff, fresh);

    const ludrel::ProviderContext context = host_->context();
    const bool consent = services_.prefs && services_.prefs->limitsConsent(target.agent);
    auto fetch = services_.fetch;
    const double wall = now();
    Scheduler* scheduler = services_.scheduler;
    std::weak_ptr<bool> alive = alive_;
    // The worker uses values copied above and touches no member of the service, which is why
    // settings, context and the gate are worked out before this point.
    scheduler->background([=, this] {
        Reading r;
        r.remoteOn = remoteOn;
        r.local = target.account ? provider->localLimitsForRoot(context, target.account->root)
                                 : provider->localLimits(context);
        if (gate == ludrel::LimitFigures::Gate::backingOff) r.remote.value = RemoteReading::BackingOff{};
        else if (gate == ludrel::LimitFigures::Gate::notAsked || !fetch) r.remote.value = RemoteReading::NotAsked{};
        else {
            // An exception from the fetch becomes a failure value. If it escaped, the post below
            // would not run, the id would stay in `fetching_`, and later refreshes of this target
            // would return at once.
            try {
                r.result = fetch(target.agent, target.account, consent, wall);
                if (r.result) r.remote.value = RemoteReading::Read{r.result->windows, r.result->plan};
                else r.remote.value = RemoteReading::NoLogin{};
            } catch (...) {
                r.remote.value = LimitsFailure::from(std::current_exception(), ludrel::LimitsPass::vendor(target.agent));
            }
        }
        scheduler->post([this, alive, target, done, r = std::move(r)]() mutable {
            if (alive.expired()) return;
            finishPass(target, std::move(r));
            if (done) done();
        });
    });
}

void LimitsService::finishPass(const LimitTarget& target, Reading r) {
    const std::string id = target.id();
    const double up = uptime();
    // Comes before the merge's plan is settled below, so that `accounts_.login` already answers
    // with the login this read found.
    if (r.result && r.result->ownerKnown) accounts_.noteLogin(r.result->login, id);
    if (const auto* failure = std::get_if<LimitsFailure>(&r.remote.value)) {
        // A requested wait of 120 seconds at uptime 1000 blocks until 1120. The merge's outcome
        // below can still erase it or replace it with the fixed wait.
        if (failure->retryAfter) backoffUntil_[id] = up + *failure->retryAfter;
        if (failure->retryOnUnlock) retryOnUnlock_.insert(id);
    }
    std::optional<std::string> tag;
    if (target.account && !target.account->isPrimary) tag = target.account->tag();
    std::optional<LimitsSnapshot> previous;
    if (auto it = snapshots.find(id); it != snapshots.end()) previous = it->second;
    auto outcome = ludrel::LimitsPass::merge(target.agent, tag, r.local, r.remote, r.remoteOn, previous, now());
    if (outcome.answered) {
        lastRemote_[id] = up;
        backoffUntil_.erase(id);
    }
    if (outcome.softFailure) backoffUntil_[id] = up + softFailureBackoff;
    if (!outcome.snapshot) {
        snapshots.erase(id);
        lastError_.erase(id);
    } else {
        LimitsSnapshot& next = *outcome.snapshot;
        // A noted login's plan overrides the merged one. The discovered account's plan is used
        // only when no login is noted; a login without a plan leaves the merged plan standing.
        if (auto login = accounts_.login(id)) {
            if (login->plan) next.plan = login->plan;
        } else if (target.account && target.account->plan) {
            next.plan = target.account->plan;
        }
        // Alerts and history both read `next`, so they have to come before it is moved into
        // `snapshots`.
        noteThresholds(previous, next);
        if (next.error) lastError_[id] = *next.error;
        else lastError_.erase(id);
        bool appended = false;
        // `append` stands on the left of `||` so that it runs for each window; the other way
        // round, the first stored window would keep the rest out of the history.
        for (const auto& w : next.windows) appended = history_.append(w, now()) || appended;
        snapshots[id] = std::move(next);
        if (appended) {
            historyDirty_ = true;
            persistSoon();
        }
    }
    // Cleared before the signal, so that listeners already see the read as finished.
    fetching_.erase(id);
    Q_EMIT changed();
}

void LimitsService::forget(const std::string& id) {
    snapshots.erase(id);
    lastError_.erase(id);
    accounts_.noteLogin(std::nullopt, id);
    lastRemote_.erase(id);
    backoffUntil_.erase(id);
    // Only marks the history as changed; the next save or `flush` writes it.
    if (history_.forget(id)) historyDirty_ = true;
}

void LimitsService::noteThresholds(const std::optional<LimitsSnapshot>& previous, const LimitsSnapshot& next) {
    if (!services_.notifier || !services_.prefs || next.windows.empty()) return;
    const double warn = services_.prefs->limitWarn();
    for (const auto& w : next.windows) {
        // The earlier figure is matched by window kind. It stays empty for a first reading or a
        // new kind, and `crossings` is told so.
        std::optional<double> before;
        if (previous)
            for (const auto& p : previous->windows)
                if (p.kind == w.kind) {
                    before = p.usedPercent;
                    break;
                }
        const auto crossed = ludrel::LimitFigures::crossings(before, w.usedPercent, warn);
        for (double threshold : crossed.thresholds) services_.notifier->limitCrossed(w, threshold);
        if (crossed.reset) services_.notifier->clearLimitAlert(w.id());
    }
}

void LimitsService::persistSoon() {
    // Changes that arrive while a save is waiting share that one write, so several targets
    // finishing together don't each write the file.
    if (persistPending_ || !services_.scheduler) return;
    persistPending_ = true;
    std::weak_ptr<bool> alive = alive_;
    services_.scheduler->after(saveDelay, [this, alive] {
        if (alive.expired()) return;
        persistPending_ = false;
        persistHistory();
    });
}

void LimitsService::persistHistory() {
    if (services_.scripted || services_.historyFile.empty()) return;
    // A failed write keeps the change pending for the next save.
    if (!ludrel::FS::writeAtomically(services_.historyFile, history_.encode())) historyDirty_ = false;
}

// Skips the delay and writes at once, but only if something changed; a save already scheduled
// still runs later.
void LimitsService::flush() {
    CORVANE_CHECK_MAIN_THREAD();
    if (historyDirty_) persistHistory();
}

}  // namespace corvane

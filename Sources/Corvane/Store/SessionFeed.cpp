#include "Corvane/Store/SessionFeed.h"
#include "Corvane/Probe/DevProbe.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "Ludrel/Model/AgentTraits.h"
#include "Ludrel/Util/AppIdentity.h"
#include "Ludrel/Util/FS.h"
#include "Corvane/Store/AccountsService.h"
#include "Corvane/Store/LimitsService.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/PublishedPages.h"
#include "Corvane/Store/ScrollDeferral.h"

extern char** environ;

namespace corvane {

using ludrel::AgentID;
using ludrel::SessionSummary;

SessionFeed::SessionFeed(const AppContext& context, QObject* parent)
    : QObject(parent), context_(context), alive_(std::make_shared<bool>(true)) {
    launchedAt_ = context_.scheduler->now();
    now_ = launchedAt_;
}

SessionFeed::~SessionFeed() {
    alive_.reset();
    if (rescanTask_) rescanTask_->cancel();
    if (publishTask_) publishTask_->cancel();
    // All at once: one by one, letting go of each agent's inotify instance waited for the kernel
    // each time, a quarter of a second of the quit with 26 agents on a busy machine.
    std::vector<ludrel::FileWatcher*> all;
    for (auto& [agent, watcher] : watchers_) all.push_back(watcher.get());
    ludrel::FileWatcher::stopAll(all);
}

// ---- observed values ----

bool SessionFeed::isInstalled(AgentID agent) const {
    return std::find(installedAgents_.begin(), installedAgents_.end(), agent) != installedAgents_.end();
}

void SessionFeed::setInstalledAgents(const std::vector<AgentID>& agents) {
    if (installedAgents_ == agents) return;
    installedAgents_ = agents;
    Q_EMIT installedAgentsChanged();
}

bool SessionFeed::awaitingFirstScans() const {
    for (AgentID agent : installedAgents_) {
        if (scannedOnce_.count(agent)) continue;
        const AgentStore* st = existingStore(agent);
        if (!st || st->sessions().empty()) return true;
    }
    return false;
}

void SessionFeed::firstScanApplied(AgentID agent) {
    if (scannedOnce_.count(agent)) return;
    const bool waited = awaitingFirstScans();
    scannedOnce_.insert(agent);
    if (waited && !awaitingFirstScans()) bumpDataVersion();
}

void SessionFeed::bumpDataVersion() {
    ++dataVersion_;
    Q_EMIT dataVersionChanged();
}

void SessionFeed::setIndexing(AgentID agent, bool on) {
    if (on) indexing_.insert(agent);
    else indexing_.erase(agent);
    Q_EMIT indexingChanged();
    if (!on && scanProgress_.erase(agent) > 0) Q_EMIT scanProgressChanged();
    if (on && !progressArmed_ && context_.index) {
        progressArmed_ = true;
        std::weak_ptr<bool> alive = alive_;
        context_.scheduler->after(progressPeriod, [this, alive] {
            if (!alive.expired()) pollProgress();
        });
    }
}

void SessionFeed::pollProgress() {
    progressArmed_ = false;
    std::map<AgentID, ludrel::ScanProgress::Count> now;
    for (const auto& [agent, count] : context_.index->progress())
        if (indexing_.count(agent) && count.total > 0) now[agent] = count;
    if (now != scanProgress_) {
        scanProgress_ = std::move(now);
        Q_EMIT scanProgressChanged();
    }
    if (indexing_.empty()) return;
    progressArmed_ = true;
    std::weak_ptr<bool> alive = alive_;
    context_.scheduler->after(progressPeriod, [this, alive] {
        if (!alive.expired()) pollProgress();
    });
}

const std::vector<std::string>& SessionFeed::problems(AgentID agent) const {
    static const std::vector<std::string> none;
    auto it = problems_.find(agent);
    return it == problems_.end() ? none : it->second;
}

void SessionFeed::setProblems(AgentID agent, std::vector<std::string> problems) {
    auto it = problems_.find(agent);
    if (it == problems_.end() ? problems.empty() : it->second == problems) return;
    if (problems.empty()) problems_.erase(it);
    else problems_[agent] = std::move(problems);
    Q_EMIT problemsChanged(agent);
}

void SessionFeed::addIndexReports(std::vector<std::string> reports) {
    if (reports.empty()) return;
    QStringList fresh;
    for (auto& r : reports) {
        fresh << QString::fromStdString(r);
        indexReports_.push_back(std::move(r));
    }
    if (indexReports_.size() > maxIndexReports)
        indexReports_.erase(indexReports_.begin(), indexReports_.end() - long(maxIndexReports));
    Q_EMIT indexReportsChanged();
    Q_EMIT indexReported(fresh);
}

void SessionFeed::dismissIndexReports() {
    if (indexReports_.empty()) return;
    indexReports_.clear();
    Q_EMIT indexReportsChanged();
}

// ---- readers and stores ----

ludrel::ProviderContext SessionFeed::providerContext() const {
    ludrel::ProviderContext ctx;
    ctx.home = context_.home.empty() ? ludrel::AppIdentity::homeDirectory() : context_.home;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry(*e);
        const auto eq = entry.find('=');
        if (eq != std::string::npos) ctx.env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    ctx.includeProgrammatic = true;
    ctx.overrides = context_.prefs->pathOverrides();
    ctx.roots = context_.accounts->roots();
    ctx.now = context_.scheduler->now();
    return ctx;
}

const ludrel::AgentProvider* SessionFeed::provider(AgentID agent) const {
    for (const auto* reader : context_.readers)
        if (reader && reader->id() == agent) return reader;
    return nullptr;
}

AgentStore& SessionFeed::store(AgentID agent) {
    auto& slot = stores_[agent];
    if (!slot) {
        slot = std::make_unique<AgentStore>(agent, context_.pricing);
        Q_EMIT storeCreated(agent);
    }
    return *slot;
}

AgentStore* SessionFeed::existingStore(AgentID agent) const {
    auto it = stores_.find(agent);
    return it == stores_.end() ? nullptr : it->second.get();
}

const SessionSummary* SessionFeed::session(const std::string& id) const { return sharedSession(id).get(); }

ludrel::SessionRef SessionFeed::sharedSession(const std::string& id) const {
    const auto colon = id.find(':');
    if (colon == std::string::npos) return nullptr;
    auto agent = ludrel::agentIDFromRaw(std::string_view(id).substr(0, colon));
    if (!agent) return nullptr;
    AgentStore* st = existingStore(*agent);
    return st ? st->sharedSession(id) : nullptr;
}

// ---- start-up ----

std::vector<AgentID> SessionFeed::detect(const ludrel::ProviderContext& ctx) {
    std::map<AgentID, ludrel::AgentInstallation> found;
    for (const auto* reader : context_.readers) found[reader->id()] = reader->detect(ctx);
    if (found != installations_) {
        installations_ = std::move(found);
        Q_EMIT installationsChanged();
    }
    std::vector<AgentID> installed;
    const auto& disabled = context_.prefs->disabledAgents();
    for (const auto* reader : context_.readers) {
        const AgentID id = reader->id();
        auto it = installations_.find(id);
        if (it != installations_.end() && it->second.isInstalled && !disabled.count(id)) installed.push_back(id);
    }
    return installed;
}

// Detection runs at once, so that the cached reads start before the window is built and overlap
// with it instead of waiting for the first turn of the event loop. Account discovery runs beside
// them; only the first scan needs its folders.
void SessionFeed::start() {
    if (started_) return;
    started_ = true;
    const ludrel::ProviderContext ctx = providerContext();
    std::weak_ptr<bool> alive = alive_;
    context_.accounts->refresh(ctx, [this, alive](const std::set<AgentID>&) {
        if (alive.expired()) return;
        accountsFound_ = true;
        firstPaintDone();
    });
    setInstalledAgents(detect(ctx));
    for (AgentID agent : installedAgents_) store(agent);
    if (!detected_) {
        detected_ = true;
        Q_EMIT detectedChanged();
    }
    bootstrapFirstPaint();
}

// The last known sessions of every installed agent, before any file is read. The agents' cached
// lists are read one after the other, each read spread over the workers by the index itself, so the
// first agent's sessions show after its own read instead of after everyone's: side by side, every
// read would end at about the time of the last. Each list is prepared in a worker step of its own
// while the next agent's is read, and handed to its store without waiting for the others. The first
// scan starts once they are all in the stores, so that it cannot overtake them and the screens never
// wait for a scan.
void SessionFeed::bootstrapFirstPaint() {
    firstReadsPending_ = installedAgents_.size();
    if (firstReadsPending_ == 0) {
        firstPaintListed_ = true;
        Q_EMIT firstPaintQueued();
        firstPaintDone();
        return;
    }
    struct Read {
        AgentID agent;
        AgentStore::PrepareOptions options;
        uint64_t generation;  // a publish begun after this read overtakes it
    };
    std::vector<Read> reads;
    Scheduler* scheduler = context_.scheduler;
    for (AgentID agent : installedAgents_)
        reads.push_back({agent, store(agent).options(scheduler->now()), ++publishGeneration_[agent]});
    auto index = context_.index;
    std::weak_ptr<bool> alive = alive_;
    // `last`: the agent's full list (or none), after which nothing more of its read arrives.
    auto arrived = [this, alive, scheduler](AgentID agent, uint64_t generation, std::shared_ptr<AgentStore::Prepared> prepared,
                                            bool last) {
        scheduler->post([=, this] {
            if (alive.expired()) return;
            if (prepared) {
                ++firstPaintsPending_;
                deliver(agent, generation, prepared, std::make_shared<std::function<void()>>([this] {
                            --firstPaintsPending_;
                            firstPaintDone();
                        }));
            }
            if (last && --firstReadsPending_ == 0) {
                firstPaintListed_ = true;
                Q_EMIT firstPaintQueued();
                firstPaintDone();
            }
        });
    };
    scheduler->background([reads = std::move(reads), index, scheduler, arrived] {
        for (const Read& read : reads) {
            auto cached = std::make_shared<ludrel::SessionList>(index->cachedSummaries(read.agent));
            if (cached->empty()) {
                arrived(read.agent, read.generation, nullptr, true);
                continue;
            }
            // What the first screen shows goes to the store first; the full list (hashes, every
            // cost) follows it, posted after it, so it is applied after it.
            scheduler->background([read, cached, arrived] {
                arrived(read.agent, read.generation,
                        std::make_shared<AgentStore::Prepared>(
                            AgentStore::prepareFirstScreen(*cached, read.options, AgentStore::firstScreenRows)),
                        false);
                arrived(read.agent, read.generation,
                        std::make_shared<AgentStore::Prepared>(AgentStore::prepare(std::move(*cached), nullptr, read.options)),
                        true);
            });
        }
    });
}

void SessionFeed::firstPaintDone() {
    if (!indexRead_ && firstPaintListed_ && firstPaintsPending_ == 0) {
        indexRead_ = true;
        bumpDataVersion();
    }
    if (firstPaintsPending_ > 0 || firstScanStarted_ || !firstPaintListed_ || !accountsFound_) return;
    firstScanStarted_ = true;
    bootstrapFirstScan();
}

void SessionFeed::bootstrapFirstScan() {
    if (installedAgents_.empty()) {
        Q_EMIT firstScansFinished();
        return;
    }
    auto remaining = std::make_shared<size_t>(installedAgents_.size());
    std::weak_ptr<bool> alive = alive_;
    for (AgentID agent : std::vector<AgentID>(installedAgents_)) {
        rescan(agent, [this, remaining, alive] {
            if (alive.expired()) return;
            if (--*remaining == 0) Q_EMIT firstScansFinished();
        });
    }
}

void SessionFeed::reloadDetection() {
    std::weak_ptr<bool> alive = alive_;
    // Only the newest of overlapping reloads detects: an older one that ends last would apply the
    // settings it started with.
    const uint64_t generation = ++detectionGeneration_;
    context_.scheduler->post([this, alive, generation] {
        if (alive.expired()) return;
        context_.accounts->refresh(providerContext(), [this, alive, generation](const std::set<AgentID>&) {
            if (!alive.expired() && generation == detectionGeneration_) detectAgain();
        });
    });
}

void SessionFeed::detectAgain() {
    std::weak_ptr<bool> alive = alive_;
    const std::vector<AgentID> previous = installedAgents_;
    const std::vector<AgentID> next = detect(providerContext());
    auto added = std::make_shared<std::vector<AgentID>>();
    for (AgentID a : next)
        if (std::find(previous.begin(), previous.end(), a) == previous.end()) added->push_back(a);
    setInstalledAgents(next);
    bumpDataVersion();
    restartWatchers();
    // Added agents are scanned one after the other, in registry order.
    auto step = std::make_shared<std::function<void(size_t)>>();
    *step = [this, alive, added, step](size_t i) {
        if (alive.expired()) return;
        if (i >= added->size()) return;
        rescan((*added)[i], [step, i] { (*step)(i + 1); });
    };
    (*step)(0);
    Q_EMIT detectionReloaded();
}

// ---- rescans ----

void SessionFeed::rescan(AgentID agent, std::function<void()> done) {
    const ludrel::AgentProvider* reader = provider(agent);
    if (!reader || scanning_.count(agent)) {
        // Without a reader there is nothing to wait for.
        if (!reader) firstScanApplied(agent);
        pendingRescans_.insert(agent);
        if (done) done();
        return;
    }
    scanning_.insert(agent);
    AgentStore& st = store(agent);
    const bool wasEmpty = st.sessions().empty();
    if (wasEmpty) setIndexing(agent, true);
    const double started = context_.scheduler->now();
    const ludrel::ProviderContext ctx = providerContext();
    auto index = context_.index;
    std::weak_ptr<bool> alive = alive_;
    Scheduler* scheduler = context_.scheduler;
    scheduler->background([=, this] {
        auto result = std::make_shared<ludrel::SessionIndex::ScanResult>(index->scan(*reader, ctx));
        // Taken here, off the main thread: the index's lock may be held by a save.
        auto reports = std::make_shared<std::vector<std::string>>(index->takeReports());
        scheduler->post([=, this] {
            if (alive.expired()) return;
            const double ended = scheduler->now();
            lastScanDuration_[agent] = std::max(0.0, ended - started);
            lastScanEnd_[agent] = ended;
            scanning_.erase(agent);
            // Each scan reports afresh: a problem that went away leaves no line behind.
            setProblems(agent, std::move(result->stats.errors));
            addIndexReports(std::move(*reports));
            if (!wasEmpty) {
                enqueuePublish(agent, std::move(result->summaries));
                firstScanApplied(agent);
            } else {
                setIndexing(agent, false);
                publish(agent, std::move(result->summaries), [this, alive, agent] {
                    if (!alive.expired()) firstScanApplied(agent);
                });
            }
            // Asked for again while it ran (or before the group took it): once more, after a pause.
            if (pendingRescans_.erase(agent) > 0) scheduleRescan(agent, followUpDelay);
            Q_EMIT scanFinished(agent);
            if (done) done();
        });
    });
}

double SessionFeed::backOffFloor(AgentID agent) const {
    auto d = lastScanDuration_.find(agent);
    auto e = lastScanEnd_.find(agent);
    if (d == lastScanDuration_.end() || e == lastScanEnd_.end()) return -1e300;
    return e->second + backOffFactor * d->second;
}

std::optional<double> SessionFeed::rescanDueAt(AgentID agent) const {
    auto it = rescanDue_.find(agent);
    if (it == rescanDue_.end()) return std::nullopt;
    return it->second;
}

// Each request pushes the agent's rescan to `delay` from now, but never later than `maxRescanWait`
// after its first waiting request (so a steady stream of changes is still scanned) and never
// sooner than the agent's own back-off; other agents' requests do not move it.
void SessionFeed::scheduleRescan(AgentID agent, double delay) {
    const double t = context_.scheduler->now();
    pendingRescans_.insert(agent);
    auto first = rescanFirstRequest_.emplace(agent, t).first->second;
    double due = t + std::max(0.0, delay);
    due = std::min(due, std::max(first + maxRescanWait, t));
    due = std::max(due, backOffFloor(agent));
    rescanDue_[agent] = due;
    armRescanTimer();
}

void SessionFeed::armRescanTimer() {
    if (rescanTask_) rescanTask_->cancel();
    rescanTask_.reset();
    if (rescanDue_.empty()) return;
    double earliest = 1e300;
    for (const auto& [agent, due] : rescanDue_) earliest = std::min(earliest, due);
    std::weak_ptr<bool> alive = alive_;
    rescanTask_ = context_.scheduler->after(earliest - context_.scheduler->now(), [this, alive] {
        if (!alive.expired()) fireRescans();
    });
}

void SessionFeed::fireRescans() {
    rescanTask_.reset();
    const double t = context_.scheduler->now();
    // Every waiting agent whose back-off allows it now is scanned in this group.
    std::vector<AgentID> taken;
    for (const auto& [agent, due] : rescanDue_)
        if (backOffFloor(agent) <= t + 1e-9 || due <= t + 1e-9) taken.push_back(agent);
    for (AgentID a : taken) {
        rescanDue_.erase(a);
        rescanFirstRequest_.erase(a);
        pendingRescans_.erase(a);
    }
    armRescanTimer();
    if (taken.empty()) return;
    auto remaining = std::make_shared<size_t>(taken.size());
    std::weak_ptr<bool> alive = alive_;
    for (AgentID a : taken) {
        rescan(a, [this, remaining, alive] {
            if (alive.expired()) return;
            if (--*remaining == 0) Q_EMIT rescansFinished();
        });
    }
}

void SessionFeed::startWatchers() {
    const ludrel::ProviderContext ctx = providerContext();
    std::weak_ptr<bool> alive = alive_;
    Scheduler* scheduler = context_.scheduler;
    for (AgentID agent : installedAgents_) {
        const ludrel::AgentProvider* reader = provider(agent);
        if (!reader) continue;
        // A folder the agent has not made yet (a fresh install) is watched through its parent, so
        // its first sessions are seen without waiting for the full refresh; never above the agent's
        // own folder (the home folder and "/" are not watched for it).
        std::vector<std::string> paths;
        for (const auto& path : reader->watchPaths(ctx)) {
            if (ludrel::FS::exists(path)) {
                paths.push_back(path);
                continue;
            }
            const auto slash = path.find_last_of('/');
            const std::string parent = slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
            if (!parent.empty() && parent != ctx.home && ludrel::FS::isDir(parent) &&
                std::find(paths.begin(), paths.end(), parent) == paths.end())
                paths.push_back(parent);
        }
        auto watcher = std::make_unique<ludrel::FileWatcher>(
            std::move(paths), watcherLatency, [this, alive, scheduler, agent](const std::vector<std::string>&) {
                scheduler->post([this, alive, agent] {
                    if (!alive.expired()) scheduleRescan(agent, followUpDelay);
                });
            });
        watcher->start();
        watchers_[agent] = std::move(watcher);
    }
}

void SessionFeed::restartWatchers() {
    for (auto& [agent, watcher] : watchers_) watcher->stop();
    watchers_.clear();
    startWatchers();
}

void SessionFeed::startClock() {
    if (clockStarted_) return;
    clockStarted_ = true;
    std::weak_ptr<bool> alive = alive_;
    context_.scheduler->after(clockPeriod, [this, alive] {
        if (!alive.expired()) clockTickLoop();
    });
}

void SessionFeed::clockTickLoop() {
    std::weak_ptr<bool> alive = alive_;
    auto work = [this, alive] {
        if (!alive.expired()) clockTick();
    };
    if (context_.scroll) context_.scroll->afterScroll("clock tick", work);
    else work();
    ++clockTicks_;
    if (clockTicks_ % fullRefreshEvery == 0) {
        for (AgentID agent : std::vector<AgentID>(installedAgents_)) scheduleRescan(agent, 0);
        refreshAccounts();
    }
    context_.scheduler->after(clockPeriod, [this, alive] {
        if (!alive.expired()) clockTickLoop();
    });
}

void SessionFeed::clockTick() {
    const HangNote note("clock");
    const double t = context_.scheduler->now();
    if (t != now_) {
        now_ = t;
        Q_EMIT nowChanged();
    }
    for (AgentID agent : installedAgents_) store(agent).refreshWindows(now_);
}

std::vector<std::string> SessionFeed::watchedPaths(AgentID agent) const {
    auto it = watchers_.find(agent);
    return it == watchers_.end() ? std::vector<std::string>{} : it->second->paths();
}

void SessionFeed::refreshAccounts() {
    std::weak_ptr<bool> alive = alive_;
    context_.accounts->refresh(providerContext(), [this, alive](const std::set<AgentID>& changed) {
        if (!alive.expired()) accountsChanged(changed);
    });
}

void SessionFeed::accountsChanged(const std::set<AgentID>& changed) {
    if (changed.empty() || !started_) return;
    restartWatchers();
    bool any = false;
    for (AgentID agent : changed) {
        if (!isInstalled(agent)) continue;
        scheduleRescan(agent, 0);
        any = true;
    }
    if (any) {
        std::weak_ptr<bool> alive = alive_;
        context_.scheduler->post([this, alive] {
            if (!alive.expired()) context_.limits->refreshAll(false);
        });
    }
    bumpDataVersion();
}

// ---- publishing ----

void SessionFeed::publish(AgentID agent, ludrel::SessionList sessions, std::function<void()> done) {
    const HangNote note("publish");
    AgentStore& st = store(agent);
    const uint64_t generation = ++publishGeneration_[agent];
    // Shared, not copied: what the store applied stays as it is.
    const std::shared_ptr<const AgentStore::Prepared> previous = st.listed();
    const std::optional<uint64_t> lastSignature = st.lastSignature();
    auto input = std::make_shared<ludrel::SessionList>(std::move(sessions));
    const AgentStore::PrepareOptions options = st.options(context_.scheduler->now());
    auto finish = std::make_shared<std::function<void()>>(std::move(done));
    std::weak_ptr<bool> alive = alive_;
    Scheduler* scheduler = context_.scheduler;
    scheduler->background([=, this] {
        auto prepared = std::make_shared<AgentStore::Prepared>(
            AgentStore::prepare(std::move(*input), previous.get(), options));
        if (lastSignature && prepared->signature == *lastSignature) {
            if (*finish) scheduler->post([alive, finish] {
                if (!alive.expired()) (*finish)();
            });
            return;
        }
        scheduler->post([=, this] {
            if (!alive.expired()) deliver(agent, generation, prepared, finish);
        });
    });
}

// On the main thread: applies a prepared list unless a later publish overtook it, once the user is
// not scrolling.
void SessionFeed::deliver(AgentID agent, uint64_t generation, std::shared_ptr<AgentStore::Prepared> prepared,
                       std::shared_ptr<std::function<void()>> finish) {
    if (publishGeneration_[agent] != generation) {
        if (*finish) (*finish)();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    // While the user scrolls, a later list of the agent replaces the waiting one: the replaced one's
    // `done` then runs with the one that is applied.
    waitingDone_[agent].push_back(std::move(finish));
    auto apply = [this, alive, agent, generation, prepared] {
        if (alive.expired()) return;
        if (publishGeneration_[agent] == generation) {
            AgentStore& target = store(agent);
            // `apply` takes the prepared list; what was published is read from the store after it.
            if (target.apply(std::move(*prepared), now_)) bumpDataVersion();
            if (ludrel::agentTraits(agent).publishedPages && context_.pages)
                context_.pages->note(target.sessions(), context_.accounts->accounts(agent));
        }
        for (const auto& done : std::exchange(waitingDone_[agent], {}))
            if (*done) (*done)();
    };
    const QString key =
        "publish " + QString::fromLatin1(ludrel::rawValue(agent).data(), int(ludrel::rawValue(agent).size()));
    if (context_.scroll) context_.scroll->afterScroll(key, apply);
    else apply();
}

void SessionFeed::enqueuePublish(AgentID agent, ludrel::SessionList sessions) {
    pendingPublish_[agent] = std::move(sessions);
    if (publishTask_) return;
    const double gap = context_.scheduler->appActive() ? publishGapActive : publishGapInactive;
    const double delay = std::max(0.0, gap - (context_.scheduler->now() - lastPublish_));
    std::weak_ptr<bool> alive = alive_;
    publishTask_ = context_.scheduler->after(delay, [this, alive] {
        if (!alive.expired()) runBatch();
    });
}

void SessionFeed::runBatch() {
    auto batch = std::move(pendingPublish_);
    pendingPublish_.clear();
    publishTask_.reset();
    lastPublish_ = context_.scheduler->now();
    for (auto& [agent, list] : batch) publish(agent, std::move(list));
}

}  // namespace corvane

#include "Corvane/Store/AppModel.h"

#include <QDateTime>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "Ludrel/Model/AgentTraits.h"
#include "Ludrel/Util/AppIdentity.h"
#include "Ludrel/Util/FS.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/ScrollDeferral.h"
#include "Corvane/Store/PublishedPages.h"

extern char** environ;

namespace corvane {

using ludrel::AgentID;
using ludrel::SessionSummary;

AppModel::AppModel(AppContext services, QObject* parent)
    : QObject(parent), services_(std::move(services)), alive_(std::make_shared<bool>(true)) {
    launchedAt_ = services_.scheduler->now();
    now_ = launchedAt_;
}

AppModel::~AppModel() {
    alive_.reset();
    if (rescanTask_) rescanTask_->cancel();
    if (publishTask_) publishTask_->cancel();
    for (auto& [agent, watcher] : watchers_) watcher->stop();
}

// ---- observed setters ----

void AppModel::setSelection(const SidebarItem& item) {
    if (selection_ == item) return;
    selection_ = item;
    Q_EMIT selectionChanged();
}
void AppModel::setPaletteOpen(bool open) {
    if (paletteOpen_ == open) return;
    paletteOpen_ = open;
    Q_EMIT paletteOpenChanged();
}
void AppModel::setDebugOnboarding(bool on) {
    if (debugOnboarding_ == on) return;
    debugOnboarding_ = on;
    Q_EMIT debugOnboardingChanged();
}
void AppModel::setDebugOnboardingStep(int step) {
    if (debugOnboardingStep_ == step) return;
    debugOnboardingStep_ = step;
    Q_EMIT debugOnboardingStepChanged();
}
void AppModel::setPaletteSeed(const QString& seed) {
    if (paletteSeed_ == seed) return;
    paletteSeed_ = seed;
    Q_EMIT paletteSeedChanged();
}
void AppModel::setSettingsTab(SettingsTab tab) {
    if (settingsTab_ == tab) return;
    settingsTab_ = tab;
    Q_EMIT settingsTabChanged();
}
void AppModel::setInstalledAgents(const std::vector<AgentID>& agents) {
    if (installedAgents_ == agents) return;
    installedAgents_ = agents;
    Q_EMIT installedAgentsChanged();
}
void AppModel::bumpDataVersion() {
    ++dataVersion_;
    Q_EMIT dataVersionChanged();
}
void AppModel::setIndexing(AgentID agent, bool on) {
    if (on) indexing_.insert(agent);
    else indexing_.erase(agent);
    Q_EMIT indexingChanged();
}

void AppModel::showToast(const QString& message, ToastKind kind) const {
    if (services_.toast) services_.toast(message, kind);
}

// ---- context and lazy objects ----

ludrel::ProviderContext AppModel::providerContext() const {
    ludrel::ProviderContext ctx;
    ctx.home = services_.home.empty() ? ludrel::AppIdentity::homeDirectory() : services_.home;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry(*e);
        const auto eq = entry.find('=');
        if (eq != std::string::npos) ctx.env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    ctx.includeProgrammatic = true;
    ctx.overrides = services_.prefs->pathOverrides();
    ctx.roots = services_.accounts->roots;
    ctx.now = services_.scheduler->now();
    return ctx;
}

const ludrel::AgentProvider* AppModel::provider(AgentID agent) const {
    for (const auto* reader : services_.readers)
        if (reader && reader->id() == agent) return reader;
    return nullptr;
}

AgentStore& AppModel::store(AgentID agent) {
    auto& slot = stores_[agent];
    if (!slot) {
        slot = std::make_unique<AgentStore>(agent, services_.pricing);
        Q_EMIT storeCreated(agent);
    }
    return *slot;
}

AgentStore* AppModel::existingStore(AgentID agent) const {
    auto it = stores_.find(agent);
    return it == stores_.end() ? nullptr : it->second.get();
}

DashboardState& AppModel::dashboard(AgentID agent) {
    auto& slot = dashboards_[agent];
    if (!slot) slot = std::make_unique<DashboardState>(*services_.prefs);
    return *slot;
}

Analytics& AppModel::analytics() {
    if (!analytics_) analytics_ = std::make_unique<Analytics>(this);
    return *analytics_;
}

// ---- start-up ----

std::vector<AgentID> AppModel::detect(const ludrel::ProviderContext& ctx) {
    std::map<AgentID, ludrel::AgentInstallation> found;
    for (const auto* reader : services_.readers) found[reader->id()] = reader->detect(ctx);
    if (found != installations_) {
        installations_ = std::move(found);
        Q_EMIT installationsChanged();
    }
    std::vector<AgentID> installed;
    const auto& disabled = services_.prefs->disabledAgents();
    for (const auto* reader : services_.readers) {
        const AgentID id = reader->id();
        auto it = installations_.find(id);
        if (it != installations_.end() && it->second.isInstalled && !disabled.count(id)) installed.push_back(id);
    }
    return installed;
}

// Detection runs at once, so that the cached reads start before the window is built and overlap
// with it instead of waiting for the first turn of the event loop.
void AppModel::start() {
    if (started_) return;
    started_ = true;
    bootstrap();
}

void AppModel::bootstrap() {
    const ludrel::ProviderContext ctx = providerContext();
    services_.accounts->refresh(ctx);
    setInstalledAgents(detect(ctx));
    for (AgentID agent : installedAgents_) {
        store(agent);
        dashboard(agent);
    }
    if (!detected_) {
        detected_ = true;
        Q_EMIT detectedChanged();
    }
    bootstrapFirstPaint();
}

// The last known sessions of every installed agent, before any file is read. Each agent's cached
// list is read and prepared in one worker step, all agents at once: no read waits for the main
// thread to take the one before, and the preparation reuses the memory the read just let go. The
// first scan starts once they are all in the stores, so that it cannot overtake them and the
// screens never wait for a scan.
void AppModel::bootstrapFirstPaint() {
    firstReadsPending_ = installedAgents_.size();
    if (firstReadsPending_ == 0) {
        firstPaintListed_ = true;
        Q_EMIT firstPaintQueued();
        firstPaintDone();
        return;
    }
    auto index = services_.index;
    std::weak_ptr<bool> alive = alive_;
    Scheduler* scheduler = services_.scheduler;
    for (AgentID agent : installedAgents_) {
        const AgentStore::PrepareOptions options = store(agent).options(scheduler->now());
        // A publish begun after this read overtakes it.
        const uint64_t generation = ++publishGeneration_[agent];
        scheduler->background([=, this] {
            std::shared_ptr<AgentStore::Prepared> prepared;
            auto cached = index->cachedSummaries(agent);
            if (!cached.empty())
                prepared = std::make_shared<AgentStore::Prepared>(AgentStore::prepare(std::move(cached), {}, {}, options));
            scheduler->post([=, this] {
                if (alive.expired()) return;
                if (prepared) {
                    ++firstPaintsPending_;
                    deliver(agent, generation, prepared, std::make_shared<std::function<void()>>([this] {
                                --firstPaintsPending_;
                                firstPaintDone();
                            }));
                }
                if (--firstReadsPending_ == 0) {
                    firstPaintListed_ = true;
                    Q_EMIT firstPaintQueued();
                    firstPaintDone();
                }
            });
        });
    }
}

void AppModel::firstPaintDone() {
    if (firstPaintsPending_ > 0 || firstScanStarted_ || !firstPaintListed_) return;
    firstScanStarted_ = true;
    bootstrapFirstScan();
}

void AppModel::bootstrapFirstScan() {
    if (installedAgents_.empty()) {
        bootstrapFinish();
        return;
    }
    auto remaining = std::make_shared<size_t>(installedAgents_.size());
    std::weak_ptr<bool> alive = alive_;
    for (AgentID agent : std::vector<AgentID>(installedAgents_)) {
        rescan(agent, [this, remaining, alive] {
            if (alive.expired()) return;
            if (--*remaining == 0) bootstrapFinish();
        });
    }
}

void AppModel::bootstrapFinish() {
    startWatchers();
    startTickers();
    services_.limits->start(this);
    analytics().prewarm();
    Q_EMIT bootstrapFinished();
}

void AppModel::reloadDetection() {
    std::weak_ptr<bool> alive = alive_;
    services_.scheduler->post([this, alive] {
        if (alive.expired()) return;
        services_.accounts->refresh(providerContext());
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
        if (auto agent = selection_.agentValue())
            if (std::find(installedAgents_.begin(), installedAgents_.end(), *agent) == installedAgents_.end())
                setSelection(SidebarItem::overview());
    });
}

bool AppModel::flushBeforeQuit(double timeout) {
    const auto bound = std::chrono::milliseconds(static_cast<int64_t>(std::max(0.0, timeout) * 1000));
    return services_.index->flushAtQuit(bound);
}

// ---- rescans ----

void AppModel::rescan(AgentID agent, std::function<void()> done) {
    const ludrel::AgentProvider* reader = provider(agent);
    if (!reader || scanning_.count(agent)) {
        pendingRescans_.insert(agent);
        if (done) done();
        return;
    }
    scanning_.insert(agent);
    AgentStore& st = store(agent);
    const bool wasEmpty = st.sessions().empty();
    if (wasEmpty) setIndexing(agent, true);
    const double started = services_.scheduler->now();
    const ludrel::ProviderContext ctx = providerContext();
    auto index = services_.index;
    std::weak_ptr<bool> alive = alive_;
    Scheduler* scheduler = services_.scheduler;
    scheduler->background([=, this] {
        auto result = std::make_shared<std::vector<SessionSummary>>(index->scan(*reader, ctx).summaries);
        scheduler->post([=, this] {
            if (alive.expired()) return;
            const double ended = scheduler->now();
            lastScanDuration_[agent] = std::max(0.0, ended - started);
            lastScanEnd_[agent] = ended;
            scanning_.erase(agent);
            if (!wasEmpty) {
                enqueuePublish(agent, std::move(*result));
            } else {
                setIndexing(agent, false);
                publish(agent, std::move(*result));
            }
            // Asked for again while it ran (or before the group took it): once more, after a pause.
            if (pendingRescans_.erase(agent) > 0) scheduleRescan(agent, followUpDelay);
            Q_EMIT scanFinished(agent);
            if (done) done();
        });
    });
}

double AppModel::backOffFloor(AgentID agent) const {
    auto d = lastScanDuration_.find(agent);
    auto e = lastScanEnd_.find(agent);
    if (d == lastScanDuration_.end() || e == lastScanEnd_.end()) return -1e300;
    return e->second + backOffFactor * d->second;
}

std::optional<double> AppModel::rescanDueAt(AgentID agent) const {
    auto it = rescanDue_.find(agent);
    if (it == rescanDue_.end()) return std::nullopt;
    return it->second;
}

// Each request pushes the agent's rescan to `delay` from now, but never later than `maxRescanWait`
// after its first waiting request (so a steady stream of changes is still scanned) and never
// sooner than the agent's own back-off; other agents' requests do not move it.
void AppModel::scheduleRescan(AgentID agent, double delay) {
    const double t = services_.scheduler->now();
    pendingRescans_.insert(agent);
    auto first = rescanFirstRequest_.emplace(agent, t).first->second;
    double due = t + std::max(0.0, delay);
    due = std::min(due, std::max(first + maxRescanWait, t));
    due = std::max(due, backOffFloor(agent));
    rescanDue_[agent] = due;
    armRescanTimer();
}

void AppModel::armRescanTimer() {
    if (rescanTask_) rescanTask_->cancel();
    rescanTask_.reset();
    if (rescanDue_.empty()) return;
    double earliest = 1e300;
    for (const auto& [agent, due] : rescanDue_) earliest = std::min(earliest, due);
    std::weak_ptr<bool> alive = alive_;
    rescanTask_ = services_.scheduler->after(earliest - services_.scheduler->now(), [this, alive] {
        if (!alive.expired()) fireRescans();
    });
}

void AppModel::fireRescans() {
    rescanTask_.reset();
    const double t = services_.scheduler->now();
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
            if (--*remaining == 0) refreshLive();
        });
    }
}

void AppModel::startWatchers() {
    const ludrel::ProviderContext ctx = providerContext();
    std::weak_ptr<bool> alive = alive_;
    Scheduler* scheduler = services_.scheduler;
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

void AppModel::restartWatchers() {
    for (auto& [agent, watcher] : watchers_) watcher->stop();
    watchers_.clear();
    startWatchers();
}

void AppModel::startTickers() {
    if (tickersStarted_) return;
    tickersStarted_ = true;
    liveTick();
    std::weak_ptr<bool> alive = alive_;
    services_.scheduler->after(clockPeriod, [this, alive] {
        if (!alive.expired()) clockTickLoop();
    });
}

void AppModel::liveTick() {
    refreshLive();
    std::weak_ptr<bool> alive = alive_;
    const double period = services_.scheduler->appActive() ? livePeriodActive : livePeriodInactive;
    services_.scheduler->after(period, [this, alive] {
        if (!alive.expired()) liveTick();
    });
}

void AppModel::clockTickLoop() {
    std::weak_ptr<bool> alive = alive_;
    auto work = [this, alive] {
        if (!alive.expired()) clockTick();
    };
    if (services_.scroll) services_.scroll->afterScroll("clock tick", work);
    else work();
    ++clockTicks_;
    if (clockTicks_ % fullRefreshEvery == 0) {
        for (AgentID agent : std::vector<AgentID>(installedAgents_)) scheduleRescan(agent, 0);
        refreshAccounts();
    }
    services_.scheduler->after(clockPeriod, [this, alive] {
        if (!alive.expired()) clockTickLoop();
    });
}

void AppModel::clockTick() {
    const double t = services_.scheduler->now();
    if (t != now_) {
        now_ = t;
        Q_EMIT nowChanged();
    }
    for (AgentID agent : installedAgents_) store(agent).refreshWindows(now_);
}

// ---- publishing ----

void AppModel::publish(AgentID agent, std::vector<SessionSummary> sessions, std::function<void()> done) {
    AgentStore& st = store(agent);
    const uint64_t generation = ++publishGeneration_[agent];
    auto previousMeta = std::make_shared<AgentStore::MetaMap>(st.meta());
    auto previousFingerprints = std::make_shared<AgentStore::FingerprintMap>(st.metaFingerprints());
    const std::optional<uint64_t> lastSignature = st.lastSignature();
    auto input = std::make_shared<std::vector<SessionSummary>>(std::move(sessions));
    const AgentStore::PrepareOptions options = st.options(services_.scheduler->now());
    auto finish = std::make_shared<std::function<void()>>(std::move(done));
    std::weak_ptr<bool> alive = alive_;
    Scheduler* scheduler = services_.scheduler;
    scheduler->background([=, this] {
        auto prepared = std::make_shared<AgentStore::Prepared>(
            AgentStore::prepare(std::move(*input), *previousMeta, *previousFingerprints, options));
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
void AppModel::deliver(AgentID agent, uint64_t generation, std::shared_ptr<AgentStore::Prepared> prepared,
                       std::shared_ptr<std::function<void()>> finish) {
    if (publishGeneration_[agent] != generation) {
        if (*finish) (*finish)();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    auto apply = [this, alive, agent, generation, prepared, finish] {
        if (alive.expired()) return;
        if (publishGeneration_[agent] == generation) {
            AgentStore& target = store(agent);
            // `apply` takes the prepared list; what was published is read from the store after it.
            if (target.apply(std::move(*prepared), now_)) bumpDataVersion();
            if (ludrel::agentTraits(agent).publishedPages && services_.pages)
                services_.pages->note(target.sessions(), services_.accounts->accounts(agent));
        }
        if (*finish) (*finish)();
    };
    const QString key =
        "publish " + QString::fromLatin1(ludrel::rawValue(agent).data(), int(ludrel::rawValue(agent).size()));
    if (services_.scroll) services_.scroll->afterScroll(key, apply);
    else apply();
}

void AppModel::enqueuePublish(AgentID agent, std::vector<SessionSummary> sessions) {
    pendingPublish_[agent] = std::move(sessions);
    if (publishTask_) return;
    const double gap = services_.scheduler->appActive() ? publishGapActive : publishGapInactive;
    const double delay = std::max(0.0, gap - (services_.scheduler->now() - lastPublish_));
    std::weak_ptr<bool> alive = alive_;
    publishTask_ = services_.scheduler->after(delay, [this, alive] {
        if (!alive.expired()) runBatch();
    });
}

void AppModel::runBatch() {
    auto batch = std::move(pendingPublish_);
    pendingPublish_.clear();
    publishTask_.reset();
    lastPublish_ = services_.scheduler->now();
    for (auto& [agent, list] : batch) publish(agent, std::move(list));
}

}  // namespace corvane

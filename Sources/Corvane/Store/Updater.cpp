/*
 * Finds, downloads and installs updates, and publishes its state through setters that signal
 * changes. check fetches the feed on a worker, afterFetch decides what the release means,
 * startDownload stages it, finishDownload records the outcome, and restart or applyOnQuit installs
 * what is staged. Workers get copies of the engine and report back to the updater's thread, where
 * the fields are changed. A non-null downloadCancel_ marks a download in progress, and work that
 * must wait for its end queues in downloadWaiters_. didLaunch loads the saved state, so it has to
 * run before any check that saves it.
 */
#include "Corvane/Store/Updater.h"
#include "Corvane/Store/MainThread.h"
#include "CorvaneTheme/WorkerPool.h"

#include <QPointer>
#include <QThreadPool>
#include <chrono>
#include <cstdio>

#include "Ludrel/Update/UpdatePolicy.h"
#include "Ludrel/Update/Versions.h"

namespace corvane {

using namespace ludrel;
using FailKind = UpdateFailure::Kind;

namespace {

// Runs `work` on a pool thread, then `then` with its result on the receiver's thread, unless the
// receiver is gone by then.
template <class Result>
void onWorker(QObject* receiver, std::function<Result()> work, std::function<void(Result)> then) {
    QPointer<QObject> guard(receiver);
    workerPool().start([guard, work = std::move(work), then = std::move(then)]() mutable {
        // Nothing here catches what work throws, so the callers that fetch the feed, stage or
        // apply turn exceptions into part of their result. The result is shared so that the queued
        // call carries a pointer and the value is moved out once.
        auto result = std::make_shared<Result>(work());
        QObject* target = guard.data();
        if (!target) return;
        QMetaObject::invokeMethod(
            target, [guard, then = std::move(then), result] {
                if (guard) then(std::move(*result));
            },
            Qt::QueuedConnection);
    });
}

}  // namespace

// The engine made here keeps a plain pointer to the environment, so env_ has to be declared, and
// thereby initialised, before engine_.
Updater::Updater(std::shared_ptr<UpdateEnvironment> environment, Options options, std::optional<UpdateEngine> engine,
                 QObject* parent)
    : QObject(parent), env_(std::move(environment)), options_(std::move(options)),
      engine_(engine ? *engine : UpdateEngine(env_.get())) {
    // Only an engine made here is switched to the atomic swap; one passed in keeps its own
    // setting.
    if (!engine) engine_.atomicSwap = true;
    const RunningApp running = env_->runningApp();
    currentVersion_ = running.version;
    currentBuild_ = running.build;
    if (options_.scripted) std::fprintf(stderr, "Tovarin: scripted run, so the updater checks nothing.\n");
}

Updater::~Updater() {
    // Asks a running download to stop but does not wait for it. The worker has its own share of
    // the flag and of the environment, so both outlive the updater if need be.
    if (downloadCancel_) downloadCancel_->store(true);
}

UpdateTime Updater::now() const { return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()); }

// ---- published fields ----

#define CORVANE_PUBLISH(Setter, field, Type, signal) \
    void Updater::Setter(const Type& value) {         \
        if (field == value) return;                   \
        field = value;                                \
        Q_EMIT signal();                              \
    }
// These setters return early on an equal value, so publishing the same thing twice signals once.
// The field is stored before the signal, so a slot that reads it back sees the new value.
CORVANE_PUBLISH(setActivity, activity_, Activity, activityChanged)
CORVANE_PUBLISH(setStaged, staged_, std::optional<StagedUpdate>, stagedChanged)
CORVANE_PUBLISH(setAvailable, available_, std::optional<UpdateRelease>, availableChanged)
CORVANE_PUBLISH(setNotice, notice_, std::optional<Notice>, noticeChanged)
CORVANE_PUBLISH(setWhatsNew, whatsNew_, std::optional<WhatsNew::Banner>, whatsNewChanged)
CORVANE_PUBLISH(setLastChecked, lastChecked_, std::optional<UpdateTime>, lastCheckedChanged)
CORVANE_PUBLISH(setLaterFor, laterFor_, std::optional<std::string>, laterForChanged)
#undef CORVANE_PUBLISH

void Updater::saveState() { UpdateEngine::write(toJSON(state_), engine_.statePath()); }

// ---- launch ----

void Updater::didLaunch(double confirmAfter) {
    if (options_.scripted) return;
    env_->bundleLocation();
    // What the cleanup returns is the staged update carried over from an earlier run, if there is
    // one.
    setStaged(engine_.launchCleanup());
    const auto stateDoc = readStateFile(engine_.statePath());
    // A state file that is missing and one that cannot be understood end the same way, with a
    // default state.
    state_ = (stateDoc ? stateFrom(*stateDoc) : std::nullopt).value_or(UpdaterState{});
    const auto appliedDoc = readStateFile(engine_.appliedPath());
    const std::optional<AppliedUpdate> applied = appliedDoc ? appliedFrom(*appliedDoc) : std::nullopt;
    const bool priorInstall = options_.priorInstall && options_.priorInstall();
    // Has to come before lastLaunched is overwritten below: the banner is worked out from the
    // version that ran last time.
    setWhatsNew(WhatsNew::banner(currentVersion_, state_.lastLaunched, applied ? &*applied : nullptr, state_.banner,
                                 state_.dismissed, priorInstall));
    state_.banner = whatsNew_;
    state_.lastLaunched = currentVersion_;
    saveState();

    if (applied) {
        // Builds are compared, not versions: the record may tell of an update that is not the copy
        // now running, and then the widgets are left alone and the launch is confirmed as not
        // updated.
        const bool updated = applied->toBuild == currentBuild_;
        if (updated && options_.reloadWidgets) options_.reloadWidgets();
        if (confirmAfter <= 0) {
            engine_.confirmLaunch(*applied, updated);
        } else {
            // The delay is given in seconds, so 1.5 becomes 1500 ms. The record is copied because
            // applied is a local, and the timer is tied to this object, so nothing is confirmed if
            // the updater is destroyed first.
            QTimer::singleShot(int(confirmAfter * 1000), this, [this, record = *applied] {
                engine_.confirmLaunch(record, record.toBuild == currentBuild_);
            });
        }
    }
    // A banner without entries knows its version but not its text, which is fetched later and only
    // if an unasked fetch is allowed.
    if (whatsNew_ && !whatsNew_->entries && mayFetchNotes(false))
        QTimer::singleShot(options_.fillDelaySeconds * 1000, this, [this] { fillWhatsNew(false); });
}

bool Updater::mayFetchNotes(bool asked) {
    if (options_.scripted) return false;
    // Asking outweighs the two conditions below, but not a scripted run.
    if (asked) return true;
    // Unasked, the site is contacted only by a copy that updates itself with its checks on: the user's
    // standing leave for it to read the update site.
    return env_->autoCheck() && env_->bundleLocation();
}

void Updater::startAutomaticChecks() {
    // loop_ also tells that the checks have started, so a second call changes nothing. A copy
    // without a bundle location gets no timer.
    if (options_.scripted || loop_ || !env_->bundleLocation()) return;
    loop_ = new QTimer(this);
    loop_->setSingleShot(true);
    // Shared between calls of the slot, since a lambda that is not mutable could not change a
    // plain captured bool.
    auto first = std::make_shared<bool>(true);
    connect(loop_, &QTimer::timeout, this, [this, first] {
        const bool isFirst = *first;
        *first = false;
        loopPass(isFirst);
    });
    loop_->start(options_.firstCheckSeconds * 1000);
}

void Updater::loopPass(bool first) {
    // The timer is single-shot and runs again only when a pass ends by calling next. The interval
    // thus counts from the end of a pass, including a download that the pass started.
    auto next = [this] { loop_->start(options_.loopInterval * 1000); };
    // The first pass skips the due test. With checks switched off the timer is still set again, so
    // switching them on takes effect at the next pass without a restart.
    if (!env_->autoCheck() || (!first && !UpdatePolicy::checkIsDue(now(), state_.lastCheck, state_.failed))) {
        next();
        return;
    }
    check(false, next);
}

// ---- checks ----

void Updater::checkNow() {
    if (options_.scripted) return;
    if (activity_.kind == Activity::Kind::idle) setActivity({Activity::Kind::checking, {}, {}});
    setNotice(std::nullopt);
    check(true);
}

void Updater::setAutoCheck(bool on, const std::function<void(bool)>& setting) {
    if (options_.scripted) return;
    if (setting) setting(on);
    // Stops only a download nobody asked for. A download that began by itself counts as asked for
    // once the user has pressed check during it.
    if (!on && downloadCancel_ && !downloadAsked_) downloadCancel_->store(true);
}

void Updater::check(bool userInitiated, std::function<void()> done) {
    CORVANE_CHECK_MAIN_THREAD();
    // Holds done by reference, so it may be used only before done is moved into the worker's
    // callback. Each path has to call done once: the automatic loop stops for good if it is never
    // called.
    auto finish = [&done] {
        if (done) done();
    };
    if (options_.scripted || activity_.kind == Activity::Kind::restarting) return finish();
    // No second download is started. A check by the user takes over the running one, so its
    // failure will be shown and switching automatic checks off no longer cancels it; done does not
    // wait for its end.
    if (downloadCancel_) {
        if (userInitiated) {
            downloadAsked_ = true;
            setNotice(std::nullopt);
        }
        return finish();
    }
    if (userInitiated) setNotice(std::nullopt);
    else if (!env_->autoCheck()) return finish();
    if (activity_.kind == Activity::Kind::idle) setActivity({Activity::Kind::checking, {}, {}});

    // The worker gets a copy of the engine and a share of the environment, because the updater may
    // be destroyed while the fetch still runs.
    UpdateEngine engine = engine_;
    auto keepEnv = env_;
    onWorker<std::optional<UpdateRelease>>(
        this,
        [engine, keepEnv]() -> std::optional<UpdateRelease> {
            try {
                return engine.fetchFeed();
            } catch (...) {
                // An unreachable feed and an unreadable one look the same from here on: no
                // release.
                return std::nullopt;
            }
        },
        [this, userInitiated, done = std::move(done)](std::optional<UpdateRelease> release) mutable {
            afterFetch(userInitiated, std::move(release), std::move(done));
        });
}

// Sorts the fetched release into one outcome, and the order of the tests matters: withdrawn, not
// newer, already staged, unsupported system, copy that cannot be replaced, then download. Apart
// from a failed fetch, notices go out only for a check by the user, while the available release is
// updated either way.
void Updater::afterFetch(bool userInitiated, std::optional<UpdateRelease> release, std::function<void()> done) {
    auto finish = [&done] {
        if (done) done();
    };
    // Cleared only if it still says checking, so a download or a restart that began during the
    // fetch keeps its own activity.
    if (activity_.kind == Activity::Kind::checking) setActivity({});
    if (!release) {
        // A copy that cannot replace itself says so, whether or not the feed could be read.
        if (userInitiated) {
            if (!env_->bundleLocation()) setNotice(Notice{Notice::Kind::cantReplace, {}, {}, InstallProblem::missing});
            else setNotice(Notice{Notice::Kind::checkFailed});
        }
        return finish();
    }
    // Only a feed that was read counts as a check; after a failed fetch the old time stands.
    setLastChecked(now());
    state_.lastCheck = lastChecked_;
    saveState();
    if (whatsNew_ && !whatsNew_->entries) fillWhatsNew(userInitiated);

    // A release withdrawn from the feed: the staged update newer than it goes.
    if (staged_) {
        // Builds decide when the feed gives one: with build 171 staged, a feed at 170 discards it
        // and a feed at 171 keeps it. Without a build the versions are compared.
        const bool stagedNewer = release->build ? *release->build < staged_->build
                                                : Versions::compare(staged_->version, release->version) > 0;
        if (stagedNewer) {
            engine_.discard(*staged_);
            setStaged(std::nullopt);
        }
    }
    const auto location = env_->bundleLocation();
    const auto problem = UpdatePolicy::problem(location ? env_->installFacts(*location) : std::nullopt);
    const SystemVersion os = env_->systemVersion();
    const int order = Versions::compare(release->version, currentVersion_);
    // With a build, the build must be higher and the version must not be lower: going from 1.0.2
    // build 170 to 1.0.2 build 171 is an update, while a higher build of 1.0.1 is not. Without a
    // build, only a higher version counts.
    const bool newer = release->build ? (*release->build > currentBuild_ && order >= 0) : order > 0;
    if (!newer) {
        setAvailable(std::nullopt);
        if (userInitiated) setNotice(Notice{Notice::Kind::upToDate});
        return finish();
    }
    // Keeps a release that is already staged from being downloaded again. An older staged update
    // does not match and stays on offer until the new download replaces it.
    if (staged_ && staged_->version == release->version && (!release->build || *release->build == staged_->build)) {
        setAvailable(std::nullopt);
        return finish();
    }
    if (!UpdatePolicy::supports(release->minimumSystemVersion, os)) {
        setAvailable(std::nullopt);
        if (userInitiated)
            setNotice(Notice{Notice::Kind::needsMacOS, release->version, release->minimumSystemVersion.value_or("")});
        return finish();
    }
    if (problem) {
        // This copy cannot install the release itself, so it is published as available, which is
        // what gives the sheet its Download button.
        setAvailable(release);
        if (userInitiated) setNotice(Notice{Notice::Kind::cantReplace, release->version, {}, *problem});
        return finish();
    }
    setAvailable(std::nullopt);
    // A check overlapping a download it did not start leaves that download alone.
    if (downloadCancel_) return finish();
    // A user's check skips the policy that can hold a release back after failed downloads.
    if (userInitiated || UpdatePolicy::mayDownload(*release, state_.failed, now())) {
        startDownload(*release, userInitiated);
        // Comes after startDownload, which sets downloadCancel_; called earlier, it would find no
        // download and run done at once.
        whenDownloadEnds(std::move(done));
        return;
    }
    finish();
}

void Updater::fillWhatsNew(bool asked, std::function<void()> done) {
    // Entries that are there already are never fetched again.
    if (!whatsNew_ || whatsNew_->entries || !mayFetchNotes(asked)) {
        if (done) done();
        return;
    }
    // Copied here because the banner may be dismissed or replaced while the worker runs.
    const std::string version = whatsNew_->version;
    const std::optional<std::string> from = whatsNew_->from;
    UpdateEngine engine = engine_;
    auto keepEnv = env_;
    onWorker<std::optional<std::vector<WhatsNew::Entry>>>(
        this,
        [engine, keepEnv, version, from]() -> std::optional<std::vector<WhatsNew::Entry>> {
            // Filled when the updates list could be read but has no entry for this version. It
            // stays empty, as opposed to holding no entries, when the list could not be read or
            // parsed.
            std::optional<std::vector<WhatsNew::Entry>> partial;
            if (auto body = keepEnv->data(engine.links.updatesList))
                if (auto list = WhatsNew::parse(*body)) {
                    auto entries = WhatsNew::entries(*list, from, version);
                    for (const auto& e : entries)
                        if (e.version == version) return entries;
                    partial = std::move(entries);
                }
            try {
                const UpdateRelease release = engine.fetchFeed();
                // The feed's notes fill in for the version the list lacks, and only if the feed is
                // at that very version. They go in front of the entries from the list.
                if (release.version == version)
                    if (auto entry = WhatsNew::entryFromNotes(release.notes, version)) {
                        std::vector<WhatsNew::Entry> out{*entry};
                        if (partial) out.insert(out.end(), partial->begin(), partial->end());
                        return out;
                    }
            } catch (...) {
            }
            return partial;
        },
        [this, version, from, done = std::move(done)](std::optional<std::vector<WhatsNew::Entry>> result) {
            // The banner must still be the one the fetch was started for. With no result it stays
            // as it is, and the next check that reads the feed tries again.
            if (result && whatsNew_ && whatsNew_->version == version) {
                // The list was read and had nothing to tell, so the banner goes away instead of
                // staying empty.
                if (result->empty()) setWhatsNew(std::nullopt);
                else setWhatsNew(WhatsNew::Banner{version, from, std::move(*result)});
                state_.banner = whatsNew_;
                saveState();
            }
            if (done) done();
        });
}

// ---- download ----

void Updater::whenDownloadEnds(std::function<void()> then) {
    if (!then) return;
    // Runs then at once, inside this call, when no download is going on; otherwise finishDownload
    // runs it.
    if (!downloadCancel_) then();
    else downloadWaiters_.push_back(std::move(then));
}

void Updater::startDownload(const UpdateRelease& release, bool userInitiated) {
    downloadAsked_ = userInitiated;
    // Below any real fraction, so the first report passes the step test in progressed even at 0: 0
    // minus -1 is 1.
    lastProgress_ = -1.0;
    setActivity({Activity::Kind::downloading, release.version, std::nullopt});
    // One flag shared by both sides: the updater sets it, and the worker hands it to stage.
    // finishDownload drops the updater's share while the worker may still hold its own.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    downloadCancel_ = cancel;
    UpdateEngine engine = engine_;
    auto keepEnv = env_;
    QPointer<Updater> self(this);
    using Outcome = std::pair<std::optional<StagedUpdate>, std::optional<UpdateFailure>>;
    onWorker<Outcome>(
        this,
        [engine, keepEnv, release, cancel, self]() -> Outcome {
            // The engine calls back on the worker, so both callbacks go through this to reach the
            // updater on its own thread, and are dropped if it is gone.
            auto post = [self](std::function<void(Updater*)> f) {
                if (Updater* u = self.data())
                    QMetaObject::invokeMethod(
                        u, [self, f] { if (self) f(self.data()); }, Qt::QueuedConnection);
            };
            try {
                StagedUpdate s = engine.stage(
                    release, [post, v = release.version](double f) { post([v, f](Updater* u) { u->progressed(v, f); }); },
                    [post, v = release.version] {
                        post([v](Updater* u) {
                            const auto k = u->activity_.kind;
                            // Moves on from downloading only, so a restart begun in the meantime
                            // is not overwritten.
                            if (k == Activity::Kind::downloading) u->setActivity({Activity::Kind::verifying, v, {}});
                        });
                    },
                    *cancel);
                return {s, std::nullopt};
            } catch (const UpdateFailure& f) {
                return {std::nullopt, f};
            } catch (...) {
                // Whatever is not an UpdateFailure is reported as a storage failure, so
                // finishDownload is given either a staged update or a failure.
                return {std::nullopt, UpdateFailure::of(FailKind::storage)};
            }
        },
        [this, release](Outcome outcome) { finishDownload(release, outcome.first, outcome.second); });
}

void Updater::progressed(const std::string& version, double fraction) {
    // Reports are queued and may arrive after the activity has moved on; these must not bring
    // downloading back.
    if (activity_.kind != Activity::Kind::downloading || activity_.version != version) return;
    // Publishes in steps of at least one percent: after 0.42, a report of 0.425 is dropped and
    // 0.44 passes. A fraction of 1 passes whatever the step, so the end is shown.
    if (fraction < 1 && fraction - lastProgress_ < 0.01) return;
    lastProgress_ = fraction;
    setActivity({Activity::Kind::downloading, version, fraction});
}

void Updater::finishDownload(const UpdateRelease& release, std::optional<StagedUpdate> staged,
                             std::optional<UpdateFailure> failure) {
    // Cleared first, since the waiters run below must find no download in progress.
    downloadCancel_.reset();
    const auto k = activity_.kind;
    if (k == Activity::Kind::downloading || k == Activity::Kind::verifying || k == Activity::Kind::checking) setActivity({});
    if (failure) {
        // A cancelled download is not held against the release.
        if (failure->kind != FailKind::cancelled) {
            const std::string key = UpdatePolicy::key(release);
            // Failures are counted per release: a third failure in a row under the same key gives
            // 2 + 1 = 3, and a different key starts again at 1.
            const int64_t failures = state_.failed && state_.failed->release == key ? state_.failed->failures + 1 : 1;
            state_.failed = FailedDownload{key, failures, now()};
        }
        if (!staged_) setStaged(engine_.currentStage());
        // A download that began by itself fails without a word. For a cancelled one noticeFor
        // returns nothing, which clears the notice.
        if (downloadAsked_) setNotice(noticeFor(*failure, release.version));
    } else if (staged) {
        setStaged(staged);
        // Put off and failed marks belong to what was there before, so a fresh staged update
        // starts without them.
        setLaterFor(std::nullopt);
        state_.failed.reset();
        setNotice(std::nullopt);
    }
    downloadAsked_ = false;
    saveState();
    // Moved out before the loop because a waiter may start work that adds waiters, which would
    // invalidate the iteration over the member.
    auto waiters = std::move(downloadWaiters_);
    downloadWaiters_.clear();
    for (auto& w : waiters) w();
}

std::optional<Updater::Notice> Updater::noticeFor(const UpdateFailure& f, const std::string& version) {
    switch (f.kind) {
        case FailKind::refused:
            // A refusal for the system version names the minimum needed; the other refusals all
            // read as failed checks.
            if (f.refusal.kind == UpdatePolicy::Refusal::Kind::needsMacOS)
                return Notice{Notice::Kind::needsMacOS, version, f.refusal.minimum};
            return Notice{Notice::Kind::notInstalled, version};
        case FailKind::cantReplace: return Notice{Notice::Kind::cantReplace, version, {}, f.problem};
        case FailKind::diskFull: return Notice{Notice::Kind::diskFull, version};
        case FailKind::offline:
        case FailKind::storage:
        case FailKind::busy: return Notice{Notice::Kind::downloadFailed, version};
        case FailKind::cancelled: return std::nullopt;
    }
    return std::nullopt;
}

// ---- restart and quit ----

void Updater::restart() {
    CORVANE_CHECK_MAIN_THREAD();
    // Once an update has been applied in this run, restart does nothing more.
    if (options_.scripted || !staged_ || activity_.kind == Activity::Kind::restarting || appliedThisRun_) return;
    // Set before the wait below, because check turns away new checks while the activity is
    // restarting.
    setActivity({Activity::Kind::restarting, {}, {}});
    setNotice(std::nullopt);
    restartRunning_ = true;
    // Applying waits until the cancelled download has ended, so the engine does not stage and
    // apply at the same time.
    if (downloadCancel_) downloadCancel_->store(true);
    whenDownloadEnds([this] {
        // Tested again because the staged update can change during the wait. If that download
        // still finished, its update is the one applied, since staged_ is read only now.
        if (!staged_) return restartFinished(std::nullopt, UpdateFailure::refused(UpdatePolicy::Refusal::Kind::archive));
        UpdateEngine engine = engine_;
        auto keepEnv = env_;
        using Outcome = std::pair<std::optional<AppliedUpdate>, std::optional<UpdateFailure>>;
        onWorker<Outcome>(
            this,
            [engine, keepEnv, staged = *staged_]() -> Outcome {
                try {
                    return {engine.apply(staged), std::nullopt};
                } catch (const UpdateFailure& f) {
                    return {std::nullopt, f};
                } catch (...) {
                    return {std::nullopt, UpdateFailure::of(FailKind::storage)};
                }
            },
            [this](Outcome o) { restartFinished(o.first, o.second); });
    });
}

void Updater::restartFinished(std::optional<AppliedUpdate> applied, std::optional<UpdateFailure> failure) {
    restartRunning_ = false;
    if (applied) {
        // Set before quit, so that applyOnQuit does not apply again on the way out. The activity
        // stays at restarting until the app ends.
        appliedThisRun_ = true;
        setStaged(std::nullopt);
        env_->relaunch(applied->app);
        env_->quit();
        return;
    }
    setActivity({});
    // Asks the engine what is still staged after the failure, and the notice below depends on the
    // answer.
    setStaged(engine_.currentStage());
    const UpdateFailure f = failure.value_or(UpdateFailure::of(FailKind::storage));
    // A refusal as not newer means up to date if nothing is staged any more, and a failed restart
    // if something still is. cantReplace names the staged version, or the running one when none is
    // left.
    if (f.kind == FailKind::cantReplace)
        setNotice(Notice{Notice::Kind::cantReplace, staged_ ? staged_->version : currentVersion_, {}, f.problem});
    else if (f.kind == FailKind::refused && f.refusal.kind == UpdatePolicy::Refusal::Kind::notNewer)
        setNotice(Notice{staged_ ? Notice::Kind::restartFailed : Notice::Kind::upToDate});
    else
        setNotice(Notice{Notice::Kind::restartFailed});
}

void Updater::applyOnQuit() {
    // restartRunning_ keeps this out while a worker may be applying the same update.
    if (options_.scripted || appliedThisRun_ || restartRunning_ || !staged_) return;
    if (downloadCancel_) downloadCancel_->store(true);
    try {
        // Runs on the calling thread, not on a worker, so quitting waits for it. Unlike restart it
        // does not relaunch the app.
        engine_.apply(*staged_, ludrel::InstallMoment::quit);
        appliedThisRun_ = true;
        setStaged(std::nullopt);
    } catch (...) {
        // The staged update stays on disk for the next run.
    }
}

void Updater::dismissWhatsNew() {
    if (!whatsNew_) return;
    // Copied first, because the next call clears the banner it comes from.
    const std::string version = whatsNew_->version;
    setWhatsNew(std::nullopt);
    if (options_.scripted) return;
    state_.banner.reset();
    if (std::find(state_.dismissed.begin(), state_.dismissed.end(), version) == state_.dismissed.end()) {
        state_.dismissed.push_back(version);
        // Keeps the 20 newest: with 21 versions, end minus 20 is the second one and only the
        // oldest is erased.
        if (state_.dismissed.size() > 20) state_.dismissed.erase(state_.dismissed.begin(), state_.dismissed.end() - 20);
    }
    saveState();
}

void Updater::debugShow(const std::string& what) {
    // The reverse of the other methods: it works only in a scripted run, where it publishes
    // made-up states and saves nothing.
    if (!options_.scripted) return;
    const StagedUpdate sample{"1.0.2", 171, std::nullopt, "tovarin", WhatsNew::sample(), currentVersion_, now()};
    const UpdateRelease release{"1.0.2", 171, engine_.links.download, std::nullopt, "",
                                std::string("**Updates that install themselves**\n\n- New: Updates download by themselves "
                                            "and ask only to restart."),
                                std::string("2.36")};
    if (what == "ready") {
        setActivity({});
        setAvailable(std::nullopt);
        setStaged(sample);
        setNotice(std::nullopt);
    } else if (what == "downloading") {
        // A staged update left from an earlier call would keep the sheet's title at "is ready", so
        // it is cleared.
        setStaged(std::nullopt);
        setActivity({Activity::Kind::downloading, "1.0.2", 0.42});
    } else if (what == "manual") {
        // Cleared for the same reason: a staged update or a running activity would hide the
        // available release in both title and buttons.
        setStaged(std::nullopt);
        setActivity({});
        setAvailable(release);
        setNotice(Notice{Notice::Kind::cantReplace, "1.0.2", {}, InstallProblem::readOnly});
    } else if (what == "whatsnew") {
        setWhatsNew(WhatsNew::Banner{"1.0.2", std::string("1.0.0"), WhatsNew::sample()});
    }
}

}  // namespace corvane

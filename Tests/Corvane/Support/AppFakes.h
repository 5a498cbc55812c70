#pragma once
// Test doubles for the application state: a scheduler whose time only moves when the test says so,
// scripted agent readers, and a notification sink that records what it is given.

#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "Corvane/App/ApplicationContext.h"
#include "Corvane/Store/AppModel.h"
#include "Corvane/Store/DashboardScreenState.h"
#include "Corvane/Store/Notifier.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/Scheduler.h"
#include "Corvane/Store/ScrollDeferral.h"
#include "Ludrel/Usage/Pricing.h"
#include "Corvane/Store/PublishedPages.h"
#include "Corvane/Views/Overlay/Toaster.h"

namespace corvane::testing {

class FakeScheduler final : public Scheduler {
public:
    double wall = 1'750'000'000.0;
    double up = 1000.0;
    bool active = true;
    // Background work runs at once on the calling thread unless held for the test to release.
    bool holdBackground = false;

    double now() const override { return wall; }
    double uptime() const override { return up; }
    bool appActive() const override { return active; }

    TimerHandle after(double seconds, std::function<void()> fn) override {
        auto token = std::make_shared<TimerToken>();
        timers_.push_back({wall + std::max(0.0, seconds), seq_++, std::move(fn), token});
        return token;
    }
    void post(std::function<void()> fn) override {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(fn));
    }
    void background(std::function<void()> work) override {
        if (holdBackground) held_.push_back(std::move(work));
        else work();
    }
    void backgroundLow(std::function<void()> work) override {
        ++lowPriority;
        background(std::move(work));
    }
    int lowPriority = 0;  // work handed to backgroundLow

    // Moves the clocks without running anything.
    void addTime(double seconds) {
        wall += seconds;
        up += seconds;
    }
    // Runs everything posted (and whatever that posts).
    void drain() {
        for (;;) {
            std::function<void()> fn;
            {
                std::lock_guard lock(mutex_);
                if (posted_.empty()) return;
                fn = std::move(posted_.front());
                posted_.pop_front();
            }
            fn();
        }
    }
    // Lets time pass, running posted work and every timer that falls due, in order.
    void advance(double seconds) {
        const double target = wall + seconds;
        for (;;) {
            drain();
            auto due = std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
                return a.at != b.at ? a.at < b.at : a.seq < b.seq;
            });
            if (due == timers_.end() || due->at > target + 1e-9) break;
            Timer t = std::move(*due);
            timers_.erase(due);
            if (t.at > wall) addTime(t.at - wall);
            if (!t.token->cancelled()) t.fn();
        }
        if (target > wall) addTime(target - wall);
        drain();
    }
    // Runs the held background work, oldest first.
    void releaseBackground() {
        while (!held_.empty()) {
            auto work = std::move(held_.front());
            held_.pop_front();
            work();
        }
        drain();
    }
    // The same, newest first (work that ends in the other order).
    void releaseBackgroundNewestFirst() {
        while (!held_.empty()) {
            auto work = std::move(held_.back());
            held_.pop_back();
            work();
        }
        drain();
    }
    size_t heldBackground() const { return held_.size(); }
    size_t pendingTimers() const {
        return size_t(std::count_if(timers_.begin(), timers_.end(), [](const Timer& t) { return !t.token->cancelled(); }));
    }

private:
    struct Timer {
        double at;
        uint64_t seq;
        std::function<void()> fn;
        TimerHandle token;
    };
    std::vector<Timer> timers_;
    uint64_t seq_ = 0;
    std::mutex mutex_;
    std::deque<std::function<void()>> posted_;
    std::deque<std::function<void()>> held_;
};

// A scripted reader: installed or not, a list of sessions per scan, a scan duration taken from the
// fake clock, and a count of scans that overlap (which must stay 0).
class FakeProvider final : public ludrel::AgentProvider {
public:
    FakeProvider(ludrel::AgentID agent, FakeScheduler* clock, bool installed = true)
        : descriptor_(ludrel::defaultDescriptor(agent)), clock_(clock), installed_(installed) {}

    const ludrel::AgentDescriptor& descriptor() const override { return descriptor_; }
    ludrel::AgentInstallation detect(const ludrel::ProviderContext&) const override {
        ludrel::AgentInstallation i;
        i.isInstalled = installed_ || unreadable;
        i.unreadable = unreadable;
        i.dataPaths = dataPaths;
        return i;
    }
    std::vector<std::string> watchPaths(const ludrel::ProviderContext&) const override { return watch; }
    ludrel::ScanOutput scan(const ludrel::ProviderContext&, const std::map<std::string, ludrel::CachedSource>&) const override {
        if (inScan_.fetch_add(1) > 0) ++overlaps;
        ++scans;
        if (clock_ && duration > 0) clock_->addTime(duration);
        if (filesFound > 0) {
            const auto tally = ludrel::ScanProgress::Tally::current();
            tally.found(filesFound);
            tally.read(filesRead);
        }
        if (whileScanning) whileScanning();
        ludrel::ScanOutput out;
        for (const auto& s : sessions) out.sources.emplace_back(s.id(), "fp", std::vector<ludrel::SessionSummary>{s});
        out.errors = errors;
        inScan_.fetch_sub(1);
        return out;
    }
    ludrel::Transcript transcript(const ludrel::SessionSummary&, const ludrel::ProviderContext&) const override {
        if (transcriptError) throw ludrel::ProviderError::failed(*transcriptError);
        return transcriptValue;
    }
    std::map<std::string, ludrel::LiveState> liveStates(const ludrel::SessionList& list,
                                                        const ludrel::ProviderContext&,
                                                        const ludrel::ProcessSnapshot&) const override {
        std::map<std::string, ludrel::LiveState> out;
        for (const auto& s : list)
            if (auto it = live.find(s.id()); it != live.end()) out[s.id()] = it->second;
        return out;
    }
    std::optional<std::string> resumeCommand(const ludrel::SessionSummary& s) const override {
        if (noResume) return std::nullopt;
        return "agent resume " + s.nativeID();
    }
    ludrel::AgentCapabilities sessionCapabilities(const ludrel::SessionSummary& s) const override {
        return perSession ? perSession(s) : descriptor_.capabilities;
    }
    void rename(const ludrel::SessionSummary& s, const std::string& to, const ludrel::ProviderContext&) const override {
        renames.push_back(s.id() + "=" + to);
        if (renameError) throw ludrel::ProviderError::failed(*renameError);
    }
    void delete_(const ludrel::SessionSummary& s, const ludrel::ProviderContext&) const override {
        if (deleteError) throw ludrel::ProviderError::failed(*deleteError);
        deleted.push_back(s.id());
    }

    ludrel::AgentDescriptor descriptor_;
    FakeScheduler* clock_;
    bool installed_;
    std::vector<ludrel::SessionSummary> sessions;
    std::map<std::string, ludrel::LiveState> live;
    double duration = 0;
    // Files the scan reports found and read, as the file engine counts them; run in the middle of it.
    int64_t filesFound = 0, filesRead = 0;
    std::function<void()> whileScanning;
    std::vector<std::string> watch;
    // The sentences each scan reports.
    std::vector<std::string> errors;
    // Detection's sentence that the agent's data folder cannot be read (the agent then counts as installed).
    std::optional<std::string> unreadable;
    std::vector<std::string> dataPaths;  // where detection says the agent keeps its data
    bool noResume = false;
    // What one session allows, when sessions differ.
    std::function<ludrel::AgentCapabilities(const ludrel::SessionSummary&)> perSession;
    std::optional<std::string> renameError, deleteError, transcriptError;
    ludrel::Transcript transcriptValue;
    mutable std::atomic<int> scans{0};
    mutable std::atomic<int> overlaps{0};
    mutable std::vector<std::string> renames;
    mutable std::vector<std::string> deleted;

private:
    mutable std::atomic<int> inScan_{0};
};

class RecordingSink final : public NotificationSink {
public:
    bool isAvailable = true;
    std::vector<UserNotification> posted;
    bool available() override { return isAvailable; }
    void post(const UserNotification& n) override { posted.push_back(n); }
    void click(const QString& sessionID) { Q_EMIT sessionActivated(sessionID); }
};

inline ludrel::SessionSummary makeSession(ludrel::AgentID agent, const std::string& nativeID, std::optional<double> updated,
                                          int64_t prompts = 1) {
    ludrel::SessionSummary s(agent, nativeID, ludrel::StorageRef::file("/tmp/" + nativeID));
    s.updatedAt = updated;
    s.createdAt = updated ? std::optional<double>(*updated - 60) : std::nullopt;
    s.promptCount = prompts;
    s.messageCount = prompts;
    s.firstPrompt = "prompt of " + nativeID;
    s.resolveTitle();
    return s;
}

// A root state over fakes: its own settings file, index folder and readers.
struct ModelRig {
    QTemporaryDir dir;
    FakeScheduler clock;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<ScrollDeferral> scroll;
    bool scrolling = false;
    AccountsService accounts;
    std::unique_ptr<LimitsService> limits;
    ludrel::PricingTable pricing;
    PublishedPages pages;
    std::unique_ptr<Toaster> toaster;
    RecordingSink sink;
    std::unique_ptr<Notifier> notifier;
    std::vector<std::unique_ptr<FakeProvider>> readers;
    // Readers of the agents' own formats, after the fakes.
    std::vector<const ludrel::AgentProvider*> realReaders;
    std::shared_ptr<ludrel::SessionIndex> index;
    std::vector<std::pair<QString, ToastKind>> toasts;
    std::vector<QUrl> opened;
    int windowsShown = 0;
    bool modal = false;
    bool scripted = false;  // the settings store writes nothing, as in a scripted screenshot run
    std::unique_ptr<AppModel> model;

    FakeProvider& addReader(ludrel::AgentID agent, bool installed = true) {
        readers.push_back(std::make_unique<FakeProvider>(agent, &clock, installed));
        return *readers.back();
    }

    AppModel& make() {
        prefs = std::make_unique<Preferences>(dir.filePath("settings.ini"), scripted);
        accounts.setPreferences(prefs.get());
        accounts.setScheduler(&clock);
        scroll = std::make_unique<ScrollDeferral>(clock, [this] { return scrolling; });
        limits = std::make_unique<LimitsService>(accounts);
        notifier = std::make_unique<Notifier>(*prefs, accounts, sink, [this] { return clock.now(); });
        notifier->askPermission();
        index = std::make_shared<ludrel::SessionIndex>(dir.filePath("index").toStdString());
        toaster = std::make_unique<Toaster>();
        AppContext s;
        s.scheduler = &clock;
        s.prefs = prefs.get();
        s.scroll = scroll.get();
        s.notifier = notifier.get();
        s.accounts = &accounts;
        s.limits = limits.get();
        s.pricing = &pricing;
        s.pages = &pages;
        s.toaster = toaster.get();
        for (auto& r : readers) s.readers.push_back(r.get());
        for (const ludrel::AgentProvider* r : realReaders) s.readers.push_back(r);
        s.processes = [] { return ludrel::ProcessSnapshot{}; };
        s.index = index;
        // Kept for the test and shown on the windows' toaster, as the application's are.
        s.toast = [this](const QString& m, ToastKind k) {
            toasts.emplace_back(m, k);
            showToastOn(*toaster, m, k);
        };
        s.toastWithAction = [this](const QString& m, ToastKind k, const QString& title, std::function<void()> run) {
            toasts.emplace_back(m, k);
            showToastOn(*toaster, m, k, title, std::move(run));
        };
        s.isModal = [this] { return modal; };
        s.openExternal = [this](const QUrl& u) { opened.push_back(u); };
        s.showMainWindow = [this] { ++windowsShown; };
        s.home = dir.path().toStdString();
        model = std::make_unique<AppModel>(std::move(s));
        notifier->setOpenSession([this](const QString& id) { model->openSession(id.toStdString()); });
        return *model;
    }

    // The parts of the made root state an agent's dashboard reads, as the screen registry hands them.
    DashboardScreenState::Parts dashboardParts() const {
        return {model->feed(), model->liveTracker(), model->operations(), model->menuBar(), model->appContext()};
    }
};

}  // namespace corvane::testing

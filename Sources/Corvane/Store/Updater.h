#pragma once
// The application's one self-update controller. It decides when the engine's steps run (the launch
// step, the check loop, a check the user asks for, the background download, the restart, the
// install at quit, the What's New banner) and keeps what the screens observe.
//
// Lives on the main thread for the whole run; every field and operation belongs to it. The feed
// fetch, the download with its checks and the install of a restart run on worker threads and hand
// their results back with queued calls; the install at quit runs on the main thread and holds up
// the exit until it ends. The published fields notify only when a value different from the current
// one is written; an equal write is stored silently.
//
// A scripted screenshot run (CORVANE_SHOTS) starts nothing and checks nothing; it says so once on
// standard error. A copy that is not an install (the build tree, a package under /usr) runs no
// automatic loop, and a check it is asked for reports that it cannot replace itself, also when the
// feed cannot be read. Nothing contacts the site unasked except the check loop and, at most once a
// day, the notes of a pending What's New banner, and both only in an install with checks on.

#include <QObject>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Update/UpdateEngine.h"

namespace corvane {

class Updater final : public QObject {
    Q_OBJECT
public:
    struct Activity {
        enum class Kind { idle, checking, downloading, verifying, restarting };
        Kind kind = Kind::idle;
        std::string version;             // downloading, verifying
        std::optional<double> progress;  // downloading: absent until the first report
        bool operator==(const Activity&) const = default;
    };

    struct Notice {
        enum class Kind { upToDate, checkFailed, needsMacOS, cantReplace, downloadFailed, notInstalled, diskFull, restartFailed };
        Kind kind = Kind::upToDate;
        std::string version;
        std::string minimum;  // needsMacOS: the lowest glibc version
        ludrel::InstallProblem problem = ludrel::InstallProblem::missing;  // cantReplace
        bool operator==(const Notice&) const = default;
    };

    struct Options {
        bool scripted = false;
        // Whether this installation was used before (the "onboarded" setting).
        std::function<bool()> priorInstall;
        // Asks the widget host to reload every timeline (after an update was installed).
        std::function<void()> reloadWidgets;
        // Automatic checks: first after this many seconds, then a due test every `loopInterval`.
        int firstCheckSeconds = 20;
        int loopInterval = 900;
        int fillDelaySeconds = 3;
    };

    Updater(std::shared_ptr<ludrel::UpdateEnvironment> environment, Options options,
            std::optional<ludrel::UpdateEngine> engine = std::nullopt, QObject* parent = nullptr);
    ~Updater() override;

    // ---- published ----
    const Activity& activity() const { return activity_; }
    const std::optional<ludrel::StagedUpdate>& staged() const { return staged_; }
    const std::optional<ludrel::UpdateRelease>& available() const { return available_; }
    const std::optional<Notice>& notice() const { return notice_; }
    const std::optional<ludrel::WhatsNew::Banner>& whatsNew() const { return whatsNew_; }
    const std::optional<ludrel::UpdateTime>& lastChecked() const { return lastChecked_; }
    const std::optional<std::string>& laterFor() const { return laterFor_; }
    void setLaterFor(const std::optional<std::string>& version);

    const std::string& currentVersion() const { return currentVersion_; }
    int64_t currentBuild() const { return currentBuild_; }
    bool scripted() const { return options_.scripted; }
    const ludrel::UpdateEngine& engine() const { return engine_; }
    const ludrel::UpdaterState& state() const { return state_; }
    bool loopStarted() const { return loop_ != nullptr; }
    bool downloading() const { return downloadCancel_ != nullptr; }

    // ---- operations ----
    void didLaunch(double confirmAfter);
    void startAutomaticChecks();
    // A check the user asked for, started without waiting.
    void checkNow();
    // The user turned automatic checks on or off: stored under "autoCheckUpdates" through `setting`;
    // turned off, a download the updater started by itself is cancelled (one the user asked for goes
    // on). A scripted run does nothing.
    void setAutoCheck(bool on, const std::function<void(bool)>& setting);
    // One check; `done` runs when it (and a download it started) has ended.
    void check(bool userInitiated, std::function<void()> done = {});
    void restart();
    // Installs the staged update by the atomic exchange alone, on the main thread while the
    // application quits; when that cannot be done it stays staged for the next run's restart.
    void applyOnQuit();
    void dismissWhatsNew();
    // Sample states for scripted screenshot runs: "ready", "downloading", "manual", "whatsnew".
    void debugShow(const std::string& what);

    static std::optional<Notice> noticeFor(const ludrel::UpdateFailure& failure, const std::string& version);

Q_SIGNALS:
    void activityChanged();
    void stagedChanged();
    void availableChanged();
    void noticeChanged();
    void whatsNewChanged();
    void lastCheckedChanged();
    void laterForChanged();

private:
    void setActivity(const Activity& value);
    void setStaged(const std::optional<ludrel::StagedUpdate>& value);
    void setAvailable(const std::optional<ludrel::UpdateRelease>& value);
    void setNotice(const std::optional<Notice>& value);
    void setWhatsNew(const std::optional<ludrel::WhatsNew::Banner>& value);
    void setLastChecked(const std::optional<ludrel::UpdateTime>& value);

    void loopPass(bool first);
    void afterFetch(bool userInitiated, std::optional<ludrel::UpdateRelease> release, std::function<void()> done);
    // Fetches the pending banner's notes (the updates list, then the feed) unless mayFetchNotes says no.
    void fillWhatsNew(bool asked, std::function<void()> done = {});
    // Whether the site may be asked for notes now: a check the user asked for may; otherwise only a
    // copy that updates itself, with automatic checks on; a scripted run never.
    bool mayFetchNotes(bool asked);
    void startDownload(const ludrel::UpdateRelease& release, bool userInitiated);
    void progressed(const std::string& version, double fraction);
    void finishDownload(const ludrel::UpdateRelease& release, std::optional<ludrel::StagedUpdate> staged,
                        std::optional<ludrel::UpdateFailure> failure);
    void restartFinished(std::optional<ludrel::AppliedUpdate> applied, std::optional<ludrel::UpdateFailure> failure);
    void whenDownloadEnds(std::function<void()> then);
    void saveState();
    ludrel::UpdateTime now() const;

    std::shared_ptr<ludrel::UpdateEnvironment> env_;
    Options options_;
    ludrel::UpdateEngine engine_;

    Activity activity_;
    std::optional<ludrel::StagedUpdate> staged_;
    std::optional<ludrel::UpdateRelease> available_;
    std::optional<Notice> notice_;
    std::optional<ludrel::WhatsNew::Banner> whatsNew_;
    std::optional<ludrel::UpdateTime> lastChecked_;
    std::optional<std::string> laterFor_;
    std::string currentVersion_;
    int64_t currentBuild_ = 0;

    ludrel::UpdaterState state_;
    std::shared_ptr<std::atomic<bool>> downloadCancel_;  // set while a download runs
    std::vector<std::function<void()>> downloadWaiters_;
    bool downloadAsked_ = false;
    QTimer* loop_ = nullptr;
    bool restartRunning_ = false;
    bool appliedThisRun_ = false;
    double lastProgress_ = -1.0;
};

}  // namespace corvane

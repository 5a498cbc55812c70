#pragma once
// Tells its owner which files changed below a set of folders.
//
// Built on recursive inotify: every folder below a watched path gets a watch, folders created
// (or moved in) later are added as they appear, and the files already inside such a new folder
// are reported with it. Symbolic links below a watched path are never followed, so a link loop
// cannot make the walk run away; a watched path that is itself a link is followed once.
//
// Delivery: the first change after a quiet period reaches the handler at once; changes that
// follow are gathered and handed over together once `latency` seconds have passed since the
// previous delivery. Every kind of change (creation, write, removal, rename, attributes) is
// reported alike, as the full path of the file or folder concerned. Changes made before `start`
// are never reported.
//
// Threads: each watcher has one thread of its own, on which the handler (and the problem
// handler) always run, never twice at once. `start`, `stop` and destruction are called by the
// owner, not concurrently with each other. When `stop` returns no handler runs any more and
// none will.
//
// Nothing is thrown or logged. Paths that do not exist when the watcher is made are dropped; a
// folder that cannot be watched is simply not watched. When the system's limit on inotify
// watches (fs.inotify.max_user_watches) is reached, the watcher keeps what it has, sets
// `watchLimitReached`, and hands the problem handler one short sentence (once per start). A
// watcher that cannot start at all (no inotify instance or no thread to be had) is not watching,
// and says why through the problem handler and problem().

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ludrel {

class FileWatcher {
public:
    using Handler = std::function<void(const std::vector<std::string>& changedPaths)>;
    using ProblemHandler = std::function<void(const std::string& sentence)>;
    // Stand-in for inotify_add_watch(2): (inotify fd, path, mask) -> watch descriptor or -1 with
    // errno set. Tests use it to meet failures such as the watch limit.
    using AddWatch = std::function<int(int fd, const char* path, uint32_t mask)>;
    // Stand-in for starting the watcher's thread: runs `body` on a new thread, or throws (as
    // std::thread does when the system has no thread to give). Tests use it to meet that failure.
    using StartThread = std::function<std::thread(std::function<void()> body)>;

    static constexpr double defaultLatency = 0.4;

    // Keeps, in the given order, those of `paths` at which something exists now (file or folder).
    FileWatcher(std::vector<std::string> paths, double latency, Handler handler);
    ~FileWatcher();  // stops first when watching

    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    // Starts watching; does nothing when already watching or when no path is left. Watches are
    // in place when it returns.
    void start();
    // Stops watching and waits for the watcher's thread; does nothing when not watching. When
    // called from inside the handler it returns at once and the thread ends after the handler.
    void stop();
    // Stops each of `watchers` as `stop` does, every thread woken before any is waited for, and
    // lets go of their inotify instances side by side. The kernel takes some milliseconds to drop
    // an instance (many more on a busy machine), and instances dropped one after the other do not
    // share that wait: an owner of many watchers ending them at once (the application's quit, one
    // watcher per agent) calls this. Not from inside a handler; null entries are skipped.
    static void stopAll(const std::vector<FileWatcher*>& watchers);
    bool isWatching() const;

    const std::vector<std::string>& paths() const { return paths_; }
    double latency() const { return latency_; }

    // Set before `start`. Receives sentences such as the watch-limit report, on the watcher's
    // thread; the report that the watcher's thread could not start comes on the thread of `start`.
    void setProblemHandler(ProblemHandler handler);
    // Set before `start`; replaces inotify_add_watch.
    void setAddWatchForTesting(AddWatch addWatch);
    // Set before `start`; replaces the start of the watcher's thread.
    void setStartThreadForTesting(StartThread startThread);

    // Whether the last start met the system's limit on watches, and the sentence that said so
    // (empty when there was no problem). Safe from any thread.
    bool watchLimitReached() const;
    std::string problem() const;

    // The number of folders and files currently watched (for tests and diagnostics). Safe from
    // any thread.
    size_t watchCount() const;

    struct Engine;  // one running inotify instance and its thread

private:
    std::vector<std::string> paths_;
    double latency_;
    Handler handler_;
    ProblemHandler problemHandler_;
    AddWatch addWatch_;
    StartThread startThread_;
    mutable std::mutex mu_;  // guards the three below: the handler may stop its own watcher
    std::shared_ptr<Engine> engine_;
    std::shared_ptr<Engine> lastEngine_;  // kept after stop so problem() still answers
    // Engines stopped from inside their own handler: their threads are joined by the next call
    // made from another thread (start, stop or destruction).
    std::vector<std::shared_ptr<Engine>> retired_;

    void joinRetired();
    // The first half of `stop`: wakes the thread to end; returns the engine whose thread is to be
    // waited for (none when not watching, or when called from inside the handler).
    std::shared_ptr<Engine> signalStop();
};

}  // namespace ludrel

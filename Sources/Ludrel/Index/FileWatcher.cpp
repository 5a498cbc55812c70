#include "Ludrel/Index/FileWatcher.h"

#include <dirent.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <system_error>
#include <unordered_set>
#include <utility>

namespace ludrel {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kFolderMask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                 IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t kFileMask = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

const char* const kWatchLimitSentence =
    "The system's limit on watched folders was reached; some changes will be noticed only at the next scan.";
const char* const kInstanceLimitSentence =
    "The system's limit on file watchers was reached; changes will be noticed only at the next scan.";

bool existsAt(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 || ::lstat(path.c_str(), &st) == 0;
}

std::string entryPath(const std::string& dir, const char* name) {
    std::string out = dir;
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return out;
}

}  // namespace

// The engine whose thread is the calling thread, if any: how `stop` knows it runs inside a
// handler without touching the std::thread object that the owner's thread assigned.
static thread_local const FileWatcher::Engine* currentEngine = nullptr;

struct FileWatcher::Engine {
    int fd = -1;
    int wakeFd = -1;
    double latency = FileWatcher::defaultLatency;
    std::vector<std::string> roots;
    Handler handler;
    ProblemHandler problemHandler;
    AddWatch addWatch;
    std::thread thread;
    std::atomic<bool> stopping{false};

    mutable std::mutex mu;  // guards the maps and the problem fields
    std::unordered_map<int, std::string> byWd;
    std::map<std::string, int> byPath;
    bool limitReached = false;
    bool problemPending = false;
    std::string problem;

    // Touched only by the thread that owns the engine at the time (start, then the worker).
    std::vector<std::string> pending;
    std::unordered_set<std::string> pendingSet;

    ~Engine() {
        if (fd >= 0) ::close(fd);
        if (wakeFd >= 0) ::close(wakeFd);
    }

    void note(std::string path) {
        if (pendingSet.insert(path).second) pending.push_back(std::move(path));
    }

    int add(const std::string& path, uint32_t mask) {
        if (addWatch) return addWatch(fd, path.c_str(), mask);
        return ::inotify_add_watch(fd, path.c_str(), mask);
    }

    enum class Added { yes, skipped, limit };

    // `limit` once the system's watch limit is met, so that callers stop trying; `skipped` when
    // only this path cannot be watched (gone meanwhile, no access, a link).
    Added record(const std::string& path, uint32_t mask) {
        int wd = add(path, mask);
        if (wd < 0) {
            if (errno != ENOSPC) return Added::skipped;
            std::lock_guard lock(mu);
            if (!limitReached) {
                limitReached = true;
                problemPending = true;
                problem = kWatchLimitSentence;
            }
            return Added::limit;
        }
        std::lock_guard lock(mu);
        // A folder seen again under another name (it was moved) keeps only its newest name.
        if (auto old = byWd.find(wd); old != byWd.end() && old->second != path) byPath.erase(old->second);
        byWd[wd] = path;
        byPath[path] = wd;
        return Added::yes;
    }

    // Watches `top` and every folder below it. With `report`, every entry found below `top` is
    // noted as changed: it appeared before the folder's watch was in place.
    void addTree(const std::string& top, bool followTop, bool report) {
        std::vector<std::string> stack{top};
        bool first = true;
        while (!stack.empty()) {
            std::string dir = std::move(stack.back());
            stack.pop_back();
            uint32_t mask = kFolderMask | ((first && followTop) ? 0u : uint32_t(IN_DONT_FOLLOW));
            first = false;
            Added added = record(dir, mask);
            if (added == Added::limit) return;
            if (added == Added::skipped) continue;
            DIR* d = ::opendir(dir.c_str());
            if (!d) continue;
            while (dirent* e = ::readdir(d)) {
                const char* n = e->d_name;
                if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
                std::string child = entryPath(dir, n);
                bool isDir = e->d_type == DT_DIR;
                if (e->d_type == DT_UNKNOWN) {
                    struct stat st;
                    isDir = ::lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
                }
                if (report) note(child);
                if (isDir) stack.push_back(std::move(child));
            }
            ::closedir(d);
        }
    }

    void removeTree(const std::string& top) {
        std::lock_guard lock(mu);
        auto drop = [&](std::map<std::string, int>::iterator it) {
            ::inotify_rm_watch(fd, it->second);
            byWd.erase(it->second);
            return byPath.erase(it);
        };
        if (auto it = byPath.find(top); it != byPath.end()) drop(it);
        std::string prefix = top + "/";
        for (auto it = byPath.lower_bound(prefix); it != byPath.end() && it->first.compare(0, prefix.size(), prefix) == 0;)
            it = drop(it);
    }

    void addRoots() {
        for (const std::string& root : roots) {
            struct stat st;
            if (::stat(root.c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                addTree(root, /*followTop=*/true, /*report=*/false);
            } else if (record(root, kFileMask) == Added::limit) {
                return;
            }
            if (limitReachedNow()) return;
        }
    }

    bool limitReachedNow() {
        std::lock_guard lock(mu);
        return limitReached;
    }

    bool isRoot(const std::string& path) const {
        for (const auto& r : roots)
            if (r == path) return true;
        return false;
    }

    void handle(const inotify_event& ev) {
        if (ev.mask & IN_Q_OVERFLOW) {
            // Events were lost: everything below the roots may have changed.
            for (const auto& r : roots) note(r);
            return;
        }
        std::string base;
        {
            std::lock_guard lock(mu);
            auto it = byWd.find(ev.wd);
            if (it == byWd.end()) return;
            base = it->second;
            if (ev.mask & IN_IGNORED) {
                if (auto p = byPath.find(base); p != byPath.end() && p->second == ev.wd) byPath.erase(p);
                byWd.erase(it);
                return;
            }
        }
        std::string path = (ev.len > 0 && ev.name[0]) ? entryPath(base, ev.name) : base;
        note(path);
        if (ev.mask & IN_ISDIR) {
            if (ev.mask & IN_MOVED_FROM) removeTree(path);
            if ((ev.mask & (IN_CREATE | IN_MOVED_TO)) && !limitReachedNow())
                addTree(path, /*followTop=*/false, /*report=*/true);
        }
        // A watched root moved away no longer stands for its path.
        if ((ev.mask & IN_MOVE_SELF) && ev.len == 0 && isRoot(base)) removeTree(base);
    }

    void drain() {
        alignas(inotify_event) char buf[64 * 1024];
        for (;;) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) {
                if (n < 0 && errno == EINTR) continue;
                return;  // EAGAIN: nothing more for now
            }
            for (ssize_t off = 0; off < n;) {
                const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
                handle(*ev);
                off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            }
        }
    }

    void reportProblem() {
        std::string sentence;
        {
            std::lock_guard lock(mu);
            if (!problemPending) return;
            problemPending = false;
            sentence = problem;
        }
        if (problemHandler && !stopping.load()) problemHandler(sentence);
    }

    void run() {
        currentEngine = this;
        pthread_setname_np(pthread_self(), "corvane.fsevent");
        // Background work: the events only schedule rescans.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);

        const auto window = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(latency));
        Clock::time_point lastDelivery = Clock::now() - window - window;
        auto deliver = [&] {
            std::vector<std::string> batch;
            batch.swap(pending);
            pendingSet.clear();
            lastDelivery = Clock::now();
            if (!stopping.load() && handler) handler(batch);
        };

        while (!stopping.load()) {
            reportProblem();
            int timeout = -1;
            if (!pending.empty()) {
                auto left = lastDelivery + window - Clock::now();
                timeout = left <= Clock::duration::zero()
                              ? 0
                              : static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
            }
            pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
            int r = ::poll(fds, 2, timeout);
            if (stopping.load()) break;
            if (r < 0 && errno != EINTR) break;
            if (r > 0 && (fds[1].revents & POLLIN)) break;
            if (r > 0 && (fds[0].revents & POLLIN)) drain();
            if (r > 0 && (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))) break;
            // The first change after a quiet period goes out at once; later ones wait for the
            // end of the window that began with the previous delivery.
            if (!pending.empty() && Clock::now() - lastDelivery >= window) deliver();
        }
    }
};

FileWatcher::FileWatcher(std::vector<std::string> paths, double latency, Handler handler)
    : latency_(latency), handler_(std::move(handler)) {
    for (auto& p : paths)
        if (!p.empty() && existsAt(p)) paths_.push_back(std::move(p));
}

FileWatcher::~FileWatcher() {
    stop();
    // Destroyed from inside its own handler: that thread cannot be joined from itself. It keeps
    // its engine alive and ends once the handler returns.
    std::lock_guard lock(mu_);
    for (auto& e : retired_)
        if (e->thread.joinable()) e->thread.detach();
    retired_.clear();
}

void FileWatcher::setProblemHandler(ProblemHandler handler) { problemHandler_ = std::move(handler); }
void FileWatcher::setAddWatchForTesting(AddWatch addWatch) { addWatch_ = std::move(addWatch); }
void FileWatcher::setStartThreadForTesting(StartThread startThread) { startThread_ = std::move(startThread); }

void FileWatcher::joinRetired() {
    std::vector<std::shared_ptr<Engine>> joinable;
    {
        std::lock_guard lock(mu_);
        for (auto it = retired_.begin(); it != retired_.end();) {
            if (it->get() == currentEngine) {
                ++it;
            } else {
                joinable.push_back(std::move(*it));
                it = retired_.erase(it);
            }
        }
    }
    for (auto& e : joinable)
        if (e->thread.joinable()) e->thread.join();
}

void FileWatcher::start() {
    joinRetired();
    {
        std::lock_guard lock(mu_);
        if (engine_ || paths_.empty()) return;
    }
    auto engine = std::make_shared<Engine>();
    {
        std::lock_guard lock(mu_);
        lastEngine_ = engine;
    }
    engine->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (engine->fd < 0) {
        const int err = errno;
        const std::string sentence = err == EMFILE ? std::string(kInstanceLimitSentence)
                                                   : std::string("Changes to the agents' files are not watched (") +
                                                         std::strerror(err) + "); they are found at the next scan.";
        {
            std::lock_guard engineLock(engine->mu);
            engine->problem = sentence;
        }
        if (problemHandler_) problemHandler_(sentence);
        return;
    }
    engine->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (engine->wakeFd < 0) return;
    engine->latency = latency_ > 0 ? latency_ : 0;
    engine->roots = paths_;
    engine->handler = handler_;
    engine->problemHandler = problemHandler_;
    engine->addWatch = addWatch_;
    engine->addRoots();
    std::unique_lock lock(mu_);
    try {
        auto body = [engine] { engine->run(); };
        engine->thread = startThread_ ? startThread_(body) : std::thread(body);
    } catch (const std::exception& e) {
        // No thread to be had (the system's thread limit): not watching, and the owner is told, on
        // this thread since the watcher has none.
        const std::string sentence = std::string("Changes to the agents' files are not watched: the watcher's thread could not start (") +
                                     e.what() + "); they are found at the next scan.";
        {
            std::lock_guard engineLock(engine->mu);
            engine->problem = sentence;
        }
        lock.unlock();
        if (problemHandler_) problemHandler_(sentence);
        return;
    }
    engine_ = std::move(engine);
}

std::shared_ptr<FileWatcher::Engine> FileWatcher::signalStop() {
    std::lock_guard lock(mu_);
    std::shared_ptr<Engine> engine = std::move(engine_);
    engine_.reset();
    if (!engine) return nullptr;
    engine->stopping.store(true);
    uint64_t one = 1;
    [[maybe_unused]] ssize_t w = ::write(engine->wakeFd, &one, sizeof one);
    // Inside its own handler: the thread ends once the handler returns, and is joined by the
    // owner's next call.
    if (engine.get() == currentEngine) {
        retired_.push_back(std::move(engine));
        return nullptr;
    }
    return engine;
}

void FileWatcher::stop() {
    const std::shared_ptr<Engine> engine = signalStop();
    // Also waits for a handler that stopped its own watcher meanwhile, so that no handler runs
    // once this returns.
    joinRetired();
    if (engine && engine->thread.joinable()) engine->thread.join();
}

void FileWatcher::stopAll(const std::vector<FileWatcher*>& watchers) {
    std::vector<std::shared_ptr<Engine>> engines;
    for (FileWatcher* w : watchers) engines.push_back(w ? w->signalStop() : nullptr);
    for (size_t i = 0; i < watchers.size(); ++i) {
        if (!watchers[i]) continue;
        watchers[i]->joinRetired();
        if (const auto& e = engines[i]; e && e->thread.joinable()) e->thread.join();
    }
    // Each stopped engine keeps its instance (for `problem`) until the watcher starts again or
    // goes; their threads ended, nothing reads the descriptors any more.
    std::vector<int> instances;
    for (FileWatcher* w : watchers) {
        if (!w) continue;
        std::lock_guard lock(w->mu_);
        if (w->lastEngine_ && !w->engine_ && w->lastEngine_->fd >= 0) instances.push_back(std::exchange(w->lastEngine_->fd, -1));
    }
    std::vector<std::thread> closing;
    for (int fd : instances) {
        try {
            closing.emplace_back([fd] { ::close(fd); });
        } catch (const std::system_error&) {
            ::close(fd);  // no thread to be had: this one waits
        }
    }
    for (std::thread& t : closing) t.join();
}

bool FileWatcher::isWatching() const {
    std::lock_guard lock(mu_);
    return engine_ != nullptr;
}

bool FileWatcher::watchLimitReached() const {
    std::shared_ptr<Engine> e;
    {
        std::lock_guard lock(mu_);
        e = lastEngine_;
    }
    if (!e) return false;
    std::lock_guard lock(e->mu);
    return e->limitReached;
}

std::string FileWatcher::problem() const {
    std::shared_ptr<Engine> e;
    {
        std::lock_guard lock(mu_);
        e = lastEngine_;
    }
    if (!e) return {};
    std::lock_guard lock(e->mu);
    return e->problem;
}

size_t FileWatcher::watchCount() const {
    std::shared_ptr<Engine> e;
    {
        std::lock_guard lock(mu_);
        e = engine_;
    }
    if (!e) return 0;
    std::lock_guard lock(e->mu);
    return e->byWd.size();
}

}  // namespace ludrel

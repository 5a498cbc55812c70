#include "Ludrel/Util/WatchedStats.h"

#include "Ludrel/Util/OpenFolder.h"
#include "Ludrel/Util/PlaceTable.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <shared_mutex>

namespace ludrel {

namespace {

// IN_ONLYDIR and IN_DONT_FOLLOW: a watch is of a folder itself, never of a file or of where a link leads.
constexpr uint32_t kWatchMask = IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                           IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;
// The events that change a folder's own stat (its modification time) as well as the item named.
constexpr uint32_t kItemsCameOrWent = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
// Past this many folders known, further ones are stat'ed every time: the memory stays bounded.
constexpr size_t kMostWatchedFolders = size_t(1) << 16;

WatchedStats::Status watchedStatBelow(const OpenFolder& base, const char* relative, int flags) {
    WatchedStats::Status out;
    const int fd = base.fd();
    const int done = fd >= 0 ? ::fstatat(fd, relative, &out.status, flags)
                             : ::fstatat(AT_FDCWD, (base.path() + "/" + relative).c_str(), &out.status, flags);
    out.error = done == 0 ? 0 : errno;
    return out;
}

}  // namespace

struct WatchedStats::Entry {
    std::string name;
    Status status;
    bool known = false;
    uint64_t forgotten = 0;  // counts the times it was forgotten, so that a stat taken across one is not kept
    Folder* inner = nullptr;
};

class WatchedStats::Folder {
public:
    explicit Folder(std::string p) : path(std::move(p)) {}
    const std::string path;

    // Guarded by the owner's lock_ (and `dev`, `ino` by `lock` too).
    int wd = -1;
    dev_t dev = 0;  // the file system whose items are remembered
    ino_t ino = 0;  // a root's, as its caller's stat found it when it was watched
    Folder* outer = nullptr;  // the folder it lies in, for a folder within a root
    std::string nameInOuter;

    // Guarded by `lock`: shared by the lookups of a pass, which threads make at once in one folder.
    std::shared_mutex lock;
    bool watched = false;

private:
    // The key of the entry at a place, for the table of their places.
    auto nameOf() const {
        return [this](size_t place) { return std::string_view(entries_[place].name); };
    }

public:
    // The entry of `name`, none when there is none.
    Entry* find(std::string_view name) {
        // A chat's folder holds a few names, found sooner by their bytes than by a hash of them.
        if (entries_.size() <= kFewEntries) {
            for (Entry& entry : entries_)
                if (entry.name == name) return &entry;
            return nullptr;
        }
        const uint32_t place = places_.find(name, nameOf());
        return place == 0 ? nullptr : &entries_[place - 1];
    }
    Entry& findOrAdd(std::string_view name) {
        if (Entry* entry = find(name)) return *entry;
        places_.reserve(entries_.size() + 1, entries_.size(), nameOf());
        Entry& entry = entries_.emplace_back();
        entry.name = std::string(name);
        places_.slot(entry.name, nameOf()) = static_cast<uint32_t>(entries_.size());
        return entry;
    }
    void forget(std::string_view name) {
        if (Entry* entry = find(name)) {
            entry->known = false;
            ++entry->forgotten;
        }
    }
    void forgetAll() {
        for (Entry& entry : entries_) {
            entry.known = false;
            ++entry.forgotten;
        }
    }

private:
    static constexpr size_t kFewEntries = 4;
    std::vector<Entry> entries_;  // found again by name after any change: moved as it grows
    // Their places by name: a pass looks up thousands of names, where a hash map's node each and its
    // name were a few misses of the cache apiece.
    PlaceTable places_;
};

WatchedStats::System WatchedStats::kernel() {
    System s;
    s.open = [] { return ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC); };
    s.addWatch = [](int fd, const char* path, uint32_t mask) { return ::inotify_add_watch(fd, path, mask); };
    s.reportsChanges = [](const char* path) {
        struct statfs fs {};
        if (::statfs(path, &fs) != 0) return false;
        // Local file systems, whose every change goes through this kernel's own calls.
        switch (static_cast<unsigned long>(fs.f_type)) {
            case EXT4_SUPER_MAGIC:
            case XFS_SUPER_MAGIC:
            case BTRFS_SUPER_MAGIC:
            case TMPFS_MAGIC:
            case F2FS_SUPER_MAGIC:
                return true;
            default:
                return false;
        }
    };
    return s;
}

WatchedStats::WatchedStats(System system) : system_(std::move(system)) {
    if (system_.open) fd_ = system_.open();
}

WatchedStats::~WatchedStats() {
    if (fd_ >= 0) ::close(fd_);
}

WatchedStats& WatchedStats::shared() {
    // Leaked on purpose: a scan on another thread may still use it during static destruction.
    static WatchedStats* stats = new WatchedStats();
    return *stats;
}

void WatchedStats::refresh() {
    std::lock_guard guard(lock_);
    if (fd_ < 0) return;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) forgetAll();  // what was missed is unknown
        if (n <= 0) return;
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            take(event->mask, event->wd, event->len ? std::string_view(event->name) : std::string_view());
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}

void WatchedStats::take(uint32_t mask, int wd, std::string_view name) {
    if (mask & IN_Q_OVERFLOW) {
        forgetAll();
        return;
    }
    const auto it = byWatch_.find(wd);
    if (it == byWatch_.end()) return;
    Folder& folder = *it->second;
    {
        std::lock_guard guard(folder.lock);
        if (name.empty()) folder.forgetAll();
        else folder.forget(name);
    }
    if (folder.outer && (name.empty() || (mask & kItemsCameOrWent))) {
        std::lock_guard guard(folder.outer->lock);
        folder.outer->forget(folder.nameInOuter);
    }
    if (mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
        // No longer the folder at its path, or no longer watched: watched again when next asked for.
        if (!(mask & IN_IGNORED)) ::inotify_rm_watch(fd_, wd);
        unwatch(folder);
    }
}

void WatchedStats::forgetAll() {
    for (auto& [path, folder] : folders_) {
        std::lock_guard guard(folder->lock);
        folder->forgetAll();
    }
}

void WatchedStats::watch(Folder& folder, int wd, dev_t dev, ino_t ino) {
    if (folder.wd >= 0) byWatch_.erase(folder.wd);
    folder.wd = wd;
    byWatch_[wd] = &folder;
    std::lock_guard guard(folder.lock);
    folder.forgetAll();
    folder.watched = true;
    folder.dev = dev;
    folder.ino = ino;
}

void WatchedStats::unwatch(Folder& folder) {
    if (folder.wd >= 0) byWatch_.erase(folder.wd);
    folder.wd = -1;
    std::lock_guard guard(folder.lock);
    folder.forgetAll();
    folder.watched = false;
}

bool WatchedStats::reportsChanges(dev_t dev, const std::string& path) {
    auto [it, fresh] = devices_.try_emplace(dev, false);
    if (fresh) it->second = system_.reportsChanges && system_.reportsChanges(path.c_str());
    return it->second;
}

WatchedStats::Folder* WatchedStats::root(const std::string& path, const struct stat& fresh) {
    std::lock_guard guard(lock_);
    if (fd_ < 0 || !S_ISDIR(fresh.st_mode)) return nullptr;
    auto it = folders_.find(path);
    if (it == folders_.end()) {
        if (folders_.size() >= kMostWatchedFolders) return nullptr;
        it = folders_.emplace(path, std::make_unique<Folder>(path)).first;
    }
    Folder& folder = *it->second;
    if (folder.wd >= 0 && folder.dev == fresh.st_dev && folder.ino == fresh.st_ino) return &folder;
    if (!reportsChanges(fresh.st_dev, path)) return nullptr;
    const int wd = system_.addWatch(fd_, path.c_str(), kWatchMask);
    if (wd < 0) return nullptr;
    // The same folder known under another path: its events name that one's items.
    if (auto other = byWatch_.find(wd); other != byWatch_.end() && other->second != &folder) return nullptr;
    watch(folder, wd, fresh.st_dev, fresh.st_ino);
    return &folder;
}

WatchedStats::Folder* WatchedStats::watchedInner(Folder& outer, std::string_view name) {
    std::lock_guard guard(lock_);
    if (outer.wd < 0) return nullptr;
    std::string path;
    path.reserve(outer.path.size() + 1 + name.size());
    path.append(outer.path).append(1, '/').append(name);
    auto it = folders_.find(path);
    if (it == folders_.end()) {
        if (folders_.size() >= kMostWatchedFolders) return nullptr;
        it = folders_.emplace(path, std::make_unique<Folder>(path)).first;
    }
    Folder& inner = *it->second;
    // ENOENT, ENOTDIR (a file or a link at the name), or the watch limit: stat'ed every time.
    const int wd = system_.addWatch(fd_, path.c_str(), kWatchMask);
    if (wd < 0) return nullptr;
    if (auto other = byWatch_.find(wd); other != byWatch_.end() && other->second != &inner) return nullptr;
    // Another watch than before is another folder at the name: nothing known of the last one holds.
    if (inner.wd != wd) watch(inner, wd, outer.dev, 0);
    inner.outer = &outer;
    inner.nameInOuter = std::string(name);
    return &inner;
}

WatchedStats::Status WatchedStats::stat(Folder* folder, std::string_view name, const OpenFolder& base, const char* relative) {
    if (!folder) return watchedStatBelow(base, relative, 0);
    return remembered(*folder, name, false, base, relative, nullptr);
}

WatchedStats::Status WatchedStats::statFolder(Folder* folder, std::string_view name, const OpenFolder& base, const char* relative,
                                              Folder** inner) {
    *inner = nullptr;
    if (!folder) return watchedStatBelow(base, relative, 0);
    return remembered(*folder, name, true, base, relative, inner);
}

WatchedStats::Status WatchedStats::remembered(Folder& folder, std::string_view name, bool asFolder, const OpenFolder& base,
                                              const char* relative, Folder** inner) {
    {
        std::shared_lock guard(folder.lock);
        if (const Entry* entry = folder.find(name); entry && entry->known) {
            if (inner) *inner = entry->inner;
            return entry->status;
        }
    }
    uint64_t forgotten = 0;
    dev_t dev = 0;
    bool watched = false;
    {
        std::lock_guard guard(folder.lock);
        watched = folder.watched;
        if (watched) {
            dev = folder.dev;
            forgotten = folder.findOrAdd(name).forgotten;
        }
    }
    if (!watched) return watchedStatBelow(base, relative, 0);
    // A folder is watched before its stat is taken, so that any change after the stat is an event.
    Folder* in = asFolder ? watchedInner(folder, name) : nullptr;
    Status status = watchedStatBelow(base, relative, AT_SYMLINK_NOFOLLOW);
    bool keep = false;
    if (status.error == 0 && S_ISLNK(status.status.st_mode)) {
        // Where a link leads changes without an event here.
        status = watchedStatBelow(base, relative, 0);
        in = nullptr;
    } else if (status.error == ENOENT) {
        keep = !in;  // an item coming is an event in the folder
    } else if (status.error == 0 && status.status.st_dev == dev) {
        // A file written through another of its links is reported in that link's folder.
        keep = asFolder && S_ISDIR(status.status.st_mode) ? in != nullptr
                                                          : S_ISREG(status.status.st_mode) && status.status.st_nlink == 1;
    }
    if (!keep || !S_ISDIR(status.status.st_mode)) in = nullptr;
    if (keep) {
        std::lock_guard guard(folder.lock);
        Entry& entry = folder.findOrAdd(name);
        if (folder.watched && entry.forgotten == forgotten) {
            entry.status = status;
            entry.known = true;
            entry.inner = in;
        }
    }
    if (inner) *inner = in;
    return status;
}

}  // namespace ludrel

#pragma once
// Stats of the items in folders, remembered while inotify reports nothing that could change them:
// a rescan of thousands of unchanged files finds each one's stat here, where a stat of each was a
// system call of two or three microseconds on a virtual machine, most of what such a rescan cost.
//
// A folder is taken in as a root, whose stat its caller has just taken afresh (its identity, dev
// and inode, is checked against the one watched at each use), or as a folder within one, watched
// before its own stat is taken and tied to its place by its root's watch. An item's stat is
// remembered only once its folder is watched, and only for what inotify reports every change of:
// a folder, or a file with one link, that is no symbolic link, on a file system whose changes
// inotify sees (ext4, XFS, Btrfs, tmpfs and the like, never a network or FUSE one). It is forgotten
// at the first event in its folder naming it, at any event on the folder itself, and for a folder
// at any event in its root naming it; an overflowed queue forgets everything. Everything else
// (no inotify, the watch limit, other file systems, links) is stat'ed every time. Two changes
// inotify does not report to a folder go unseen until the item's next event: a file written through
// a shared memory map alone, and one given a second link after it was stat'ed and written through
// that link; the agents write their logs and stores with write(2) where they lie.
//
// Changes are taken in by refresh() alone, which a pass calls before its stats: a change made
// before refresh() is seen by every stat after it. Any thread may call anything at once.

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ludrel {

class OpenFolder;

class WatchedStats {
public:
    // What a stat found: errno (0 when it worked) and the status.
    struct Status {
        int error = ENOENT;
        struct stat status {};
    };

    // The system's side, in place of which a test gives one without inotify or with failing watches.
    struct System {
        std::function<int()> open;  // a non-blocking inotify descriptor, or -1
        std::function<int(int fd, const char* path, uint32_t mask)> addWatch;  // a watch descriptor, or -1
        // Whether inotify sees every change made on the file system holding `path`.
        std::function<bool(const char* path)> reportsChanges;
    };
    static System kernel();

    explicit WatchedStats(System system = kernel());
    ~WatchedStats();
    WatchedStats(const WatchedStats&) = delete;
    WatchedStats& operator=(const WatchedStats&) = delete;

    // The process's own, for the scans of every reader.
    static WatchedStats& shared();

    class Folder;

    // Takes in the changes reported since the last call.
    void refresh();
    // The folder at `path`, whose stat (links followed) is `fresh`; none when it cannot be watched.
    Folder* root(const std::string& path, const struct stat& fresh);
    // The item `name` in `folder`, which is `relative` below `base` (links followed): a stat of it
    // there when not remembered, `base` opened only then (a plain stat without `folder`).
    Status stat(Folder* folder, std::string_view name, const OpenFolder& base, const char* relative);
    // The same for a folder within `folder`, through which its items are then stat'ed: `*inner`,
    // none when it cannot be watched.
    Status statFolder(Folder* folder, std::string_view name, const OpenFolder& base, const char* relative, Folder** inner);

private:
    struct Entry;
    Status remembered(Folder& folder, std::string_view name, bool asFolder, const OpenFolder& base, const char* relative, Folder** inner);
    Folder* watchedInner(Folder& outer, std::string_view name);
    bool reportsChanges(dev_t dev, const std::string& path);
    void watch(Folder& folder, int wd, dev_t dev, ino_t ino);
    void unwatch(Folder& folder);
    void take(uint32_t mask, int wd, std::string_view name);
    void forgetAll();

    System system_;
    int fd_ = -1;
    std::mutex lock_;  // the folders, their watches and the devices; before any folder's own lock
    std::unordered_map<std::string, std::unique_ptr<Folder>> folders_;
    std::unordered_map<int, Folder*> byWatch_;
    std::unordered_map<dev_t, bool> devices_;
};

}  // namespace ludrel

#include "Ludrel/Util/WatchedStats.h"
#include "Ludrel/Util/OpenFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Ludrel/TestSupport.h"

namespace watched_stats_tests {

using namespace ludrel;
using namespace ludrel::testing;
namespace stdfs = std::filesystem;

namespace {

// The kernel's inotify, on whatever file system the test's folder lies on.
WatchedStats::System anyFileSystem() {
    WatchedStats::System system = WatchedStats::kernel();
    system.reportsChanges = [](const char*) { return true; };
    return system;
}

void write(const std::string& path, const std::string& bytes, std::ios::openmode mode = std::ios::trunc) {
    std::ofstream(path, std::ios::binary | std::ios::out | mode) << bytes;
}

// A root folder holding a log and a chat folder "c" with a file "a"; "b" is a name in "c" that may come.
struct Tree {
    TempDir dir;
    std::string root = dir.path() + "/root";
    Tree() {
        stdfs::create_directories(root + "/c");
        write(root + "/log", "one\n");
        write(root + "/c/a", "aaaa");
    }
};

std::string described(const WatchedStats::Status& s) {
    if (s.error) return "error " + std::to_string(s.error);
    const struct stat& st = s.status;
    return "ino " + std::to_string(st.st_ino) + " mode " + std::to_string(st.st_mode) + " links " + std::to_string(st.st_nlink) +
           " size " + std::to_string(st.st_size) + " mtime " + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + " ctime " + std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
}

WatchedStats::Status fresh(const std::string& path) {
    WatchedStats::Status out;
    out.error = ::stat(path.c_str(), &out.status) == 0 ? 0 : errno;
    return out;
}

// The stats a pass takes, through `base` (the root, or a folder standing in for it); each with the
// path it stands for.
std::vector<std::pair<std::string, WatchedStats::Status>> pass(WatchedStats& stats, const std::string& root, const OpenFolder& base) {
    stats.refresh();
    struct stat rootStatus {};
    WatchedStats::Folder* folder = ::stat(root.c_str(), &rootStatus) == 0 ? stats.root(root, rootStatus) : nullptr;
    WatchedStats::Folder* inner = nullptr;
    std::vector<std::pair<std::string, WatchedStats::Status>> out;
    out.emplace_back(root + "/c", stats.statFolder(folder, "c", base, "c", &inner));
    out.emplace_back(root + "/c/a", stats.stat(inner, "a", base, "c/a"));
    out.emplace_back(root + "/c/b", stats.stat(inner, "b", base, "c/b"));
    out.emplace_back(root + "/log", stats.stat(folder, "log", base, "log"));
    return out;
}

// Every stat of a pass as a stat of its path gives it now.
void expectFresh(WatchedStats& stats, const std::string& root) {
    const OpenFolder base(root);
    for (const auto& [path, status] : pass(stats, root, base)) EXPECT_EQ(described(status), described(fresh(path))) << path;
}

// A change made to the tree, after `before` when given (made before the tree is first seen), and
// followed by `later` when given (made once the changed tree was seen).
struct Change {
    const char* name;
    std::function<void(const std::string& root)> make;
    std::function<void(const std::string& root)> before = {};
    std::function<void(const std::string& root)> later = {};
};

const std::vector<Change>& changes() {
    static const std::vector<Change> table = {
        {"log appended to", [](const std::string& r) { write(r + "/log", "two\n", std::ios::app); }},
        {"file written in place, same size", [](const std::string& r) {
             const int fd = ::open((r + "/c/a").c_str(), O_WRONLY);
             ASSERT_EQ(::pwrite(fd, "bb", 2, 1), 2);
             ::close(fd);
         }},
        {"file truncated", [](const std::string& r) { stdfs::resize_file(r + "/c/a", 1); }},
        {"file's time set back", [](const std::string& r) {
             const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, (r + "/c/a").c_str(), times, 0), 0);
         }},
        {"file's mode changed", [](const std::string& r) { ::chmod((r + "/c/a").c_str(), 0600); }},
        {"file appears", [](const std::string& r) { write(r + "/c/b", "b"); }},
        {"file removed", [](const std::string& r) { stdfs::remove(r + "/c/a"); }},
        {"file replaced by a rename", [](const std::string& r) {
             write(r + "/c/a.new", "replaced");
             stdfs::rename(r + "/c/a.new", r + "/c/a");
         }},
        {"log replaced by a rename", [](const std::string& r) {
             write(r + "/log.new", "two\n");
             stdfs::rename(r + "/log.new", r + "/log");
         }},
        {"file written through another link", [](const std::string& r) { write(r + "/other", "x", std::ios::app); },
         [](const std::string& r) { stdfs::create_hard_link(r + "/c/a", r + "/other"); },
         [](const std::string& r) { write(r + "/other", "y", std::ios::app); }},
        {"link's target written", [](const std::string& r) { write(r + "/target", "more", std::ios::app); },
         [](const std::string& r) {
             write(r + "/target", "t");
             stdfs::create_symlink("../target", r + "/c/b");
         },
         [](const std::string& r) { write(r + "/target", "again", std::ios::app); }},
        {"link made", [](const std::string& r) {
             write(r + "/target", "t");
             stdfs::create_symlink("../target", r + "/c/b");
         },
         {}, [](const std::string& r) { write(r + "/target", "more", std::ios::app); }},
        {"folder gains a folder", [](const std::string& r) { stdfs::create_directory(r + "/c/sub"); }},
        {"folder's mode changed", [](const std::string& r) { ::chmod((r + "/c").c_str(), 0700); }},
        {"folder removed and made again", [](const std::string& r) {
             stdfs::remove_all(r + "/c");
             stdfs::create_directory(r + "/c");
             write(r + "/c/a", "aaaa");
         }},
        {"another folder renamed into its place", [](const std::string& r) {
             stdfs::create_directory(r + "/d");
             write(r + "/d/a", "dd");
             stdfs::rename(r + "/c", r + "/gone");
             stdfs::rename(r + "/d", r + "/c");
         }},
        {"folder removed", [](const std::string& r) { stdfs::remove_all(r + "/c"); }},
        {"root replaced", [](const std::string& r) {
             stdfs::rename(r, r + ".old");
             stdfs::create_directories(r + "/c");
             write(r + "/c/a", "new root");
             write(r + "/log", "new log\n");
         }},
    };
    return table;
}

// The change made in a tree of its own (after what it needs before), each stat fresh after each step.
void expectEachStepSeen(WatchedStats& stats, const Change& change) {
    Tree t;
    if (change.before) change.before(t.root);
    expectFresh(stats, t.root);
    expectFresh(stats, t.root);  // now from what was kept, where anything is
    change.make(t.root);
    expectFresh(stats, t.root);
    if (change.later) change.later(t.root);
    expectFresh(stats, t.root);
}

// Whether this process may have an inotify descriptor: a machine may refuse one (its limit of
// instances reached), and then nothing is kept, which the tests of what is kept cannot show.
bool inotifyHere() {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace

// Each change is seen by the next pass: its stats are those of the files as they are now.
TEST(WatchedStats, EachChangeIsSeenByTheNextPass) {
    for (const Change& change : changes()) {
        SCOPED_TRACE(change.name);
        WatchedStats stats(anyFileSystem());
        expectEachStepSeen(stats, change);
    }
}

// A pass with nothing changed takes what was kept, its folder not looked at: through a folder that
// does not exist, the stats are still those of the files; a missing file stays missing.
TEST(WatchedStats, AnUnchangedPassIsKept) {
    if (!inotifyHere()) GTEST_SKIP() << "this machine gives the process no inotify descriptor, so nothing is kept";
    Tree t;
    WatchedStats stats(anyFileSystem());
    const OpenFolder base(t.root);
    const auto first = pass(stats, t.root, base);
    const OpenFolder nowhere(t.dir.path() + "/nowhere");
    const auto again = pass(stats, t.root, nowhere);
    ASSERT_EQ(first.size(), again.size());
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(described(again[i].second), described(first[i].second)) << first[i].first;
    EXPECT_EQ(first[2].second.error, ENOENT);  // "c/b"

    // A change is looked at again, the rest still kept.
    write(t.root + "/log", "two\n", std::ios::app);
    const auto changed = pass(stats, t.root, nowhere);
    EXPECT_EQ(changed[3].second.error, ENOENT) << "the log's stat was taken again, through the folder given";
    EXPECT_EQ(described(changed[1].second), described(first[1].second));
}

// Without inotify, past the watch limit, or on a file system whose changes inotify may not see,
// nothing is kept: every stat is taken, and each change is seen.
TEST(WatchedStats, WithoutWatchesEveryStatIsTaken) {
    struct Case {
        const char* name;
        std::function<void(WatchedStats::System&)> limit;
    };
    const std::vector<Case> cases = {
        {"no inotify", [](WatchedStats::System& s) { s.open = [] { return -1; }; }},
        {"watch limit", [](WatchedStats::System& s) {
             s.addWatch = [](int, const char*, uint32_t) {
                 errno = ENOSPC;
                 return -1;
             };
         }},
        {"network file system", [](WatchedStats::System& s) { s.reportsChanges = [](const char*) { return false; }; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WatchedStats::System system = anyFileSystem();
        c.limit(system);
        Tree t;
        WatchedStats stats(std::move(system));
        struct stat rootStatus {};
        ASSERT_EQ(::stat(t.root.c_str(), &rootStatus), 0);
        EXPECT_EQ(stats.root(t.root, rootStatus), nullptr);
        const OpenFolder base(t.root);
        pass(stats, t.root, base);
        const OpenFolder nowhere(t.dir.path() + "/nowhere");
        for (const auto& [path, status] : pass(stats, t.root, nowhere)) EXPECT_EQ(status.error, ENOENT) << path << " was kept";
        for (const Change& change : changes()) {
            SCOPED_TRACE(change.name);
            expectEachStepSeen(stats, change);
        }
    }
}

// An overflowed queue of events forgets everything: what changed among the events lost is unknown.
TEST(WatchedStats, AnOverflowedQueueForgetsEverything) {
    Tree t;
    WatchedStats stats(anyFileSystem());
    const OpenFolder base(t.root);
    pass(stats, t.root, base);
    // Far more events than the kernel queues for one reader (fs.inotify.max_queued_events, 16384 by
    // default), then a change among them that no event is left to tell.
    std::ifstream limitFile("/proc/sys/fs/inotify/max_queued_events");
    long limit = 16384;
    limitFile >> limit;
    if (limit > 200000) GTEST_SKIP() << "the queue limit is too high to fill here";
    // Events alike to the one before are merged: the two files take turns.
    for (long i = 0; i <= limit; ++i) ::chmod((t.root + (i % 2 ? "/c/a" : "/log")).c_str(), 0600 + (i / 2 % 2) * 044);
    write(t.root + "/log", "two\n", std::ios::app);
    expectFresh(stats, t.root);
}

}  // namespace watched_stats_tests

#include "Ludrel/Index/FileWatcher.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;
using ludrel::FileWatcher;
using namespace std::chrono_literals;

namespace {

// Collects every delivery; waits are generous and end as soon as the expected path shows.
struct Recorder {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::vector<std::string>> batches;
    std::set<std::thread::id> threads;
    std::atomic<int> concurrent{0};
    std::atomic<int> maxConcurrent{0};

    FileWatcher::Handler handler() {
        return [this](const std::vector<std::string>& paths) {
            int now = ++concurrent;
            int seen = maxConcurrent.load();
            while (now > seen && !maxConcurrent.compare_exchange_weak(seen, now)) {}
            {
                std::lock_guard lock(mu);
                batches.push_back(paths);
                threads.insert(std::this_thread::get_id());
            }
            --concurrent;
            cv.notify_all();
        };
    }

    bool sawPath(const std::string& path) {
        for (const auto& b : batches)
            if (std::find(b.begin(), b.end(), path) != b.end()) return true;
        return false;
    }

    bool waitFor(const std::string& path, std::chrono::milliseconds limit = 5000ms) {
        std::unique_lock lock(mu);
        return cv.wait_for(lock, limit, [&] { return sawPath(path); });
    }

    size_t batchCount() {
        std::lock_guard lock(mu);
        return batches.size();
    }

    void clear() {
        std::lock_guard lock(mu);
        batches.clear();
    }
};

class FileWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/ludrel-watch-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
    }
    void TearDown() override { fs::remove_all(root); }

    static void append(const fs::path& file, const std::string& text) {
        std::ofstream out(file, std::ios::app);
        out << text;
    }

    fs::path root;
};

TEST_F(FileWatcherTest, ReportsAppendsNewFoldersAndRenames) {
    fs::create_directories(root / "projects" / "a");
    append(root / "projects" / "a" / "s1.jsonl", "{}\n");
    Recorder rec;
    FileWatcher watcher({root.string()}, FileWatcher::defaultLatency, rec.handler());
    watcher.start();
    ASSERT_TRUE(watcher.isWatching());

    // An append to a file that was there at start.
    append(root / "projects" / "a" / "s1.jsonl", "{\"x\":1}\n");
    EXPECT_TRUE(rec.waitFor((root / "projects" / "a" / "s1.jsonl").string()));

    // A folder made after start, nested, with a file in it at once: the file is reported even
    // when it was written before the new folder's watch existed, and later writes are seen too.
    fs::create_directories(root / "projects" / "b" / "deep");
    append(root / "projects" / "b" / "deep" / "s2.jsonl", "{}\n");
    EXPECT_TRUE(rec.waitFor((root / "projects" / "b" / "deep" / "s2.jsonl").string()));
    std::this_thread::sleep_for(100ms);
    append(root / "projects" / "b" / "deep" / "s3.jsonl", "{}\n");
    EXPECT_TRUE(rec.waitFor((root / "projects" / "b" / "deep" / "s3.jsonl").string()));

    // A rename reports both names.
    fs::rename(root / "projects" / "a" / "s1.jsonl", root / "projects" / "a" / "renamed.jsonl");
    EXPECT_TRUE(rec.waitFor((root / "projects" / "a" / "s1.jsonl").string()));
    EXPECT_TRUE(rec.waitFor((root / "projects" / "a" / "renamed.jsonl").string()));

    // A folder moved inside the tree is watched under its new name.
    fs::rename(root / "projects" / "b", root / "projects" / "c");
    EXPECT_TRUE(rec.waitFor((root / "projects" / "c").string()));
    std::this_thread::sleep_for(100ms);
    append(root / "projects" / "c" / "deep" / "s2.jsonl", "more\n");
    EXPECT_TRUE(rec.waitFor((root / "projects" / "c" / "deep" / "s2.jsonl").string()));

    watcher.stop();
    std::lock_guard lock(rec.mu);
    EXPECT_EQ(rec.threads.size(), 1u) << "deliveries run on the watcher's one thread";
    EXPECT_EQ(rec.threads.count(std::this_thread::get_id()), 0u);
    EXPECT_EQ(rec.maxConcurrent.load(), 1);
}

TEST_F(FileWatcherTest, FirstChangeAtOnceThenBurstCoalesced) {
    {
        // With a long latency, a change after a quiet period still arrives at once: well inside
        // a wait that is shorter than the latency.
        Recorder rec;
        FileWatcher watcher({root.string()}, 8.0, rec.handler());
        watcher.start();
        append(root / "first.txt", "x");
        EXPECT_TRUE(rec.waitFor((root / "first.txt").string(), 6000ms));
        // The next change falls inside the window and waits for its end.
        append(root / "second.txt", "x");
        EXPECT_FALSE(rec.waitFor((root / "second.txt").string(), 1000ms));
    }

    Recorder rec;
    FileWatcher watcher({root.string()}, 0.4, rec.handler());
    watcher.start();
    for (int i = 0; i < 100; ++i) append(root / "burst.txt", "line\n");
    ASSERT_TRUE(rec.waitFor((root / "burst.txt").string()));
    std::this_thread::sleep_for(1000ms);
    // 100 writes in a few milliseconds: the first delivery and one gathered batch, not 100 calls
    // (a little room for a loaded machine spreading the writes out).
    std::lock_guard lock(rec.mu);
    EXPECT_GE(rec.batches.size(), 1u);
    EXPECT_LE(rec.batches.size(), 5u);
    for (const auto& b : rec.batches) EXPECT_EQ(std::count(b.begin(), b.end(), (root / "burst.txt").string()), 1);
}

TEST_F(FileWatcherTest, StopEndsDeliveryAndChangesBeforeStartAreNotReported) {
    append(root / "before.txt", "x");
    std::atomic<bool> stopped{false};
    std::atomic<int> afterStop{0};
    Recorder rec;
    auto inner = rec.handler();
    FileWatcher watcher({root.string()}, 0.05, [&](const std::vector<std::string>& p) {
        if (stopped.load()) ++afterStop;
        std::this_thread::sleep_for(20ms);  // a slow handler: stop must wait for it
        inner(p);
    });
    append(root / "early.txt", "x");  // made before start: never reported
    watcher.start();

    std::atomic<bool> writing{true};
    std::thread writer([&] {
        for (int i = 0; writing.load(); ++i) {
            append(root / ("w" + std::to_string(i % 10)), "x");
            std::this_thread::sleep_for(2ms);
        }
    });
    ASSERT_TRUE(rec.waitFor((root / "w1").string()));
    watcher.stop();
    stopped.store(true);
    EXPECT_FALSE(watcher.isWatching());
    std::this_thread::sleep_for(300ms);
    writing.store(false);
    writer.join();
    EXPECT_EQ(afterStop.load(), 0);
    EXPECT_FALSE(rec.sawPath((root / "early.txt").string()));
    EXPECT_FALSE(rec.sawPath((root / "before.txt").string()));

    // Started again: only changes after the new start.
    rec.clear();
    stopped.store(false);
    watcher.start();
    watcher.start();  // a second start does nothing
    append(root / "again.txt", "x");
    EXPECT_TRUE(rec.waitFor((root / "again.txt").string()));
    EXPECT_FALSE(rec.sawPath((root / "w1").string()));
    watcher.stop();
    watcher.stop();
}

// The inotify instances this process holds, from its open descriptors.
int inotifyInstances() {
    int n = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (fs::read_symlink(entry.path(), ec).string() == "anon_inode:inotify") ++n;
    }
    return n;
}

// Many watchers ended at once: every one stops (no handler runs once it returns, a slow one waited
// for), lets go of its inotify instance, still answers for its last start, and can start again;
// watchers never started and null entries are passed over.
TEST_F(FileWatcherTest, StopAllEndsEveryWatcherAndLetsGoOfItsInstance) {
    const int before = inotifyInstances();
    std::atomic<bool> stopped{false};
    std::atomic<int> afterStop{0};
    Recorder rec;
    auto inner = rec.handler();
    std::vector<std::unique_ptr<FileWatcher>> watchers;
    for (int i = 0; i < 5; ++i) {
        fs::create_directories(root / std::to_string(i));
        watchers.push_back(std::make_unique<FileWatcher>(std::vector<std::string>{(root / std::to_string(i)).string()}, 0.05,
                                                         [&](const std::vector<std::string>& p) {
                                                             if (stopped.load()) ++afterStop;
                                                             std::this_thread::sleep_for(20ms);
                                                             inner(p);
                                                         }));
    }
    for (int i = 0; i < 4; ++i) watchers[size_t(i)]->start();  // the last one never starts
    EXPECT_EQ(inotifyInstances(), before + 4);
    for (int i = 0; i < 4; ++i) {
        append(root / std::to_string(i) / "x.txt", "x");
        ASSERT_TRUE(rec.waitFor((root / std::to_string(i) / "x.txt").string()));
    }
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        for (int k = 0; writing.load(); ++k) {
            append(root / std::to_string(k % 4) / "w.txt", "x");
            std::this_thread::sleep_for(2ms);
        }
    });
    std::this_thread::sleep_for(30ms);

    std::vector<FileWatcher*> all{nullptr};
    for (auto& w : watchers) all.push_back(w.get());
    FileWatcher::stopAll(all);
    stopped.store(true);
    for (auto& w : watchers) EXPECT_FALSE(w->isWatching());
    EXPECT_EQ(inotifyInstances(), before) << "every instance let go";
    std::this_thread::sleep_for(200ms);
    writing.store(false);
    writer.join();
    EXPECT_EQ(afterStop.load(), 0);
    EXPECT_EQ(watchers[0]->problem(), "");
    FileWatcher::stopAll(all);  // again: nothing to do

    rec.clear();
    stopped.store(false);
    watchers[2]->start();
    EXPECT_EQ(inotifyInstances(), before + 1);
    append(root / "2" / "again.txt", "x");
    EXPECT_TRUE(rec.waitFor((root / "2" / "again.txt").string()));
    watchers.clear();
    EXPECT_EQ(inotifyInstances(), before);
}

TEST_F(FileWatcherTest, MissingPathsAreDroppedAndAWatchedFileIsWatched) {
    FileWatcher none({(root / "nope").string(), ""}, 0.4, [](const std::vector<std::string>&) {});
    EXPECT_TRUE(none.paths().empty());
    none.start();
    EXPECT_FALSE(none.isWatching());

    append(root / "single.json", "{}");
    Recorder rec;
    FileWatcher watcher({(root / "nope").string(), (root / "single.json").string()}, 0.4, rec.handler());
    ASSERT_EQ(watcher.paths(), std::vector<std::string>{(root / "single.json").string()});
    watcher.start();
    append(root / "single.json", "more");
    EXPECT_TRUE(rec.waitFor((root / "single.json").string()));
}

TEST_F(FileWatcherTest, SymlinkedFoldersBelowARootAreNotFollowed) {
    fs::create_directories(root / "real" / "inner");
    fs::create_directories(root / "elsewhere");
    fs::create_directory_symlink(root / "elsewhere", root / "real" / "link");
    fs::create_directory_symlink(root / "real", root / "real" / "inner" / "loop");
    Recorder rec;
    FileWatcher watcher({(root / "real").string()}, 0.05, rec.handler());
    watcher.start();
    EXPECT_EQ(watcher.watchCount(), 2u);  // real and real/inner only
    append(root / "elsewhere" / "x.txt", "x");
    append(root / "real" / "inner" / "y.txt", "y");
    EXPECT_TRUE(rec.waitFor((root / "real" / "inner" / "y.txt").string()));
    EXPECT_FALSE(rec.sawPath((root / "real" / "link" / "x.txt").string()));
}

TEST_F(FileWatcherTest, WatchLimitIsReportedNotFatal) {
    fs::create_directories(root / "a" / "b");
    fs::create_directories(root / "c");
    std::atomic<int> calls{0};
    Recorder rec;
    FileWatcher watcher({root.string()}, 0.05, rec.handler());
    // The system allows two watches here.
    watcher.setAddWatchForTesting([&](int fd, const char* path, uint32_t mask) {
        if (++calls > 2) {
            errno = ENOSPC;
            return -1;
        }
        return inotify_add_watch(fd, path, mask);
    });
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::string> sentences;
    watcher.setProblemHandler([&](const std::string& s) {
        std::lock_guard lock(mu);
        sentences.push_back(s);
        cv.notify_all();
    });
    watcher.start();
    EXPECT_TRUE(watcher.isWatching());
    EXPECT_TRUE(watcher.watchLimitReached());
    EXPECT_EQ(watcher.watchCount(), 2u);
    EXPECT_NE(watcher.problem().find("limit"), std::string::npos);
    {
        std::unique_lock lock(mu);
        ASSERT_TRUE(cv.wait_for(lock, 5s, [&] { return !sentences.empty(); }));
    }
    // What is watched still reports, and a new folder past the limit does no harm.
    append(root / "top.txt", "x");
    EXPECT_TRUE(rec.waitFor((root / "top.txt").string()));
    fs::create_directories(root / "later" / "deeper");
    EXPECT_TRUE(rec.waitFor((root / "later").string()));
    watcher.stop();
    std::lock_guard lock(mu);
    EXPECT_EQ(sentences.size(), 1u) << "reported once per start";
}

TEST_F(FileWatcherTest, AThreadThatCannotStartIsReportedNotFatal) {
    Recorder rec;
    FileWatcher watcher({root.string()}, 0.05, rec.handler());
    // The system has no thread to give, as when its limit on threads is reached.
    watcher.setStartThreadForTesting([](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    std::vector<std::string> sentences;
    watcher.setProblemHandler([&](const std::string& s) { sentences.push_back(s); });
    watcher.start();
    EXPECT_FALSE(watcher.isWatching());
    ASSERT_EQ(sentences.size(), 1u);
    EXPECT_NE(sentences[0].find("could not start"), std::string::npos) << sentences[0];
    EXPECT_EQ(watcher.problem(), sentences[0]);
    watcher.stop();  // nothing to stop: returns at once

    // Once a thread can be had, the next start watches.
    watcher.setStartThreadForTesting({});
    watcher.start();
    EXPECT_TRUE(watcher.isWatching());
    append(root / "x.txt", "x");
    EXPECT_TRUE(rec.waitFor((root / "x.txt").string()));
}

TEST_F(FileWatcherTest, StopFromInsideTheHandlerDoesNotDeadlock) {
    FileWatcher* self = nullptr;
    std::atomic<int> calls{0};
    FileWatcher watcher({root.string()}, 0.05, [&](const std::vector<std::string>&) {
        ++calls;
        self->stop();
    });
    self = &watcher;
    watcher.start();
    append(root / "x", "x");
    for (int i = 0; i < 200 && calls.load() == 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(calls.load(), 1);
    EXPECT_FALSE(watcher.isWatching());
    append(root / "y", "y");
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(calls.load(), 1);
}

}  // namespace

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Index/WorkerPool.h"
#include "Ludrel/Util/RecentWrites.h"

namespace fs = std::filesystem;
using namespace ludrel;

namespace {

class FileScannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) / ("filescanner-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string file(const std::string& name, std::size_t size, char fill = 'x') {
        std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << std::string(size, fill);
        return path;
    }

    static CachedSource sourceFor(const std::string& key, const std::string& fingerprint, const std::string& title) {
        SessionSummary s(AgentID::claude, fs::path(key).filename().string(), StorageRef::file(key));
        s.title = title;
        return CachedSource(key, fingerprint, {s});
    }

    fs::path dir;
};

// Records how many bytes and parses were under way at once.
struct InflightRecorder {
    std::mutex mutex;
    int64_t bytes = 0, maxBytes = 0;
    int running = 0, maxRunning = 0;
    std::vector<std::string> startOrder;
    // For every parse: the other keys running when it started.
    std::map<std::string, std::vector<std::string>> companions;
    std::set<std::string> active;
    std::condition_variable started;
    // A parse of `holder` stays running until `awaited` has started (or a generous deadline passes),
    // so a check that two files run together does not hang on the hold outlasting a slow thread start.
    std::string holder, awaited;

    FileScanner::ParseFn parser(std::chrono::milliseconds hold) {
        return [this, hold](const std::string& key, const std::string& fp, const CachedSource*) -> FileScanner::ParseOutcome {
            int64_t size = static_cast<int64_t>(fs::file_size(key));
            {
                std::lock_guard lock(mutex);
                bytes += size;
                maxBytes = std::max(maxBytes, bytes);
                maxRunning = std::max(maxRunning, ++running);
                startOrder.push_back(fs::path(key).filename().string());
                for (const auto& other : active) {
                    companions[key].push_back(other);
                    companions[other].push_back(key);
                }
                active.insert(key);
            }
            started.notify_all();
            if (!holder.empty() && key == holder) {
                std::unique_lock lock(mutex);
                started.wait_for(lock, std::chrono::seconds(20), [&] { return active.count(awaited) > 0; });
            }
            std::this_thread::sleep_for(hold);
            {
                std::lock_guard lock(mutex);
                bytes -= size;
                --running;
                active.erase(key);
            }
            return CachedSource(key, fp, {});
        };
    }
};

TEST_F(FileScannerTest, FingerprintIsSizeMtimeAndInode) {
    std::string path = file("a.jsonl", 42);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    int64_t ms = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    EXPECT_EQ(FileScanner::fingerprint(path), "42|" + std::to_string(ms) + "|" + std::to_string(st.st_ino) + "|" +
                                                  std::to_string(int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec));
    EXPECT_EQ(FileScanner::fingerprint((dir / "missing").string()), std::nullopt);
    EXPECT_GE(FileScanner::defaultConcurrency(), 2);
}

TEST_F(FileScannerTest, ReusesUnchangedAndParsesChangedAndNew) {
    std::string a = file("a", 10), b = file("b", 20), c = file("c", 30);
    std::map<std::string, CachedSource> cache;
    cache[a] = sourceFor(a, *FileScanner::fingerprint(a), "old a");
    cache[b] = sourceFor(b, "1|2|3", "old b");  // changed since
    std::atomic<int> parses{0};
    const CachedSource* seenForB = nullptr;
    std::mutex m;
    auto out = FileScanner::scan({a, b, c}, cache, 4, [&](const std::string& key, const std::string& fp, const CachedSource* cached) -> FileScanner::ParseOutcome {
        ++parses;
        if (key == b) {
            std::lock_guard lock(m);
            seenForB = cached;
        }
        return sourceFor(key, fp, "new");
    });
    EXPECT_EQ(parses.load(), 2);
    EXPECT_EQ(out.parsedCount, 2);
    EXPECT_EQ(out.reusedCount, 1);
    ASSERT_EQ(out.sources.size(), 3u);
    EXPECT_EQ(out.sources[0], cache[a]);  // reused sources first, unchanged
    // and sharing their sessions with the cache rather than copying them
    EXPECT_TRUE(out.sources[0].summaries.sharesWith(cache[a].summaries));
    EXPECT_EQ(seenForB, &cache.at(b));    // the previous source is handed to the parse
    for (std::size_t i = 1; i < 3; ++i) EXPECT_EQ(out.sources[i].fingerprint, *FileScanner::fingerprint(out.sources[i].key));
    EXPECT_TRUE(out.errors.empty());
}

TEST_F(FileScannerTest, ConcurrentFingerprintMatchesEachKeyToItsOwnStamp) {
    // Enough keys to span several chunks of the parallel split: every third is cached unchanged,
    // every fifth declines its stamp (gone), the rest are new or changed.
    std::vector<std::string> keys;
    std::map<std::string, CachedSource> cache;
    auto stamp = [](const std::string& key) -> std::optional<std::string> {
        if (key.back() % 5 == 0) return std::nullopt;
        return "stamp-" + key;
    };
    for (int i = 0; i < 150; ++i) {
        keys.push_back((dir / ("k" + std::to_string(1000 + i))).string());
        if (i % 3 == 0) cache[keys.back()] = sourceFor(keys.back(), "stamp-" + keys.back(), "cached");
    }
    auto parse = [](const std::string& key, const std::string& fp, const CachedSource*) -> FileScanner::ParseOutcome {
        return sourceFor(key, fp, "new");
    };
    std::atomic<int> calls{0};
    const ScanOutput out = FileScanner::scan(keys, cache, 4, FileScanner::ConcurrentFingerprint([&](const std::string& key) {
                                                 ++calls;
                                                 return stamp(key);
                                             }),
                                             {}, parse);
    const ScanOutput serial = FileScanner::scan(keys, cache, 4, stamp, {}, parse);
    EXPECT_EQ(calls.load(), 150);
    EXPECT_EQ(out.reusedCount, serial.reusedCount);
    EXPECT_EQ(out.parsedCount, serial.parsedCount);
    EXPECT_GT(out.reusedCount, 0);
    EXPECT_GT(out.parsedCount, 0);
    std::map<std::string, CachedSource> byKey, serialByKey;
    for (const CachedSource& c : out.sources) byKey.emplace(c.key, c);
    for (const CachedSource& c : serial.sources) serialByKey.emplace(c.key, c);
    EXPECT_EQ(byKey, serialByKey);
    for (const auto& [key, source] : byKey) EXPECT_EQ(source.fingerprint, "stamp-" + key);
}

// The default stamps are taken folder by folder: each key's must be a stat of its own path, whatever
// folder the key before it was in, through links, and none for a key whose folder is gone or a file.
TEST_F(FileScannerTest, DefaultStampsAreEachPathsOwnAcrossFolders) {
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    fs::create_directory_symlink(dir / "b", dir / "linked");
    std::vector<std::string> keys;
    for (const char* name : {"a/1", "b/1", "a/2", "a/3", "linked/3", "b/2"}) keys.push_back(file(name, keys.size() + 1));
    fs::create_symlink(dir / "a/1", dir / "a/to-1");
    keys.push_back((dir / "a/to-1").string());
    keys.push_back((dir / "a/1/under-a-file").string());  // ENOTDIR: gone
    keys.push_back((dir / "missing/1").string());         // no folder: gone
    keys.push_back(file("top", 3));
    std::map<std::string, CachedSource> cache;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (i % 2 == 0) cache[keys[i]] = sourceFor(keys[i], FileScanner::fingerprint(keys[i]).value_or("1|1|1"), "cached");
    // Enough keys for several chunks of the parallel stamps, folders alternating within a chunk.
    for (int i = 0; i < 70; ++i) keys.push_back(file(std::string(i % 2 ? "a/" : "b/") + "n" + std::to_string(i), 5));
    const ScanOutput out = FileScanner::scan(keys, cache, 4, [](const std::string& key, const std::string& fp, const CachedSource*) -> FileScanner::ParseOutcome {
        return sourceFor(key, fp, "new");
    });
    EXPECT_TRUE(out.errors.empty());
    std::map<std::string, std::string> stamps;
    for (const CachedSource& source : out.sources) stamps[source.key] = source.fingerprint;
    for (const std::string& key : keys) {
        const std::optional<std::string> own = FileScanner::fingerprint(key);
        if (own) EXPECT_EQ(stamps[key], *own) << key;
        else EXPECT_FALSE(stamps.count(key)) << key;
    }
    EXPECT_EQ(stamps.size(), keys.size() - 2);
    EXPECT_EQ(out.reusedCount, 4);  // the cached keys that still have a stamp
}

TEST_F(FileScannerTest, StaleSourceIsParsedAgainAndEmptyParseLeavesTheKeyOut) {
    std::string a = file("a", 10), b = file("b", 10);
    std::map<std::string, CachedSource> cache;
    cache[a] = sourceFor(a, *FileScanner::fingerprint(a), "a");
    cache[b] = sourceFor(b, *FileScanner::fingerprint(b), "b");
    auto out = FileScanner::scan(
        {a, b}, cache, 2, {}, [&](const CachedSource& s) { return s.key == a; },
        [&](const std::string&, const std::string&, const CachedSource* cached) -> FileScanner::ParseOutcome {
            EXPECT_NE(cached, nullptr);
            return std::nullopt;  // the file yields no session
        });
    EXPECT_EQ(out.parsedCount, 0);
    EXPECT_EQ(out.reusedCount, 1);
    ASSERT_EQ(out.sources.size(), 1u);
    EXPECT_EQ(out.sources[0].key, b);
}

// A file read under the default stamp of a recent write is kept stale and read again at each scan,
// handed its cached source (a log resumes where it stopped), until a scan finds it settled; the scan
// after that takes it over. A parse that keeps a stamp of its own, and a scan over the reader's own
// stamps, keep what they stored.
TEST_F(FileScannerTest, AFileReadUnderARecentStampIsReadAgainUntilItSettles) {
    const std::string a = file("a", 10), b = file("b", 20);
    std::map<std::string, const CachedSource*> handed;
    std::mutex m;
    auto parse = [&](const std::string& key, const std::string& fp, const CachedSource* cached) -> FileScanner::ParseOutcome {
        {
            std::lock_guard lock(m);
            handed[key] = cached;
        }
        return sourceFor(key, key == b ? "own|stamp" : fp, "t");
    };
    auto fingerprintOf = [](const ScanOutput& out, const std::string& key) {
        for (const CachedSource& s : out.sources)
            if (s.key == key) return s.fingerprint;
        return std::string("(none)");
    };
    std::map<std::string, CachedSource> cache;
    {
        const RecentWrites::Window day(int64_t{86'400'000'000'000});
        for (int round = 0; round < 2; ++round) {
            const ScanOutput out = FileScanner::scan({a, b}, cache, 2, parse);
            EXPECT_EQ(out.parsedCount, 2) << round;
            EXPECT_EQ(fingerprintOf(out, a), CachedSource::staleFingerprint) << round;
            EXPECT_EQ(fingerprintOf(out, b), "own|stamp") << round;
            if (round == 1) EXPECT_EQ(handed[a], &cache.at(a));
            cache.clear();
            for (const CachedSource& s : out.sources) cache[s.key] = s;
        }
        // Stamps of the reader's own are its to judge.
        const ScanOutput own = FileScanner::scan({a}, {}, 2, &FileScanner::fingerprint, {}, parse);
        EXPECT_EQ(fingerprintOf(own, a), *FileScanner::fingerprint(a));
    }
    const ScanOutput settled = FileScanner::scan({a, b}, cache, 2, parse);
    EXPECT_EQ(settled.parsedCount, 2);
    EXPECT_EQ(fingerprintOf(settled, a), *FileScanner::fingerprint(a));
    cache.clear();
    for (const CachedSource& s : settled.sources) cache[s.key] = s;
    const ScanOutput after = FileScanner::scan({a}, cache, 2, parse);
    EXPECT_EQ(after.parsedCount, 0);
    EXPECT_EQ(after.reusedCount, 1);
}

TEST_F(FileScannerTest, NoKeysAndVanishedKeys) {
    auto empty = FileScanner::scan({}, {}, 4, [](auto&, auto&, auto*) -> FileScanner::ParseOutcome { ADD_FAILURE(); return std::nullopt; });
    EXPECT_TRUE(empty.sources.empty());
    EXPECT_EQ(empty.parsedCount + empty.reusedCount, 0);

    std::string gone = (dir / "gone").string();
    std::map<std::string, CachedSource> cache{{gone, sourceFor(gone, "1|1|1", "gone")}};
    auto out = FileScanner::scan({gone}, cache, 4, [](auto&, auto&, auto*) -> FileScanner::ParseOutcome { ADD_FAILURE(); return std::nullopt; });
    EXPECT_TRUE(out.sources.empty());
    EXPECT_TRUE(out.errors.empty());
}

TEST_F(FileScannerTest, UnreadableFingerprintKeepsTheCachedSource) {
    // A symbolic-link loop: stat fails with ELOOP, which says nothing about the session being gone.
    std::string loop = (dir / "loop").string();
    fs::create_symlink(loop, loop);
    std::map<std::string, CachedSource> cache{{loop, sourceFor(loop, "1|1|1", "kept")}};
    auto out = FileScanner::scan({loop}, cache, 4, [](auto&, auto&, auto*) -> FileScanner::ParseOutcome { ADD_FAILURE(); return std::nullopt; });
    ASSERT_EQ(out.sources.size(), 1u);
    EXPECT_EQ(out.sources[0], cache[loop]);
    ASSERT_EQ(out.errors.size(), 1u);
    EXPECT_NE(out.errors[0].find(loop), std::string::npos);
}

// A cached source the listing did not give: gone when its folder could be listed or is gone,
// kept (and its folder named) when the folder could not be listed.
TEST_F(FileScannerTest, SourcesOfAFolderThatCannotBeListedAreKept) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& folder)> make;  // turns the folder with the log into the case
        bool kept;
    };
    const std::vector<Case> cases = {
        {"file gone from a listable folder", [](const fs::path& f) { fs::remove(f / "s.jsonl"); }, false},
        {"folder gone", [](const fs::path& f) { fs::remove_all(f); }, false},
        {"folder no folder any more", [](const fs::path& f) { fs::remove_all(f); std::ofstream(f) << "x"; }, false},
        {"folder without permission", [](const fs::path& f) { fs::permissions(f, fs::perms::none); }, true},
        // Stands for an I/O error, and lets the case run as root, who lists every folder.
        {"folder a link loop", [](const fs::path& f) { fs::remove_all(f); fs::create_symlink(f, f); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.kept && std::string(c.name) == "folder without permission" && ::geteuid() == 0) continue;
        const fs::path top = dir / "projects";
        const fs::path folder = top / "p";
        fs::create_directories(folder);
        const std::string key = (folder / "s.jsonl").string();
        std::ofstream(key) << "x";
        std::map<std::string, CachedSource> cache{{key, sourceFor(key, *FileScanner::fingerprint(key), "cached")}};
        c.make(folder);

        // The reader lists nothing: the folder either has no log or cannot be listed.
        auto out = FileScanner::scan({}, cache, 2, [](auto&, auto&, auto*) -> FileScanner::ParseOutcome { ADD_FAILURE(); return std::nullopt; });
        if (c.kept) {
            ASSERT_EQ(out.sources.size(), 1u);
            EXPECT_EQ(out.sources[0], cache[key]);
            ASSERT_EQ(out.errors.size(), 1u);
            EXPECT_NE(out.errors[0].find("Could not list " + folder.string() + " ("), std::string::npos) << out.errors[0];
        } else {
            EXPECT_TRUE(out.sources.empty());
            EXPECT_TRUE(out.errors.empty()) << out.errors[0];
        }
        std::error_code ec;
        fs::permissions(folder, fs::perms::owner_all, ec);
        fs::remove_all(top);
    }
}

// Sources a reader examined itself come with their cached ones; only the cache's sources in the
// reader's folders are its own: another part's stay out, even where their folder cannot be listed.
// A pass that takes unchanged sources over itself must leave a stale one to the scan, which reads it
// again; a changed one is read as ever, and a fresh one, with no cached source, too.
TEST_F(FileScannerTest, ExaminedStaleSourceIsReadAgain) {
    const std::string kept = file("kept", 10), stale = file("stale", 10), changed = file("changed", 10), fresh = file("fresh", 10);
    std::map<std::string, CachedSource> cache{{kept, sourceFor(kept, "k1", "kept")},
                                              {stale, sourceFor(stale, "k2", "stale")},
                                              {changed, sourceFor(changed, "k3", "changed")}};
    const FileScanner::StaleFn isStale = [&](const CachedSource& s) { return s.key == stale; };
    std::vector<FileScanner::Examined> examined{FileScanner::examined(kept, "k1", cache, isStale),
                                                FileScanner::examined(stale, "k2", cache, isStale),
                                                FileScanner::examined(changed, "k3b", cache, isStale),
                                                FileScanner::examined(fresh, "k4", cache, isStale)};
    EXPECT_TRUE(examined[0].reused);
    EXPECT_FALSE(examined[1].reused);
    EXPECT_EQ(examined[1].cached, &cache.at(stale));
    EXPECT_FALSE(examined[2].reused);
    EXPECT_EQ(examined[3].cached, nullptr);
    std::mutex mutex;
    std::map<std::string, const CachedSource*> parsed;
    auto out = FileScanner::scanExamined(
        std::move(examined), cache, 2,
        [&](const std::string& key, const std::string& fp, const CachedSource* cached) -> FileScanner::ParseOutcome {
            std::lock_guard lock(mutex);
            parsed[key] = cached;
            return sourceFor(key, fp, "read");
        },
        isStale);
    EXPECT_EQ(parsed, (std::map<std::string, const CachedSource*>{{stale, &cache.at(stale)}, {changed, &cache.at(changed)}, {fresh, nullptr}}));
    std::map<std::string, std::string> stamps;
    for (const CachedSource& source : out.sources) stamps[source.key] = source.fingerprint;
    EXPECT_EQ(stamps, (std::map<std::string, std::string>{{kept, "k1"}, {stale, "k2"}, {changed, "k3b"}, {fresh, "k4"}}));
    EXPECT_EQ(out.reusedCount, 1);
    EXPECT_EQ(out.parsedCount, 3);
}

TEST_F(FileScannerTest, ExaminedSourcesAnswerForTheirFoldersAlone) {
    const fs::path mine = dir / "mine", other = dir / "other";
    fs::create_directories(mine);
    fs::create_directories(other);
    const std::string reused = (mine / "x.json").string(), fresh = (mine / "y.json").string();
    const std::string unlisted = (mine / "p" / "s.json").string(), foreign = (other / "q" / "t.json").string();
    std::map<std::string, CachedSource> cache{{reused, sourceFor(reused, "k1", "x")},
                                              {unlisted, sourceFor(unlisted, "k2", "s")},
                                              {foreign, sourceFor(foreign, "k3", "t")}};
    // Folders that cannot be listed (a link loop stands for an I/O error, and holds for root too).
    fs::create_symlink(mine / "p", mine / "p");
    fs::create_symlink(other / "q", other / "q");
    std::vector<FileScanner::Examined> examined{{reused, "k1", &cache.at(reused)}, {fresh, "k4", nullptr}};
    auto out = FileScanner::scanExamined(std::move(examined), {mine.string()}, cache, 2,
                                         [&](const std::string& key, const std::string& fp, const CachedSource* cached) -> FileScanner::ParseOutcome {
                                             EXPECT_EQ(key, fresh);
                                             EXPECT_EQ(cached, nullptr);
                                             return CachedSource(key, fp, {});
                                         });
    std::vector<std::string> keys;
    for (const CachedSource& source : out.sources) keys.push_back(source.key);
    EXPECT_EQ(keys, (std::vector<std::string>{reused, fresh, unlisted}));
    EXPECT_EQ(out.reusedCount, 2);
    EXPECT_EQ(out.parsedCount, 1);
    ASSERT_EQ(out.errors.size(), 1u);
    EXPECT_NE(out.errors[0].find((mine / "p").string()), std::string::npos) << out.errors[0];
}

TEST_F(FileScannerTest, FailedParseKeepsThePreviousSourceWithItsOldFingerprint) {
    std::string a = file("a", 10), b = file("b", 10);
    std::map<std::string, CachedSource> cache{{a, sourceFor(a, "1|1|1", "before")}};
    auto out = FileScanner::scan({a, b}, cache, 2, [&](const std::string& key, const std::string&, const CachedSource*) -> FileScanner::ParseOutcome {
        if (key == a) return FileScanner::ParseOutcome::failed("Could not read " + key + ": Input/output error");
        throw std::runtime_error("broken");  // a parse that throws counts as a failed read
    });
    ASSERT_EQ(out.sources.size(), 1u);
    EXPECT_EQ(out.sources[0], cache[a]);  // old fingerprint: the next scan reads it again
    EXPECT_EQ(out.parsedCount, 0);
    EXPECT_EQ(out.errors.size(), 2u);
}

TEST_F(FileScannerTest, ConcurrencyBelowOneStillParses) {
    std::string a = file("a", 10);
    auto out = FileScanner::scan({a}, {}, 0, [](const std::string& key, const std::string& fp, auto*) -> FileScanner::ParseOutcome {
        return CachedSource(key, fp, {});
    });
    EXPECT_EQ(out.parsedCount, 1);
}

TEST_F(FileScannerTest, StaysWithinTheByteBudgetLargestFirst) {
    // Budget 160 bytes, standing in for 160 MiB: 100 starts alone (100 + 70 > 160), then 70 and 60
    // together; 200 is larger than the budget and runs alone, first.
    std::vector<std::string> keys = {file("s60", 60), file("s100", 100), file("s70", 70), file("s200", 200),
                                     file("s10a", 10), file("s10b", 10)};
    const int64_t budget = 160;
    InflightRecorder rec;
    WorkerPool pool(4);
    auto out = FileScanner::scan(keys, {}, 4, {}, {}, rec.parser(std::chrono::milliseconds(30)), budget, &pool);
    EXPECT_EQ(out.parsedCount, 6);
    EXPECT_EQ(rec.startOrder.front(), "s200");
    EXPECT_EQ(rec.startOrder[1], "s100");
    EXPECT_TRUE(rec.companions[dir.string() + "/s200"].empty());
    // 100 + 70 exceeds the budget, and smaller files are not pulled forward past the 70: 100 runs alone.
    EXPECT_TRUE(rec.companions[dir.string() + "/s100"].empty());
    // Apart from the oversized file running alone, never more than the budget in flight.
    EXPECT_LE(rec.maxBytes, 200);
    int64_t maxWithoutBig = 0;
    {
        // Re-run without the big file to measure the bound itself.
        InflightRecorder rec2;
        rec2.holder = dir.string() + "/s70";
        rec2.awaited = dir.string() + "/s60";
        std::vector<std::string> small(keys.begin(), keys.end());
        small.erase(std::remove(small.begin(), small.end(), dir.string() + "/s200"), small.end());
        FileScanner::scan(small, {}, 4, {}, {}, rec2.parser(std::chrono::milliseconds(30)), budget, &pool);
        maxWithoutBig = rec2.maxBytes;
        EXPECT_GE(rec2.maxRunning, 2);
        auto& c70 = rec2.companions[dir.string() + "/s70"];
        EXPECT_NE(std::find(c70.begin(), c70.end(), dir.string() + "/s60"), c70.end());
    }
    EXPECT_LE(maxWithoutBig, budget);
}

TEST_F(FileScannerTest, ManyFilesNeverExceedBudgetOrWidth) {
    std::vector<std::string> keys;
    for (int i = 0; i < 40; ++i) keys.push_back(file("f" + std::to_string(i), 5 + (i * 7) % 50));
    InflightRecorder rec;
    WorkerPool pool(8);
    auto out = FileScanner::scan(keys, {}, 3, {}, {}, rec.parser(std::chrono::milliseconds(2)), 100, &pool);
    EXPECT_EQ(out.parsedCount, 40);
    EXPECT_LE(rec.maxBytes, 100);
    EXPECT_LE(rec.maxRunning, 3);
}

TEST_F(FileScannerTest, EqualSizesStartInKeyOrder) {
    std::vector<std::string> keys = {file("c", 10), file("a", 10), file("b", 10)};
    InflightRecorder rec;
    FileScanner::scan(keys, {}, 1, {}, {}, rec.parser(std::chrono::milliseconds(0)));
    EXPECT_EQ(rec.startOrder, (std::vector<std::string>{"c", "a", "b"}));
}

// Two agents' scans sharing the pool take turns: the second's parses start long before the first's
// last, however many files the first has.
TEST_F(FileScannerTest, ScansSharingThePoolTakeTurns) {
    std::vector<std::string> first, second;
    for (int i = 0; i < 80; ++i) first.push_back(file("a" + std::to_string(i), 10));
    for (int i = 0; i < 4; ++i) second.push_back(file("b" + std::to_string(i), 10));
    WorkerPool pool(2);
    std::mutex mutex;
    std::vector<std::string> order;
    auto parse = [&](const std::string& key, const std::string& fp, const CachedSource*) -> FileScanner::ParseOutcome {
        {
            std::lock_guard lock(mutex);
            order.push_back(fs::path(key).filename().string());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return CachedSource(key, fp, {});
    };
    auto firstScan = std::async(std::launch::async, [&] { return FileScanner::scan(first, {}, 2, {}, {}, parse, FileScanner::inflightByteBudget, &pool); });
    // The second scan starts once the first is under way.
    for (;;) {
        {
            std::lock_guard lock(mutex);
            if (!order.empty()) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const ScanOutput b = FileScanner::scan(second, {}, 2, {}, {}, parse, FileScanner::inflightByteBudget, &pool);
    const ScanOutput a = firstScan.get();
    EXPECT_EQ(a.parsedCount, 80);
    EXPECT_EQ(b.parsedCount, 4);
    std::lock_guard lock(mutex);
    const auto lastOfSecond = std::find(order.rbegin(), order.rend(), "b3");
    ASSERT_NE(lastOfSecond, order.rend());
    // Every file of the second scan was parsed while the first still had at least half of its own to go.
    EXPECT_GE(std::count_if(order.rbegin(), lastOfSecond, [](const std::string& k) { return k[0] == 'a'; }), 40);
}

struct ResumeSample {
    int64_t offset = 0;
    std::string note;
    std::optional<double> at;
    void fields(Archive& ar) {
        ar("offset", offset);
        ar("note", note);
        ar.date("at", at);
    }
    bool operator==(const ResumeSample&) const = default;
};
struct OtherRecord {
    std::string name;
    void fields(Archive& ar) { ar("name", name); }
};

TEST(ResumeCodecTest, RoundTripsAndRefusesOtherData) {
    ResumeSample sample{1234, "x", 1700000000.5};
    auto bytes = ResumeCodec::encode(sample);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(ResumeCodec::decode<ResumeSample>(bytes), sample);
    EXPECT_EQ(ResumeCodec::decode<ResumeSample>(ResumeRecord()), std::nullopt);
    EXPECT_EQ(ResumeCodec::decode<ResumeSample>(CodedData{"garbage bytes"}), std::nullopt);
    EXPECT_FALSE(ResumeCodec::decode<OtherRecord>(bytes).has_value());
}

}  // namespace

// The progress of running scans: the file engine counts into the scope the index opens around a
// reader's scan, from its workers too, and an agent leaves the running scans when its scan ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Index/ScanProgress.h"
#include "Ludrel/Index/SessionIndex.h"

namespace scan_progress_tests {

namespace fs = std::filesystem;
using namespace ludrel;

namespace {

struct TempFolder {
    fs::path path = fs::path(::testing::TempDir()) /
                    ("scanprogress-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempFolder() {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempFolder() { fs::remove_all(path); }
    std::string file(const std::string& name) const {
        const std::string p = (path / name).string();
        std::ofstream(p) << name;
        return p;
    }
};

CachedSource sourceOf(const std::string& key, const std::string& fingerprint) {
    return CachedSource(key, fingerprint, {SessionSummary(AgentID::codex, fs::path(key).filename().string(), StorageRef::file(key))});
}

}  // namespace

// Two lists of files in one scan (a reader with two folders): the totals add up, taken-over files
// count at once, parsed ones as each ends (seen from the parses themselves, on worker threads), and
// nothing is counted outside a scope.
TEST(ScanProgress, TheFileEngineCountsFilesReadOfThoseFound) {
    TempFolder dir;
    std::vector<std::string> first, second;
    for (int i = 0; i < 6; ++i) first.push_back(dir.file("a" + std::to_string(i)));
    for (int i = 0; i < 3; ++i) second.push_back(dir.file("b" + std::to_string(i)));
    std::map<std::string, CachedSource> cache;
    for (int i = 0; i < 2; ++i) cache[first[size_t(i)]] = sourceOf(first[size_t(i)], *FileScanner::fingerprint(first[size_t(i)]));

    ScanProgress progress;
    EXPECT_TRUE(progress.running().empty());
    std::mutex mutex;
    std::vector<ScanProgress::Count> seen;
    auto parse = [&](const std::string& key, const std::string& fp, const CachedSource*) -> FileScanner::ParseOutcome {
        std::lock_guard lock(mutex);
        seen.push_back(progress.running().at(AgentID::codex));
        return sourceOf(key, fp);
    };
    {
        const ScanProgress::Scope scope(progress, AgentID::codex);
        EXPECT_EQ(progress.running().at(AgentID::codex), (ScanProgress::Count{0, 0}));
        const ScanOutput out = FileScanner::scan(first, cache, 4, parse);
        EXPECT_EQ(out.reusedCount, 2);
        EXPECT_EQ(progress.running().at(AgentID::codex), (ScanProgress::Count{6, 6}));
        FileScanner::scan(second, {}, 4, parse);
        EXPECT_EQ(progress.running().at(AgentID::codex), (ScanProgress::Count{9, 9}));
    }
    EXPECT_TRUE(progress.running().empty());
    ASSERT_EQ(seen.size(), 7u);  // four of the first list, three of the second
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(seen[i].total, 6);
        EXPECT_GE(seen[i].read, 2);  // the two taken over were counted before any parse
        EXPECT_LT(seen[i].read, 6);
    }
    for (size_t i = 4; i < 7; ++i) EXPECT_EQ(seen[i].total, 9);

    // Outside a scope the engine counts nowhere.
    FileScanner::scan(first, cache, 4, parse);
    EXPECT_TRUE(progress.running().empty());
}

namespace {
// A reader that lists its files through the engine and, mid-scan, notes what the index reports.
class CountingReader final : public AgentProvider {
public:
    CountingReader(std::vector<std::string> files, const SessionIndex*& index)
        : descriptor_(defaultDescriptor(AgentID::gemini)), files_(std::move(files)), index_(index) {}
    const AgentDescriptor& descriptor() const override { return descriptor_; }
    AgentInstallation detect(const ProviderContext&) const override { return {}; }
    std::vector<std::string> watchPaths(const ProviderContext&) const override { return {}; }
    Transcript transcript(const SessionSummary&, const ProviderContext&) const override { return {}; }
    ScanOutput scan(const ProviderContext&, const std::map<std::string, CachedSource>& cache) const override {
        return FileScanner::scan(files_, cache, 1, [this](const std::string& key, const std::string& fp, const CachedSource*) {
            std::lock_guard lock(mutex_);
            midScan.push_back(index_->progress());
            return FileScanner::ParseOutcome(sourceOf(key, fp));
        });
    }
    mutable std::vector<std::map<AgentID, ScanProgress::Count>> midScan;

private:
    AgentDescriptor descriptor_;
    std::vector<std::string> files_;
    const SessionIndex*& index_;
    mutable std::mutex mutex_;
};
}  // namespace

// The index opens the scope itself: its progress names the agent while the reader runs, and not after.
TEST(ScanProgress, TheIndexReportsTheAgentWhileItsReaderScans) {
    TempFolder dir;
    const std::vector<std::string> files{dir.file("x"), dir.file("y"), dir.file("z")};
    const SessionIndex* seen = nullptr;
    CountingReader reader(files, seen);
    SessionIndex index((dir.path / "index").string());
    seen = &index;
    index.scan(reader, ProviderContext{});
    ASSERT_EQ(reader.midScan.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(reader.midScan[i].count(AgentID::gemini), 1u);
        EXPECT_EQ(reader.midScan[i].at(AgentID::gemini), (ScanProgress::Count{int64_t(i), 3}));
    }
    EXPECT_TRUE(index.progress().empty());
}

}  // namespace scan_progress_tests

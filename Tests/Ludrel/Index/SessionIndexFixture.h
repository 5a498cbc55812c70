#pragma once
// The session index's tests share these: readers that return what a test sets or read a folder of
// logs, and a fixture with a temporary index folder beside them.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Index/SessionIndex.h"
#include "Ludrel/Util/BinaryPlist.h"

#include "Ludrel/TestSupport.h"

namespace session_index_tests {

namespace fs = std::filesystem;
using namespace ludrel;
using namespace std::chrono_literals;
using ludrel::testing::readText;

// The property list of an index file: all but its checksum.
inline std::string_view plistOf(const std::string& file) {
    const std::size_t seal = SessionIndex::sealed("").size();
    return std::string_view(file).substr(0, file.size() < seal ? 0 : file.size() - seal);
}

inline SessionSummary summary(const std::string& nativeID, std::optional<double> updatedAt = std::nullopt) {
    SessionSummary s(AgentID::claude, nativeID, StorageRef::file("/logs/" + nativeID + ".jsonl"));
    s.updatedAt = updatedAt;
    s.promptCount = 3;
    s.models["m1"] = 2;
    s.tokens.input = 10;
    s.firstPrompt = "hello";
    s.resolveTitle();
    return s;
}

// A reader over the .jsonl files of one folder, parsed through FileScanner: every line is one
// prompt of the file's one session. Counts its parses; can be told to fail reads.
class FolderReader : public AgentProvider {
public:
    explicit FolderReader(std::string folder) : folder_(std::move(folder)), descriptor_(defaultDescriptor(AgentID::claude)) {}

    const AgentDescriptor& descriptor() const override { return descriptor_; }
    AgentInstallation detect(const ProviderContext&) const override { return {}; }
    std::vector<std::string> watchPaths(const ProviderContext&) const override { return {folder_}; }
    Transcript transcript(const SessionSummary&, const ProviderContext&) const override { return {}; }

    ScanOutput scan(const ProviderContext&, const std::map<std::string, CachedSource>& cache) const override {
        std::vector<std::string> keys;
        for (const auto& e : fs::directory_iterator(folder_))
            if (e.path().extension() == ".jsonl") keys.push_back(e.path().string());
        std::sort(keys.begin(), keys.end());
        if (beforeParse) beforeParse();
        return FileScanner::scan(keys, cache, 2, [this](const std::string& key, const std::string& fp, const CachedSource*) -> FileScanner::ParseOutcome {
            ++parses;
            if (onParse) onParse();
            if (failReads) return FileScanner::ParseOutcome::failed("Could not read " + key + ".");
            std::string text = readText(key);
            SessionSummary s = summary(fs::path(key).stem().string());
            s.promptCount = std::count(text.begin(), text.end(), '\n');
            return CachedSource(key, fp, {s}, CodedData{"resume@" + std::to_string(text.size())});
        });
    }

    mutable std::atomic<int> parses{0};
    std::atomic<bool> failReads{false};
    std::function<void()> beforeParse;
    std::function<void()> onParse;  // on the parse's thread, as each parse begins

private:
    std::string folder_;
    AgentDescriptor descriptor_;
};

// A reader that returns whatever the test sets.
class FixedReader : public AgentProvider {
public:
    explicit FixedReader(AgentID agent) : descriptor_(defaultDescriptor(agent)) {}
    const AgentDescriptor& descriptor() const override { return descriptor_; }
    AgentInstallation detect(const ProviderContext&) const override { return {}; }
    std::vector<std::string> watchPaths(const ProviderContext&) const override { return {}; }
    Transcript transcript(const SessionSummary&, const ProviderContext&) const override { return {}; }
    ScanOutput scan(const ProviderContext&, const std::map<std::string, CachedSource>& cache) const override {
        lastCache = cache;
        if (during) during();
        return output;
    }
    ScanOutput output;
    mutable std::map<std::string, CachedSource> lastCache;
    std::function<void()> during;

private:
    AgentDescriptor descriptor_;
};

class SessionIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::path(::testing::TempDir()) / ("sessionindex-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "logs");
        indexDir = root / "Index" / ("v" + std::to_string(SessionIndex::formatVersion));
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root, ec);
    }

    SessionIndex::Options quiet() {
        SessionIndex::Options o;
        o.saveDelay = 1h;  // tests flush themselves unless they test the debounce
        return o;
    }

    void writeLog(const std::string& name, const std::string& text) { std::ofstream(root / "logs" / name, std::ios::binary) << text; }
    void appendLog(const std::string& name, const std::string& text) {
        std::ofstream(root / "logs" / name, std::ios::binary | std::ios::app) << text;
    }

    std::vector<fs::path> asideFiles() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(indexDir))
            if (e.path().filename().string().find(".corrupt-") != std::string::npos) out.push_back(e.path());
        return out;
    }

    // Two logs scanned and saved by `reader` into a fresh index; the agent's file the save wrote.
    std::string savedFileOfTwoLogs(FolderReader& reader) {
        writeLog("s1.jsonl", "a\n");
        writeLog("s2.jsonl", "a\nb\n");
        SessionIndex index(indexDir.string(), quiet());
        index.scan(reader, ctx);
        EXPECT_TRUE(index.flush());
        return readText(indexDir / "claude.plist");
    }
    // The index loaded over `bad` in place of that file takes nothing from it, reads both logs
    // again and saves `good` again; `loaded` looks at it just after the load.
    SessionIndex::ScanResult readAgainOver(const std::string& bad, const std::string& good, FolderReader& reader,
                                           const std::function<void()>& loaded = {}) {
        for (const auto& p : asideFiles()) fs::remove(p);
        std::ofstream(indexDir / "claude.plist", std::ios::binary | std::ios::trunc) << bad;
        SessionIndex index(indexDir.string(), quiet());
        EXPECT_TRUE(index.cachedSummaries(AgentID::claude).empty());
        if (loaded) loaded();
        reader.parses = 0;
        auto result = index.scan(reader, ctx);
        EXPECT_EQ(reader.parses, 2);
        EXPECT_EQ(result.summaries.size(), 2u);
        EXPECT_TRUE(index.flush());
        EXPECT_EQ(readText(indexDir / "claude.plist"), good);
        return result;
    }

    fs::path root, indexDir;
    ProviderContext ctx;
};

}  // namespace session_index_tests

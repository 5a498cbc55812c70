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

using ludrel::testing::readText;

namespace fs = std::filesystem;
using namespace ludrel;
using namespace std::chrono_literals;

namespace {

// The property list of an index file: all but its checksum.
std::string_view plistOf(const std::string& file) {
    const std::size_t seal = SessionIndex::sealed("").size();
    return std::string_view(file).substr(0, file.size() < seal ? 0 : file.size() - seal);
}

SessionSummary summary(const std::string& nativeID, std::optional<double> updatedAt = std::nullopt) {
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

TEST_F(SessionIndexTest, RoundTripsThroughItsFile) {
    FixedReader reader(AgentID::codex);
    // Recent enough for the resume record to be kept at save.
    const double recent = std::floor(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count()) + 0.25;
    CachedSource a("/logs/a.jsonl", "1|2|3", {summary("a", recent), summary("a2")}, CodedData{std::string("\0\1resume", 8)});
    CachedSource b("/logs/b.jsonl", "4|5|6", {summary("b")});
    reader.output.sources = {a, b};
    reader.output.parsedCount = 2;
    {
        SessionIndex index(indexDir.string(), quiet());
        EXPECT_TRUE(fs::is_directory(indexDir));
        EXPECT_TRUE(index.cachedSummaries(AgentID::codex).empty());
        auto result = index.scan(reader, ctx);
        EXPECT_EQ(result.summaries.size(), 3u);
        EXPECT_EQ(result.stats.parsed, 2);
        EXPECT_TRUE(index.hasUnsavedChanges());
        EXPECT_TRUE(index.savePending());
        EXPECT_TRUE(index.flush());
        EXPECT_FALSE(index.hasUnsavedChanges());
        EXPECT_FALSE(index.savePending());
    }
    EXPECT_TRUE(fs::exists(indexDir / "codex.plist"));
    SessionIndex again(indexDir.string(), quiet());
    auto cached = again.cachedSummaries(AgentID::codex);
    ASSERT_EQ(cached.size(), 3u);
    EXPECT_EQ(cached[0], a.summaries[0]);
    EXPECT_EQ(cached[1], a.summaries[1]);
    EXPECT_EQ(cached[2], b.summaries[0]);
    // The reader gets back exactly what it returned, resume bytes included.
    reader.output = {};
    again.scan(reader, ctx);
    EXPECT_EQ(reader.lastCache.at(a.key), a);
    EXPECT_EQ(reader.lastCache.at(b.key), b);
}

TEST_F(SessionIndexTest, SummaryComesBackUnchangedWithItsRecurringTextsShared) {
    FixedReader reader(AgentID::codex);
    SessionSummary s = summary("rich");
    s.cwd = "/home/user/src/a-project-with-a-long-enough-name";
    s.gitBranch = "";  // present and empty
    s.gitRepo = "git@example.net:user/app.git";
    s.agentVersion = "0.58.0";
    s.agentStatus = "running";
    s.toolCounts = {{"shell", 4}, {"apply_patch", 2}, {"\u00e9dit", 1}};
    s.models = {{"gpt-5-codex", 3}, {"gpt-5", 1}};
    s.extras = {{"Model provider", "azure"}, {"Compactions", "2"}};
    reader.output.sources = {CachedSource("/logs/rich.jsonl", "1|2|3", {s})};
    {
        SessionIndex index(indexDir.string(), quiet());
        index.scan(reader, ctx);
        ASSERT_TRUE(index.flush());
    }
    SessionIndex again(indexDir.string(), quiet());
    const auto cached = again.cachedSummaries(AgentID::codex);
    ASSERT_EQ(cached.size(), 1u);
    const SessionSummary& back = cached[0];
    EXPECT_EQ(back, s);
    EXPECT_EQ(std::hash<SessionSummary>()(back), std::hash<SessionSummary>()(s));
    EXPECT_FALSE(back.source);
    EXPECT_EQ(back.gitBranch, "");
    // Loading interns: the loaded texts are the very copies the process already holds.
    EXPECT_EQ(&*back.cwd, &*s.cwd);
    EXPECT_TRUE(back.models.begin()->first.sharesWith(Interned("gpt-5")));
    EXPECT_TRUE(back.extras.find("Compactions")->first.sharesWith(Interned("Compactions")));
}

TEST_F(SessionIndexTest, ReusesUnchangedSourcesAndReparsesChangedOnes) {
    writeLog("s1.jsonl", "a\n");
    writeLog("s2.jsonl", "a\nb\n");
    writeLog("s3.jsonl", "a\n");
    FolderReader reader((root / "logs").string());
    SessionIndex index(indexDir.string(), quiet());

    auto first = index.scan(reader, ctx);
    EXPECT_EQ(first.stats.parsed, 3);
    EXPECT_EQ(reader.parses.load(), 3);
    index.flush();

    auto second = index.scan(reader, ctx);
    EXPECT_EQ(second.stats.parsed, 0);
    EXPECT_EQ(second.stats.reused, 3);
    EXPECT_EQ(reader.parses.load(), 3);
    EXPECT_FALSE(index.hasUnsavedChanges());  // nothing changed: nothing to write
    EXPECT_FALSE(index.savePending());

    appendLog("s2.jsonl", "c\n");
    auto third = index.scan(reader, ctx);
    EXPECT_EQ(third.stats.parsed, 1);
    EXPECT_EQ(third.stats.reused, 2);
    EXPECT_EQ(reader.parses.load(), 4);
    auto it = std::find_if(third.summaries.begin(), third.summaries.end(), [](auto& s) { return s.nativeID() == "s2"; });
    ASSERT_NE(it, third.summaries.end());
    EXPECT_EQ(it->promptCount, 3);

    // A vanished file leaves the table, and that is a change.
    fs::remove(root / "logs" / "s3.jsonl");
    index.flush();
    auto fourth = index.scan(reader, ctx);
    EXPECT_EQ(fourth.summaries.size(), 2u);
    EXPECT_TRUE(index.hasUnsavedChanges());
}

// The summaries handed out are the table's own: a source reused unread gives the very same objects,
// and an update changes a copy, never a summary already handed out.
TEST_F(SessionIndexTest, HandsOutSummariesSharedNotCopied) {
    // Sources are read in parallel, so a list's order is not fixed: look sessions up by id.
    const auto refOf = [](const SessionList& list, const std::string& id) -> SessionRef {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].nativeID() == id) return list.ref(i);
        return nullptr;
    };
    writeLog("s1.jsonl", "a\n");
    writeLog("s2.jsonl", "a\n");
    FolderReader reader((root / "logs").string());
    SessionIndex index(indexDir.string(), quiet());
    const SessionList first = index.scan(reader, ctx).summaries;
    ASSERT_EQ(first.size(), 2u);
    ASSERT_TRUE(refOf(first, "s1") && refOf(first, "s2"));
    const SessionList cached = index.cachedSummaries(AgentID::claude);
    EXPECT_EQ(cached.size(), 2u);
    EXPECT_EQ(refOf(cached, "s1"), refOf(first, "s1"));
    EXPECT_EQ(refOf(cached, "s2"), refOf(first, "s2"));

    appendLog("s2.jsonl", "b\n");
    const SessionList second = index.scan(reader, ctx).summaries;
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(refOf(second, "s1"), refOf(first, "s1"));  // reused
    const SessionRef reread = refOf(second, "s2");
    ASSERT_TRUE(reread);
    EXPECT_NE(reread, refOf(first, "s2"));
    EXPECT_EQ(reread->promptCount, 2);

    const SessionRef s1 = refOf(second, "s1");
    index.update(AgentID::claude, std::nullopt, s1->id(), [](SessionSummary& s) { s.title = "Renamed"; });
    EXPECT_NE(s1->title, "Renamed");
    const SessionRef updated = refOf(index.cachedSummaries(AgentID::claude), "s1");
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->title, "Renamed");
}

TEST_F(SessionIndexTest, UndecodableFileIsMovedAsideAndReported) {
    fs::create_directories(indexDir);
    const std::string garbage = "this is not a property list";
    std::ofstream(indexDir / "claude.plist") << garbage;
    std::ofstream(indexDir / "codex.plist") << "bplist00 but truncated";

    SessionIndex index(indexDir.string(), quiet());
    EXPECT_TRUE(index.cachedSummaries(AgentID::claude).empty());
    EXPECT_TRUE(index.cachedSummaries(AgentID::codex).empty());
    auto aside = asideFiles();
    ASSERT_EQ(aside.size(), 2u);
    EXPECT_FALSE(fs::exists(indexDir / "claude.plist"));
    auto reports = index.takeReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[0].find("moved to"), std::string::npos);

    // The next save writes a fresh file and leaves the bad one where it was put.
    FixedReader reader(AgentID::claude);
    reader.output.sources = {CachedSource("/logs/x.jsonl", "1|1|1", {summary("x")})};
    reader.output.parsedCount = 1;
    auto result = index.scan(reader, ctx);
    EXPECT_TRUE(index.flush());
    EXPECT_TRUE(fs::exists(indexDir / "claude.plist"));
    bool keptGarbage = false;
    for (const auto& p : asideFiles()) keptGarbage |= readText(p) == garbage;
    EXPECT_TRUE(keptGarbage);
    SessionIndex again(indexDir.string(), quiet());
    EXPECT_EQ(again.cachedSummaries(AgentID::claude).size(), 1u);
}

TEST_F(SessionIndexTest, PropertyListThatIsNoListIsSetAsideAsSuch) {
    fs::create_directories(indexDir);
    std::ofstream(indexDir / "claude.plist", std::ios::binary) << SessionIndex::sealed(Plist::toBinary(Coded(CodedDict{{"key", Coded(int64_t{1})}})));
    SessionIndex index(indexDir.string(), quiet());
    EXPECT_TRUE(index.cachedSummaries(AgentID::claude).empty());
    auto reports = index.takeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("not a list of sources"), std::string::npos) << reports[0];
    EXPECT_EQ(asideFiles().size(), 1u);
}

TEST_F(SessionIndexTest, FlippedBitAnywhereIsReportedAndItsSourcesReadAgain) {
    FolderReader reader((root / "logs").string());
    const std::string good = savedFileOfTwoLogs(reader);
    // The list's header, its body (ids, dates), its trailer, and the checksum itself.
    for (std::size_t at : {std::size_t{3}, good.size() / 2, good.size() - 14, good.size() - 1}) {
        SCOPED_TRACE(at);
        std::string bad = good;
        bad[at] = static_cast<char>(bad[at] ^ 0x08);
        const auto result = readAgainOver(bad, good, reader, [&] {
            ASSERT_EQ(asideFiles().size(), 1u);
            EXPECT_EQ(readText(asideFiles()[0]), bad);
        });
        ASSERT_FALSE(result.stats.errors.empty());
        EXPECT_NE(result.stats.errors[0].find("checksum does not match"), std::string::npos) << result.stats.errors[0];
    }
}

// A first save is not synced to the disk: after a crash its file may be empty, cut short or
// zeroed where its data had not reached the disk. Each such file must cost no more than having no
// file: nothing taken from it, and every log read again.
TEST_F(SessionIndexTest, FirstFileLeftTornByACrashIsReadAgainFromTheLogs) {
    FolderReader reader((root / "logs").string());
    const std::string good = savedFileOfTwoLogs(reader);
    const std::size_t half = good.size() / 2;
    for (const std::string& torn : {std::string(), good.substr(0, half), std::string(good.size(), '\0'),
                                    good.substr(0, half) + std::string(good.size() - half, '\0')}) {
        SCOPED_TRACE(torn.size());
        readAgainOver(torn, good, reader);
    }
}

TEST_F(SessionIndexTest, PathsThatAreNotUTF8AreKeptAsTheirBytes) {
    // A home folder and a log name in Latin-1, as a file system may hold them: the stored keys must
    // equal what the next listing gives, or every source is read again at every scan.
    const fs::path home = root / "j\xfcrgen";
    fs::create_directories(home);
    std::ofstream(home / "a.jsonl") << "a\n";
    std::ofstream(home / "caf\xe9-\xff.jsonl") << "a\nb\n";
    FolderReader reader(home.string());
    {
        SessionIndex index(indexDir.string(), quiet());
        EXPECT_EQ(index.scan(reader, ctx).stats.parsed, 2);
        ASSERT_TRUE(index.flush());
    }
    SessionIndex again(indexDir.string(), quiet());
    reader.parses = 0;
    auto result = again.scan(reader, ctx);
    EXPECT_EQ(reader.parses, 0);
    EXPECT_EQ(result.stats.reused, 2);
    EXPECT_EQ(result.summaries.size(), 2u);
    EXPECT_FALSE(again.hasUnsavedChanges());
    std::set<std::string> keys;
    for (const auto& s : again.cachedSummaries(AgentID::claude)) keys.insert(s.nativeID());
    EXPECT_EQ(keys, (std::set<std::string>{"a", "caf\xe9-\xff"}));
}

TEST_F(SessionIndexTest, SaveRemovesTemporaryFilesAKilledSaveLeftBehind) {
    fs::create_directories(indexDir);
    const fs::path stale = indexDir / ".claude.plist.tmp-Ab12Cd";
    const fs::path held = indexDir / ".claude.plist.tmp-Ef34Gh";  // another process is writing it now
    const fs::path other = indexDir / ".codex.plist.tmp-Ij56Kl";   // not this agent's: left for its own save
    for (const auto& p : {stale, held, other}) std::ofstream(p) << std::string(4096, 'x');
    const int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    SessionIndex index(indexDir.string(), quiet());
    FixedReader reader(AgentID::claude);
    reader.output.sources = {CachedSource("/logs/x.jsonl", "1|1|1", {summary("x")})};
    reader.output.parsedCount = 1;
    index.scan(reader, ctx);
    ASSERT_TRUE(index.flush());
    ::close(holder);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(held));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::exists(indexDir / "claude.plist"));
}

TEST_F(SessionIndexTest, ReportOfUnreadableFileReachesTheAgentsScan) {
    fs::create_directories(indexDir);
    std::ofstream(indexDir / "claude.plist") << "junk";
    SessionIndex index(indexDir.string(), quiet());
    FixedReader reader(AgentID::claude);
    reader.output.errors = {"reader sentence"};
    auto result = index.scan(reader, ctx);
    ASSERT_EQ(result.stats.errors.size(), 2u);
    EXPECT_EQ(result.stats.errors[0], "reader sentence");
    EXPECT_NE(result.stats.errors[1].find("claude.plist"), std::string::npos);
    EXPECT_EQ(index.scan(reader, ctx).stats.errors.size(), 1u);  // reported once
}

TEST_F(SessionIndexTest, OneBadRecordDoesNotLoseTheOthers) {
    fs::create_directories(indexDir);
    CodedArray records;
    records.push_back(encodeRecord(CachedSource("/logs/a.jsonl", "1|1|1", {summary("a")})));
    records.push_back(Coded(CodedDict{{"key", Coded(std::string("/logs/bad.jsonl"))}, {"fingerprint", Coded(int64_t{7})}}));
    records.push_back(Coded(std::string("not even a dictionary")));
    records.push_back(encodeRecord(CachedSource("/logs/b.jsonl", "2|2|2", {summary("b")})));
    // Two records of the same key: the first in the file wins.
    records.push_back(encodeRecord(CachedSource("/logs/a.jsonl", "9|9|9", {summary("late")})));
    const std::string bytes = SessionIndex::sealed(Plist::toBinary(Coded(std::move(records))));
    std::ofstream(indexDir / "claude.plist", std::ios::binary) << bytes;

    SessionIndex index(indexDir.string(), quiet());
    auto cached = index.cachedSummaries(AgentID::claude);
    ASSERT_EQ(cached.size(), 2u);
    EXPECT_EQ(cached[0].nativeID(), "a");
    EXPECT_EQ(cached[1].nativeID(), "b");
    auto reports = index.takeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("2 of 5"), std::string::npos) << reports[0];
    // The whole original is kept aside, and the good records are written back.
    auto aside = asideFiles();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readText(aside[0]), bytes);
    EXPECT_TRUE(index.hasUnsavedChanges());
    EXPECT_TRUE(index.flush());
    SessionIndex again(indexDir.string(), quiet());
    EXPECT_EQ(again.cachedSummaries(AgentID::claude).size(), 2u);
    EXPECT_TRUE(again.takeReports().empty());
}

// The byte offset of the object that element `i` of a binary property list's top array refers to.
std::size_t elementOffset(const std::string& bytes, std::size_t i) {
    auto be = [&](std::size_t at, int n) {
        uint64_t v = 0;
        for (int k = 0; k < n; ++k) v = (v << 8) | static_cast<uint8_t>(bytes[at + static_cast<std::size_t>(k)]);
        return v;
    };
    const std::size_t trailer = bytes.size() - 32;
    const int offsetSize = static_cast<uint8_t>(bytes[trailer + 6]), refSize = static_cast<uint8_t>(bytes[trailer + 7]);
    const uint64_t top = be(trailer + 16, 8), table = be(trailer + 24, 8);
    auto offsetOf = [&](uint64_t object) { return static_cast<std::size_t>(be(table + object * static_cast<uint64_t>(offsetSize), offsetSize)); };
    const std::size_t array = offsetOf(top);  // a short array: its count sits in the marker
    return offsetOf(be(array + 1 + i * static_cast<std::size_t>(refSize), refSize));
}

TEST_F(SessionIndexTest, DamagedRecordInsideTheFileCostsOnlyItself) {
    fs::create_directories(indexDir);
    CodedArray records;
    for (const char* id : {"a", "b", "c"})
        records.push_back(encodeRecord(CachedSource(std::string("/logs/") + id, "1|1|1", {summary(id)})));
    std::string bytes = Plist::toBinary(Coded(std::move(records)));
    bytes[elementOffset(bytes, 1)] = static_cast<char>(0x70);  // no such object type
    bytes = SessionIndex::sealed(std::move(bytes));
    std::ofstream(indexDir / "claude.plist", std::ios::binary) << bytes;

    SessionIndex index(indexDir.string(), quiet());
    auto cached = index.cachedSummaries(AgentID::claude);
    ASSERT_EQ(cached.size(), 2u);
    EXPECT_EQ(cached[0].nativeID(), "a");
    EXPECT_EQ(cached[1].nativeID(), "c");
    auto reports = index.takeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("1 of 3"), std::string::npos) << reports[0];
    ASSERT_EQ(asideFiles().size(), 1u);
    EXPECT_EQ(readText(asideFiles()[0]), bytes);
}

TEST_F(SessionIndexTest, SaveCopiesUnchangedRecordsAndEncodesChangedOnes) {
    // Records carrying a key this program does not write: a record copied at save keeps it.
    fs::create_directories(indexDir);
    std::vector<std::string> stored;
    for (const char* id : {"a", "b", "c"}) {
        Coded record = encodeRecord(CachedSource(std::string("/logs/") + id, "1|1|1", {summary(id)}));
        std::get<CodedDict>(record.value).emplace_back("zzKept", Coded(true));
        stored.push_back(Plist::toBinary(record));
    }
    std::string bytes;
    Plist::DataArrayWriter list(stored.size(), [&bytes](std::string_view part) { bytes.append(part); });
    for (const std::string& record : stored) list.add(record);
    list.finish();
    std::ofstream(indexDir / "claude.plist", std::ios::binary) << SessionIndex::sealed(bytes);

    FixedReader reader(AgentID::claude);
    reader.during = [&] {
        CachedSource b = reader.lastCache.at("/logs/b");
        b.fingerprint = "2|2|2";
        b.summaries = std::vector<SessionSummary>{summary("b2")};
        reader.output.sources = {reader.lastCache.at("/logs/a"), b, reader.lastCache.at("/logs/c")};
        reader.output.parsedCount = 1;
    };
    SessionIndex index(indexDir.string(), quiet());
    index.scan(reader, ctx);
    index.update(AgentID::claude, std::string("/logs/c"), summary("c").id(), [](SessionSummary& s) { s.title = "renamed"; });
    ASSERT_TRUE(index.flush());

    auto keptFlags = [&] {
        const std::string file = readText(indexDir / "claude.plist");
        std::vector<bool> kept;
        for (const auto& record : Plist::dataElements(plistOf(file))) kept.push_back(Plist::fromBinary(record.value()).find("zzKept") != nullptr);
        return kept;
    };
    // a unchanged: copied; b read again and c changed in place: encoded anew.
    EXPECT_EQ(keptFlags(), (std::vector<bool>{true, false, false}));
    {
        SessionIndex again(indexDir.string(), quiet());
        auto cached = again.cachedSummaries(AgentID::claude);
        ASSERT_EQ(cached.size(), 3u);
        EXPECT_EQ(cached[0].nativeID(), "a");
        EXPECT_EQ(cached[1].nativeID(), "b2");
        EXPECT_EQ(cached[2].title, "renamed");
    }

    // The file just written is the one the next save appends to: its bytes stay as they are.
    const std::string whole = readText(indexDir / "claude.plist");
    reader.during = [&] {
        reader.output.sources = {reader.lastCache.at("/logs/a"), reader.lastCache.at("/logs/b"), reader.lastCache.at("/logs/c")};
        reader.output.sources.emplace_back("/logs/d", "1|1|1", std::vector<SessionSummary>{summary("d")});
        reader.output.parsedCount = 1;
    };
    index.scan(reader, ctx);
    ASSERT_TRUE(index.flush());
    const std::string appended = readText(indexDir / "claude.plist");
    ASSERT_GT(appended.size(), whole.size());
    EXPECT_EQ(appended.substr(0, whole.size()), whole);
    SessionIndex third(indexDir.string(), quiet());
    auto cached = third.cachedSummaries(AgentID::claude);
    ASSERT_EQ(cached.size(), 4u);
    EXPECT_EQ(cached[1].nativeID(), "b2");
    EXPECT_EQ(cached[2].title, "renamed");
    EXPECT_EQ(cached[3].nativeID(), "d");
}

TEST_F(SessionIndexTest, LargeFileKeepsFileOrderAcrossDecodeChunks) {
    // Enough records for the decoding to be split; bad records and a duplicate key far apart.
    fs::create_directories(indexDir);
    CodedArray records;
    const Coded notASource = Plist::fromBinary(Plist::toBinary(Coded(std::string("not a source"))));
    for (int i = 0; i < 3000; ++i) {
        const Coded record = i % 700 == 0 ? notASource
                                          : encodeRecord(CachedSource("/logs/" + std::to_string(i), "1|1|1", {summary("s" + std::to_string(i))}));
        records.push_back(record);
    }
    records.push_back(encodeRecord(CachedSource("/logs/1", "2|2|2", {summary("duplicate")})));
    std::ofstream(indexDir / "claude.plist", std::ios::binary) << SessionIndex::sealed(Plist::toBinary(Coded(std::move(records))));

    SessionIndex index(indexDir.string(), quiet());
    auto cached = index.cachedSummaries(AgentID::claude);
    EXPECT_EQ(cached.size(), 3000u - 5u);
    EXPECT_EQ(std::count_if(cached.begin(), cached.end(), [](auto& s) { return s.nativeID() == "duplicate"; }), 0);
    auto reports = index.takeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("5 of 3001"), std::string::npos) << reports[0];
}

TEST_F(SessionIndexTest, LargeSaveKeepsEverySourceInOrderWhetherCopiedOrEncoded) {
    // More sources than one window of a save, with resume records; the second save copies two of
    // every three records and encodes the others again.
    const double recent = std::floor(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
    FixedReader reader(AgentID::claude);
    for (int i = 0; i < 1300; ++i) {
        const std::string id = "s" + std::to_string(i);
        reader.output.sources.emplace_back("/logs/" + id, "1|1|1", std::vector<SessionSummary>{summary(id, recent)},
                                           CodedData{"resume of " + id});
    }
    reader.output.parsedCount = 1300;
    auto reload = [&] {
        SessionIndex index(indexDir.string(), quiet());
        FixedReader probe(AgentID::claude);
        index.scan(probe, ctx);
        return probe.lastCache;
    };
    {
        SessionIndex index(indexDir.string(), quiet());
        index.scan(reader, ctx);
        ASSERT_TRUE(index.flush());
    }
    auto first = reload();
    ASSERT_EQ(first.size(), 1300u);
    for (const auto& source : reader.output.sources) EXPECT_EQ(first.at(source.key), source) << source.key;

    {
        SessionIndex index(indexDir.string(), quiet());
        reader.during = [&] {
            reader.output.sources.clear();
            int i = 0;
            for (const auto& [key, cached] : reader.lastCache) {
                CachedSource source = cached;
                if (i++ % 3 == 0) {
                    source.fingerprint = "2|2|2";
                    source.resume = std::optional<CodedData>(CodedData{"changed " + key});
                }
                reader.output.sources.push_back(source);
            }
        };
        index.scan(reader, ctx);
        ASSERT_TRUE(index.flush());
    }
    auto second = reload();
    ASSERT_EQ(second.size(), 1300u);
    for (const auto& source : reader.output.sources) EXPECT_EQ(second.at(source.key), source) << source.key;
}

// Mappings of this process over files since deleted whose name ends in `name`.
int deletedMappingsOf(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    int count = 0;
    for (std::string line; std::getline(maps, line);)
        if (line.find("/" + name + " (deleted)") != std::string::npos) ++count;
    return count;
}

TEST_F(SessionIndexTest, ResumeRecordsStayReadableAcrossSavesAndHoldNoReplacedFile) {
    const double recent = std::floor(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
    FixedReader reader(AgentID::claude);
    for (const char* id : {"a", "b", "c"})
        reader.output.sources.emplace_back(std::string("/logs/") + id, "1|1|1", std::vector<SessionSummary>{summary(id, recent)},
                                           CodedData{std::string("resume\0of ", 10) + id});
    const std::vector<CachedSource> written = reader.output.sources;
    reader.output.parsedCount = 3;
    {
        SessionIndex index(indexDir.string(), quiet());
        index.scan(reader, ctx);
        ASSERT_TRUE(index.flush());
    }

    // Loaded, then saved twice (each time one source changed): the records read from the first
    // file and those written since all come back whole, and no replaced file stays mapped.
    SessionIndex index(indexDir.string(), quiet());
    reader.during = [&] {
        reader.output.sources.clear();
        for (const auto& [key, source] : reader.lastCache) reader.output.sources.push_back(source);
    };
    for (int round = 0; round < 2; ++round) {
        index.scan(reader, ctx);
        index.update(AgentID::claude, std::string("/logs/b"), summary("b").id(), [round](SessionSummary& s) { s.title = "t" + std::to_string(round); });
        ASSERT_TRUE(index.flush());
    }
    index.scan(reader, ctx);
    for (const auto& source : written) EXPECT_EQ(reader.lastCache.at(source.key).resume, source.resume) << source.key;
    EXPECT_EQ(deletedMappingsOf("claude.plist"), 0);
}

TEST_F(SessionIndexTest, LoadedSearchTextsAreReadInPlaceAndKeepTheFileOnlyWhileTheyLive) {
    FixedReader reader(AgentID::claude);
    // Text outside ASCII too: a property list's strings would hold it as UTF-16, and it could not
    // be read in place.
    const std::string text = "na\u00efve fa\u00e7ade \u65e5\u672c \U0001F600 " + std::string(3000, 'x');
    auto withText = [&](const char* id, std::string searchText) {
        SessionSummary s = summary(id);
        s.searchText = std::move(searchText);
        return CachedSource(std::string("/logs/") + id, "1|1|1", {s});
    };
    reader.output.sources = {withText("a", text), withText("b", ""), withText("c", "c text")};
    reader.output.parsedCount = 3;
    {
        SessionIndex index(indexDir.string(), quiet());
        index.scan(reader, ctx);
        ASSERT_TRUE(index.flush());
    }

    auto index = std::make_unique<SessionIndex>(indexDir.string(), quiet());
    SessionList cached = index->cachedSummaries(AgentID::claude);
    ASSERT_EQ(cached.size(), 3u);
    EXPECT_EQ(cached[0].searchText.get(), text);
    EXPECT_TRUE(cached[0].searchText.isInPlace());
    EXPECT_EQ(cached[1].searchText.get(), "");
    EXPECT_FALSE(cached[1].searchText.isInPlace());
    EXPECT_EQ(cached[2].searchText.get(), "c text");
    // A copy shares the text; changing it changes a text of the copy's own.
    SessionSummary copy = cached[0];
    EXPECT_TRUE(copy.searchText.sharesWith(cached[0].searchText));
    copy.searchText.edit() += " more";
    EXPECT_FALSE(copy.searchText.isInPlace());
    EXPECT_EQ(copy.searchText.get(), text + " more");
    EXPECT_EQ(cached[0].searchText.get(), text);

    // Written whole twice (a changed source each time): the sessions loaded keep the file they were
    // read from, and only that one, until they are gone.
    reader.during = [&] {
        reader.output.sources.clear();
        for (const auto& [key, source] : reader.lastCache) reader.output.sources.push_back(source);
    };
    for (int round = 0; round < 2; ++round) {
        index->scan(reader, ctx);
        index->update(AgentID::claude, std::string("/logs/b"), summary("b").id(), [round](SessionSummary& s) { s.title = "t" + std::to_string(round); });
        ASSERT_TRUE(index->flush());
    }
    EXPECT_EQ(deletedMappingsOf("claude.plist"), 1);
    EXPECT_EQ(index->cachedSummaries(AgentID::claude)[0].searchText.get(), text);
    reader.during = nullptr;
    reader.output.sources = {withText("a", "new"), withText("b", ""), withText("c", "c text")};
    // Read again, and saved: the index's own bookkeeping of what the file holds lets go too.
    index->scan(reader, ctx);
    ASSERT_TRUE(index->flush());
    cached = {};
    reader.lastCache.clear();
    EXPECT_EQ(deletedMappingsOf("claude.plist"), 0);
}

TEST_F(SessionIndexTest, ConcurrentFirstReadsOfAgentsEachSeeTheWholeFile) {
    // The agents' files load side by side; callers of one agent wait for its one load.
    fs::create_directories(indexDir);
    for (AgentID agent : {AgentID::claude, AgentID::codex}) {
        CodedArray records;
        for (int i = 0; i < 1500; ++i)
            records.push_back(encodeRecord(CachedSource("/logs/" + std::to_string(i), "1|1|1", {summary("s" + std::to_string(i))})));
        std::ofstream(indexDir / SessionIndex::fileName(agent), std::ios::binary) << SessionIndex::sealed(Plist::toBinary(Coded(std::move(records))));
    }
    SessionIndex index(indexDir.string(), quiet());
    std::vector<std::size_t> counts(8);
    std::vector<std::thread> readers;
    for (std::size_t t = 0; t < counts.size(); ++t)
        readers.emplace_back([&, t] { counts[t] = index.cachedSummaries(t % 2 ? AgentID::codex : AgentID::claude).size(); });
    for (auto& r : readers) r.join();
    for (std::size_t count : counts) EXPECT_EQ(count, 1500u);
    EXPECT_TRUE(index.takeReports().empty());
    EXPECT_FALSE(index.hasUnsavedChanges());
}

// Saves that change a few sources append to the file; what loads back is what a whole write of
// the same table gives.
class AppendTest : public SessionIndexTest {
protected:
    // A source like a read log: a session, recent enough to keep its resume record at save.
    static CachedSource source(const std::string& id, const std::string& version) {
        static const double recent = std::floor(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
        SessionSummary s = summary(id, recent);
        s.firstPrompt = "prompt " + version + " of " + id + std::string(300, 'x');
        return CachedSource("/logs/" + id, version + "|1|1", {s}, CodedData{"resume " + version + " of " + id});
    }

    // The index's table, as a scan hands it to the reader; the scan changes nothing.
    static std::map<std::string, CachedSource> tableOf(SessionIndex& index, std::vector<std::string>* errors = nullptr) {
        FixedReader echo(AgentID::claude);
        echo.during = [&echo] {
            for (const auto& [key, cached] : echo.lastCache) echo.output.sources.push_back(cached);
        };
        auto result = index.scan(echo, ProviderContext());
        if (errors) *errors = result.stats.errors;
        return echo.lastCache;
    }

    // Replaces the table: `set` sources put (added or changed), `drop` keys removed.
    static void change(SessionIndex& index, const std::vector<CachedSource>& set, const std::vector<std::string>& drop = {}) {
        FixedReader reader(AgentID::claude);
        reader.during = [&] {
            auto table = reader.lastCache;
            for (const auto& key : drop) table.erase(key);
            for (const auto& source : set) table.insert_or_assign(source.key, source);
            for (const auto& [key, cached] : table) reader.output.sources.push_back(cached);
            reader.output.parsedCount = static_cast<int64_t>(set.size());
        };
        index.scan(reader, ProviderContext());
    }

    std::string file() const { return readText(indexDir / "claude.plist"); }
    // Whether the file is one whole list with nothing appended.
    bool writtenWhole() const {
        const std::string bytes = file();
        return bytes.size() >= 12 && bytes.compare(bytes.size() - 12, 4, "LXH3") == 0;
    }
};

TEST_F(AppendTest, AppendedSavesReadBackAsAWholeWriteOfTheSameTable) {
    std::map<std::string, CachedSource> expected;
    {
        SessionIndex index(indexDir.string(), quiet());
        std::vector<CachedSource> sources;
        for (int i = 0; i < 40; ++i) sources.push_back(source("s" + std::to_string(i), "1"));
        change(index, sources);
        ASSERT_TRUE(index.flush());
        ASSERT_TRUE(writtenWhole());

        // Two sources read again, one gone, one new, one renamed in place; then another save.
        std::string before = file();
        change(index, {source("s3", "2"), source("s17", "2"), source("new", "1")}, {"/logs/s9"});
        index.update(AgentID::claude, std::nullopt, summary("s20").id(), [](SessionSummary& s) { s.customTitle = "Renamed"; });
        ASSERT_TRUE(index.flush());
        std::string after = file();
        ASSERT_GT(after.size(), before.size());
        EXPECT_EQ(after.compare(0, before.size(), before), 0) << "appended, the earlier bytes untouched";
        before = after;
        change(index, {source("s3", "3")});
        ASSERT_TRUE(index.flush());
        after = file();
        EXPECT_EQ(after.compare(0, before.size(), before), 0);
        EXPECT_FALSE(writtenWhole());
        expected = tableOf(index);  // resume records read from the file they were appended to
    }
    ASSERT_EQ(expected.size(), 40u);
    EXPECT_EQ(expected.at("/logs/s3"), source("s3", "3"));
    EXPECT_EQ(expected.at("/logs/new"), source("new", "1"));
    EXPECT_EQ(expected.at("/logs/s20").fingerprint, "stale");
    EXPECT_EQ(expected.count("/logs/s9"), 0u);

    // A fresh load (as another process would make) sees the appended saves.
    std::vector<std::string> errors;
    SessionIndex again(indexDir.string(), quiet());
    EXPECT_EQ(tableOf(again, &errors), expected);
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(again.hasUnsavedChanges());

    // The same table written whole loads the same.
    const fs::path wholeDir = root / "whole";
    {
        SessionIndex whole(wholeDir.string(), quiet());
        std::vector<CachedSource> sources;
        for (const auto& [key, cached] : expected) sources.push_back(cached);
        change(whole, sources);
        ASSERT_TRUE(whole.flush());
    }
    SessionIndex reloaded(wholeDir.string(), quiet());
    EXPECT_EQ(tableOf(reloaded), expected);
}

TEST_F(AppendTest, SaveCutShortLoadsTheLastGoodSaveReportsItOnceAndIsWrittenWhole) {
    std::vector<std::map<std::string, CachedSource>> states;  // after the whole write, after each append
    std::vector<std::string> files;
    {
        SessionIndex index(indexDir.string(), quiet());
        std::vector<CachedSource> sources;
        for (int i = 0; i < 20; ++i) sources.push_back(source("s" + std::to_string(i), "1"));
        change(index, sources);
        ASSERT_TRUE(index.flush());
        states.push_back(tableOf(index));
        files.push_back(file());
        for (const char* id : {"s4", "s11"}) {
            change(index, {source(id, "2"), source("s0", id)});
            ASSERT_TRUE(index.flush());
            states.push_back(tableOf(index));
            files.push_back(file());
        }
    }
    ASSERT_FALSE(writtenWhole());
    const std::string& whole = files[0];
    const std::string& one = files[1];
    const std::string& two = files[2];
    ASSERT_TRUE(two.compare(0, one.size(), one) == 0 && one.compare(0, whole.size(), whole) == 0);
    auto flipped = [](std::string bytes, std::size_t at) {
        bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
        return bytes;
    };

    struct Case {
        const char* what;
        std::string bytes;
        std::size_t state;  // into states
        bool cutShort;
    };
    const std::size_t second = one.size(), secondSize = two.size() - one.size();
    const std::vector<Case> cases = {
        {"the last append complete", two, 2, false},
        {"one byte of the last append", two.substr(0, second + 1), 1, true},
        {"half of the last append", two.substr(0, second + secondSize / 2), 1, true},
        {"all of the last append but its last byte", two.substr(0, two.size() - 1), 1, true},
        {"half of the first append, nothing of the second", one.substr(0, whole.size() + (one.size() - whole.size()) / 2), 0, true},
        {"zeros past the last append (the size grew, the data never came)", two + std::string(4096, '\0'), 2, true},
        {"a flipped bit in the first append", flipped(two, whole.size() + 20), 0, true},
        {"a flipped bit in the last append's checksum", flipped(two, two.size() - 3), 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(indexDir);
        fs::create_directories(indexDir);
        std::ofstream(indexDir / "claude.plist", std::ios::binary) << c.bytes;
        {
            SessionIndex index(indexDir.string(), quiet());
            std::vector<std::string> errors;
            EXPECT_EQ(tableOf(index, &errors), states[c.state]);
            EXPECT_EQ(errors.size(), c.cutShort ? 1u : 0u);
            if (!errors.empty()) {
                EXPECT_NE(errors[0].find("was cut short"), std::string::npos) << errors[0];
                EXPECT_NE(errors[0].find((indexDir / "claude.plist").string()), std::string::npos) << "names the file: " << errors[0];
            }
            EXPECT_TRUE(tableOf(index, &errors).size() > 0 && errors.empty()) << "reported once";
            EXPECT_TRUE(asideFiles().empty()) << "no file is set aside: nothing good is lost";
            EXPECT_EQ(index.hasUnsavedChanges(), c.cutShort);
            ASSERT_TRUE(index.flush());
        }
        EXPECT_EQ(writtenWhole(), c.cutShort) << "the bytes past the last good save are dropped";
        SessionIndex again(indexDir.string(), quiet());
        std::vector<std::string> errors;
        EXPECT_EQ(tableOf(again, &errors), states[c.state]);
        EXPECT_TRUE(errors.empty());
    }
}

// An index file grown past what an index holds (its size set with nothing written) is damaged: it
// is not read into memory, the load says so, sets it aside and its sessions are read again.
TEST_F(AppendTest, AFileLargerThanAnIndexHoldsIsSetAsideUnread) {
    {
        SessionIndex index(indexDir.string(), quiet());
        change(index, {source("s1", "1"), source("s2", "1")});
        ASSERT_TRUE(index.flush());
    }
    fs::resize_file(indexDir / "claude.plist", uintmax_t{3} << 30);  // sparse: the disk holds none of it
    SessionIndex index(indexDir.string(), quiet());
    std::vector<std::string> errors;
    EXPECT_TRUE(tableOf(index, &errors).empty()) << "nothing is taken from it";
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("larger than 1024 MB"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find((indexDir / "claude.plist").string()), std::string::npos) << "names the file: " << errors[0];
    EXPECT_EQ(asideFiles().size(), 1u);
}

TEST_F(AppendTest, FileIsWrittenWholeOnceAQuarterOfItIsDead) {
    SessionIndex index(indexDir.string(), quiet());
    std::vector<CachedSource> sources;
    for (int i = 0; i < 8; ++i) sources.push_back(source("s" + std::to_string(i), "1"));
    change(index, sources);
    ASSERT_TRUE(index.flush());
    // Each save replaces one of eight like-sized records: the first two append, and by the third
    // more than a quarter of the file would be dead.
    std::vector<bool> appended;
    for (int i = 0; i < 3; ++i) {
        const std::string before = file();
        change(index, {source("s" + std::to_string(i), "2")});
        ASSERT_TRUE(index.flush());
        const std::string after = file();
        appended.push_back(after.size() > before.size() && after.compare(0, before.size(), before) == 0);
    }
    EXPECT_EQ(appended, (std::vector<bool>{true, true, false}));
    EXPECT_TRUE(writtenWhole());

    // Sources removed in bulk: written whole at once, the file shrinks.
    const std::size_t before = file().size();
    change(index, {}, {"/logs/s1", "/logs/s2", "/logs/s3", "/logs/s4", "/logs/s5"});
    ASSERT_TRUE(index.flush());
    EXPECT_TRUE(writtenWhole());
    EXPECT_LT(file().size(), before / 2);
    SessionIndex again(indexDir.string(), quiet());
    EXPECT_EQ(again.cachedSummaries(AgentID::claude).size(), 3u);
}

TEST_F(AppendTest, IndexesOfTwoProcessesOverOneFolderNeverAppendToEachOthersFile) {
    SessionIndex a(indexDir.string(), quiet());
    std::vector<CachedSource> sources;
    for (int i = 0; i < 10; ++i) sources.push_back(source("s" + std::to_string(i), "1"));
    change(a, sources);
    ASSERT_TRUE(a.flush());
    SessionIndex b(indexDir.string(), quiet());
    ASSERT_EQ(tableOf(b).size(), 10u);

    change(a, {source("s1", "a")});
    ASSERT_TRUE(a.flush());  // appended
    EXPECT_FALSE(writtenWhole());
    // b's file has grown since b read it: b writes it whole rather than append after a's segment.
    change(b, {source("s2", "b")});
    ASSERT_TRUE(b.flush());
    EXPECT_TRUE(writtenWhole());
    // a's file was replaced since: a writes it whole too. The last save wins, whole and readable.
    change(a, {source("s3", "a")});
    ASSERT_TRUE(a.flush());
    std::vector<std::string> errors;
    SessionIndex c(indexDir.string(), quiet());
    const auto table = tableOf(c, &errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(table, tableOf(a));
    EXPECT_EQ(table.at("/logs/s2"), source("s2", "1"));
}

TEST_F(SessionIndexTest, FailedWriteStaysUnsavedAndTheNextSaveRetries) {
    SessionIndex index(indexDir.string(), quiet());
    FixedReader reader(AgentID::claude);
    reader.output.sources = {CachedSource("/logs/a.jsonl", "1|1|1", {summary("a")})};
    reader.output.parsedCount = 1;
    index.scan(reader, ctx);

    // The folder replaced by a file: no write can succeed (root ignores permissions, so no chmod).
    fs::remove_all(indexDir);
    std::ofstream(indexDir) << "in the way";
    EXPECT_FALSE(index.flush());
    EXPECT_TRUE(index.hasUnsavedChanges());
    EXPECT_TRUE(index.savePending());  // a retry is armed without waiting for another change
    auto reports = index.takeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("could not be saved as " + (indexDir / "claude.plist").string()), std::string::npos) << reports[0];
    EXPECT_FALSE(index.flush());
    EXPECT_TRUE(index.takeReports().empty());  // the same failure is reported once

    fs::remove(indexDir);
    EXPECT_TRUE(index.flush());  // the folder is made again
    EXPECT_FALSE(index.hasUnsavedChanges());
    SessionIndex again(indexDir.string(), quiet());
    EXPECT_EQ(again.cachedSummaries(AgentID::claude).size(), 1u);
}

TEST_F(SessionIndexTest, WriteThatFailsPartWayLeavesTheOldFileWholeAndIsTriedAgain) {
    const double recent = std::floor(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
    FixedReader reader(AgentID::claude);
    auto scanVersion = [&](SessionIndex& index, const std::string& version) {
        reader.output.sources.clear();
        for (int i = 0; i < 1100; ++i) {
            const std::string id = "s" + std::to_string(i);
            reader.output.sources.emplace_back("/logs/" + id, version, std::vector<SessionSummary>{summary(id, recent)},
                                               CodedData{std::string(3000, 'r') + version});
        }
        reader.output.parsedCount = 1100;
        index.scan(reader, ctx);
    };
    SessionIndex index(indexDir.string(), quiet());
    scanVersion(index, "1");
    ASSERT_TRUE(index.flush());
    const std::string old = readText(indexDir / "claude.plist");

    // Files may not grow past half the old one's size: the whole write fails once part of it is
    // written.
    scanVersion(index, "2");
    struct rlimit limit;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    const struct rlimit lowered = {static_cast<rlim_t>(old.size() / 2), limit.rlim_max};
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
    const bool saved = index.flush();
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, handler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(readText(indexDir / "claude.plist"), old);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(indexDir)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"claude.plist"});  // no temporary file left
    EXPECT_TRUE(index.hasUnsavedChanges());
    EXPECT_TRUE(index.savePending());
    const auto reports = index.takeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("could not be saved"), std::string::npos) << reports[0];

    ASSERT_TRUE(index.flush());
    SessionIndex again(indexDir.string(), quiet());
    FixedReader probe(AgentID::claude);
    again.scan(probe, ctx);
    ASSERT_EQ(probe.lastCache.size(), 1100u);
    EXPECT_EQ(probe.lastCache.at("/logs/s1099").fingerprint, "2");
    EXPECT_EQ(probe.lastCache.at("/logs/s1099").resume.bytes(), std::string(3000, 'r') + "2");
}

TEST_F(SessionIndexTest, PartialReadNeverStoresTheNewFingerprint) {
    writeLog("s1.jsonl", "a\n");
    FolderReader reader((root / "logs").string());
    SessionIndex index(indexDir.string(), quiet());
    index.scan(reader, ctx);
    index.flush();
    const std::string oldFingerprint = *FileScanner::fingerprint((root / "logs" / "s1.jsonl").string());

    appendLog("s1.jsonl", "b\n");
    reader.failReads = true;
    auto failed = index.scan(reader, ctx);
    ASSERT_EQ(failed.summaries.size(), 1u);
    EXPECT_EQ(failed.summaries[0].promptCount, 1);  // the old summary stays
    EXPECT_EQ(failed.stats.errors.size(), 1u);
    EXPECT_FALSE(index.hasUnsavedChanges());
    index.flush();
    {
        SessionIndex reloaded(indexDir.string(), quiet());
        FixedReader probe(AgentID::claude);
        reloaded.scan(probe, ctx);
        ASSERT_EQ(probe.lastCache.size(), 1u);
        EXPECT_EQ(probe.lastCache.begin()->second.fingerprint, oldFingerprint);
    }

    reader.failReads = false;
    int before = reader.parses.load();
    auto retried = index.scan(reader, ctx);
    EXPECT_EQ(reader.parses.load(), before + 1);
    EXPECT_EQ(retried.summaries[0].promptCount, 2);
}

TEST_F(SessionIndexTest, UpdateMarksStaleAndSurvivesAConcurrentScan) {
    writeLog("s1.jsonl", "a\n");
    writeLog("s2.jsonl", "a\n");
    FolderReader reader((root / "logs").string());
    SessionIndex index(indexDir.string(), quiet());
    index.scan(reader, ctx);
    index.flush();

    const std::string id = summary("s1").id();
    index.update(AgentID::claude, std::nullopt, id, [](SessionSummary& s) {
        s.customTitle = "Renamed";
        s.resolveTitle();
    });
    EXPECT_TRUE(index.hasUnsavedChanges());
    auto cached = index.cachedSummaries(AgentID::claude);
    auto s1 = std::find_if(cached.begin(), cached.end(), [](auto& s) { return s.nativeID() == "s1"; });
    EXPECT_EQ(s1->title, "Renamed");

    // The stale source is read again at the next scan even though its file did not change; an
    // update made while that scan runs is not overwritten by it.
    int before = reader.parses.load();
    reader.beforeParse = [&] {
        index.update(AgentID::claude, (root / "logs" / "s2.jsonl").string(), summary("s2").id(),
                     [](SessionSummary& s) { s.customTitle = "During scan"; });
    };
    auto result = index.scan(reader, ctx);
    reader.beforeParse = nullptr;
    EXPECT_EQ(reader.parses.load(), before + 1);
    cached = index.cachedSummaries(AgentID::claude);
    auto s2 = std::find_if(cached.begin(), cached.end(), [](auto& s) { return s.nativeID() == "s2"; });
    ASSERT_NE(s2, cached.end());
    EXPECT_EQ(s2->customTitle, "During scan");
    // ...and s2 is read again next time, since its source is stale now.
    index.scan(reader, ctx);
    EXPECT_EQ(reader.parses.load(), before + 2);

    // No table: nothing happens, no save armed.
    SessionIndex fresh((root / "other").string(), quiet());
    fresh.update(AgentID::gemini, std::nullopt, "gemini:x", [](SessionSummary&) { ADD_FAILURE(); });
    EXPECT_FALSE(fresh.hasUnsavedChanges());
    EXPECT_FALSE(fresh.savePending());
}

TEST_F(SessionIndexTest, DuplicateKeysFromTheReaderLastWinsButAllReturned) {
    FixedReader reader(AgentID::claude);
    reader.output.sources = {CachedSource("k", "1", {summary("first")}), CachedSource("k", "2", {summary("second")})};
    SessionIndex index(indexDir.string(), quiet());
    auto result = index.scan(reader, ctx);
    EXPECT_EQ(result.summaries.size(), 2u);
    auto cached = index.cachedSummaries(AgentID::claude);
    ASSERT_EQ(cached.size(), 1u);
    EXPECT_EQ(cached[0].nativeID(), "second");
}

TEST_F(SessionIndexTest, InvalidateWritesAnEmptyListAndWinsOverARunningScan) {
    FixedReader reader(AgentID::claude);
    reader.output.sources = {CachedSource("k", "1", {summary("a")})};
    reader.output.parsedCount = 1;
    SessionIndex index(indexDir.string(), quiet());
    index.scan(reader, ctx);
    index.flush();
    index.invalidate(AgentID::claude);
    EXPECT_TRUE(index.flush());
    EXPECT_EQ(Plist::fromBinary(plistOf(readText(indexDir / "claude.plist"))), Coded(CodedArray{}));

    reader.during = [&] { index.invalidate(AgentID::claude); };
    auto result = index.scan(reader, ctx);
    EXPECT_EQ(result.summaries.size(), 1u);
    EXPECT_TRUE(index.cachedSummaries(AgentID::claude).empty());
}

// A scan that hands back every cached source as it was keeps the table in place; edits made while
// it ran still land, and a reader's output that only looks like the table (one source twice,
// another missing) replaces it.
TEST_F(SessionIndexTest, ScanThatReusesEverySourceKeepsTheTableAndEditsMadeMeanwhile) {
    FixedReader reader(AgentID::claude);
    reader.output.sources = {CachedSource("k1", "1", {summary("a")}), CachedSource("k2", "1", {summary("b")})};
    SessionIndex index(indexDir.string(), quiet());
    index.scan(reader, ctx);
    index.flush();
    const SessionList first = index.cachedSummaries(AgentID::claude);
    ASSERT_EQ(first.size(), 2u);

    index.scan(reader, ctx);
    EXPECT_FALSE(index.hasUnsavedChanges());
    const SessionList kept = index.cachedSummaries(AgentID::claude);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept.ref(0), first.ref(0));
    EXPECT_EQ(kept.ref(1), first.ref(1));

    reader.during = [&] {
        index.update(AgentID::claude, std::nullopt, summary("a").id(), [](SessionSummary& s) { s.customTitle = "During scan"; });
    };
    index.scan(reader, ctx);
    EXPECT_TRUE(index.hasUnsavedChanges());
    const SessionList edited = index.cachedSummaries(AgentID::claude);
    auto a = std::find_if(edited.begin(), edited.end(), [](auto& s) { return s.nativeID() == "a"; });
    ASSERT_NE(a, edited.end());
    EXPECT_EQ(a->customTitle, "During scan");

    // The table now differs from the reader's output: back to it, then an unchanged scan that an
    // invalidation interrupts.
    reader.during = nullptr;
    index.scan(reader, ctx);
    index.flush();
    reader.during = [&] { index.invalidate(AgentID::claude); };
    index.scan(reader, ctx);
    EXPECT_TRUE(index.cachedSummaries(AgentID::claude).empty());

    reader.during = nullptr;
    index.scan(reader, ctx);
    index.flush();
    reader.output.sources = {reader.output.sources[0], reader.output.sources[0]};
    index.scan(reader, ctx);
    EXPECT_EQ(index.cachedSummaries(AgentID::claude).size(), 1u);
    EXPECT_TRUE(index.hasUnsavedChanges());
}

// A rescan that changes a few sources of the table (read again, new, gone, a key given twice: the
// later wins), in the order the scanner gives them, leaves the table its output names, in memory
// and in the file, and the sources it kept share their summaries with the table before.
TEST_F(SessionIndexTest, RescanThatChangesSomeSourcesLeavesTheOutputsTable) {
    // Each output source by key; "key*" is the key read again (fingerprint "2", session "key*").
    struct Case {
        const char* name;
        std::vector<std::string> output;
    };
    const std::vector<Case> cases = {
        {"one read again, given last", {"k1", "k2", "k4", "k5", "k3*"}},
        {"one gone, two new", {"k1", "k2", "k3", "k5", "k6*", "k0*"}},
        {"given twice, the later read again", {"k1", "k2", "k3", "k4", "k5", "k2*"}},
        {"given twice, the later as it was", {"k2*", "k1", "k2", "k3", "k4", "k5"}},
        {"all gone", {}},
    };
    auto source = [](const std::string& name) {
        const bool again = name.back() == '*';
        const std::string key = again ? name.substr(0, name.size() - 1) : name;
        return CachedSource(key, again ? "2" : "1", {summary(name)});
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(indexDir);
        FixedReader reader(AgentID::claude);
        for (const char* key : {"k1", "k2", "k3", "k4", "k5"}) reader.output.sources.push_back(source(key));
        reader.output.parsedCount = 5;
        SessionIndex index(indexDir.string(), quiet());
        index.scan(reader, ctx);
        ASSERT_TRUE(index.flush());
        reader.output.parsedCount = 0;
        index.scan(reader, ctx);  // hands the reader the table
        std::map<std::string, SessionRef> before;
        const SessionList first = index.cachedSummaries(AgentID::claude);
        for (auto it = first.begin(); it != first.end(); ++it) before[it->nativeID()] = it.ref();

        // The sources kept are the very ones the table holds, as the scanner hands them on.
        std::vector<CachedSource> output;
        for (const std::string& name : c.output)
            output.push_back(name.back() == '*' ? source(name) : reader.lastCache.at(name));
        std::map<std::string, std::pair<std::string, std::string>> expected;  // key -> fingerprint, session
        for (const CachedSource& s : output) expected[s.key] = {s.fingerprint, s.summaries.get().front().nativeID()};
        reader.output.sources = output;
        reader.output.parsedCount = std::count_if(c.output.begin(), c.output.end(), [](const std::string& n) { return n.back() == '*'; });
        index.scan(reader, ctx);

        std::map<std::string, std::pair<std::string, std::string>> inMemory;
        index.scan(reader, ctx);  // hands the reader the table
        for (const auto& [key, s] : reader.lastCache) inMemory[key] = {s.fingerprint, s.summaries.get().front().nativeID()};
        EXPECT_EQ(inMemory, expected);
        const SessionList after = index.cachedSummaries(AgentID::claude);
        for (auto it = after.begin(); it != after.end(); ++it)
            if (it->nativeID().back() != '*') EXPECT_EQ(it.ref(), before.at(it->nativeID())) << it->nativeID();

        ASSERT_TRUE(index.flush());
        SessionIndex reloaded(indexDir.string(), quiet());
        reloaded.scan(reader, ctx);
        std::map<std::string, std::pair<std::string, std::string>> inFile;
        for (const auto& [key, s] : reader.lastCache) inFile[key] = {s.fingerprint, s.summaries.get().front().nativeID()};
        EXPECT_EQ(inFile, expected);
    }
}

// A first scan builds the table from the reader's output in whatever order its parses ended, a key
// given twice among them (the later wins): the table and the file hold each key once, in key order.
TEST_F(SessionIndexTest, FirstScanBuildsTheTableInKeyOrderWhateverTheOutputsOrder) {
    FixedReader reader(AgentID::claude);
    reader.output.sources = {CachedSource("k3", "1", {summary("c")}), CachedSource("k1", "1", {summary("a")}),
                             CachedSource("k2", "1", {summary("b")}), CachedSource("k4", "1", {summary("d")}),
                             CachedSource("k2", "2", {summary("b2")})};
    reader.output.parsedCount = 5;
    SessionIndex index(indexDir.string(), quiet());
    index.scan(reader, ctx);
    ASSERT_TRUE(index.flush());
    const std::vector<std::pair<std::string, std::string>> expected = {{"k1", "a"}, {"k2", "b2"}, {"k3", "c"}, {"k4", "d"}};
    auto table = [&reader] {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& [key, s] : reader.lastCache) out.emplace_back(key, s.summaries.get().front().nativeID());
        return out;
    };
    reader.output.parsedCount = 0;
    index.scan(reader, ctx);  // hands the reader the table
    EXPECT_EQ(table(), expected);
    SessionIndex reloaded(indexDir.string(), quiet());
    reloaded.scan(reader, ctx);
    EXPECT_EQ(table(), expected);
}

TEST_F(SessionIndexTest, FlushDropsResumeRecordsOlderThanTwoDays) {
    const double now = 1'800'000'000;
    SessionIndex::Options o = quiet();
    o.now = [now] { return now; };
    FixedReader reader(AgentID::claude);
    CodedData resume{"r"};
    reader.output.sources = {
        CachedSource("exactly48h", "1", {summary("a", now - 172800)}, resume),
        CachedSource("older", "1", {summary("b", now - 172800.5), summary("b2", now - 200000)}, resume),
        CachedSource("undated", "1", {summary("c")}, resume),
        CachedSource("nosummaries", "1", {}, resume),
        CachedSource("recentAmongOld", "1", {summary("d", now - 900000), summary("d2", now - 10)}, resume),
    };
    reader.output.parsedCount = 5;
    SessionIndex index(indexDir.string(), o);
    index.scan(reader, ctx);
    index.flush();
    reader.output = {};
    index.scan(reader, ctx);
    EXPECT_TRUE(reader.lastCache.at("exactly48h").resume);
    EXPECT_TRUE(reader.lastCache.at("recentAmongOld").resume);
    EXPECT_FALSE(reader.lastCache.at("older").resume);
    EXPECT_FALSE(reader.lastCache.at("undated").resume);
    EXPECT_FALSE(reader.lastCache.at("nosummaries").resume);
    EXPECT_EQ(reader.lastCache.at("older").summaries.size(), 2u);  // only the resume record goes
}

// A program that saves each agent as its scan ends writes the files one save of all of them would.
TEST_F(SessionIndexTest, OneAgentsSaveWritesOnlyItsFileAndLeavesTheOthersToALaterSave) {
    FixedReader codex(AgentID::codex), claude(AgentID::claude);
    codex.output.sources = {CachedSource("/logs/a.jsonl", "1|2|3", {summary("a")}, CodedData{"ra"})};
    claude.output.sources = {CachedSource("/logs/b.jsonl", "4|5|6", {summary("b"), summary("b2")}, CodedData{"rb"})};
    codex.output.parsedCount = claude.output.parsedCount = 1;
    const fs::path together = root / "together";
    {
        SessionIndex index(together.string(), quiet());
        index.scan(codex, ctx);
        index.scan(claude, ctx);
        ASSERT_TRUE(index.flush());
    }
    SessionIndex index(indexDir.string(), quiet());
    index.scan(codex, ctx);
    index.scan(claude, ctx);
    ASSERT_TRUE(index.flush(AgentID::codex));
    EXPECT_EQ(readText(indexDir / "codex.plist"), readText(together / "codex.plist"));
    EXPECT_FALSE(fs::exists(indexDir / "claude.plist"));
    EXPECT_TRUE(index.hasUnsavedChanges());
    EXPECT_TRUE(index.savePending());  // the debounced save is left for claude
    EXPECT_TRUE(index.flush(AgentID::gemini));  // nothing to write
    EXPECT_FALSE(fs::exists(indexDir / "gemini.plist"));
    ASSERT_TRUE(index.flush());
    EXPECT_EQ(readText(indexDir / "claude.plist"), readText(together / "claude.plist"));
    EXPECT_FALSE(index.hasUnsavedChanges());
    EXPECT_FALSE(index.savePending());
}

// A flush of every agent that meets one agent's save under way (a scan's, as it ended) writes the
// others meanwhile: it holds no other agent's write lock while it waits for that one.
TEST_F(SessionIndexTest, FlushOfEveryAgentWritesTheOthersWhileOneAgentsSaveIsUnderWay) {
    FixedReader codex(AgentID::codex), claude(AgentID::claude);
    codex.output.sources = {CachedSource("/logs/a.jsonl", "1|2|3", {summary("a")}, CodedData{"ra"})};
    claude.output.sources = {CachedSource("/logs/b.jsonl", "4|5|6", {summary("b")}, CodedData{"rb"})};
    codex.output.parsedCount = claude.output.parsedCount = 1;
    std::mutex mutex;
    std::condition_variable changed;
    bool codexHeld = false, released = false, claudeSaving = false;
    SessionIndex::Options options = quiet();
    options.saving = [&](AgentID agent) {
        std::unique_lock lock(mutex);
        if (agent == AgentID::claude) claudeSaving = true;
        // The first save of codex waits until the test lets it go.
        const bool hold = agent == AgentID::codex && !std::exchange(codexHeld, true);
        changed.notify_all();
        if (hold) changed.wait(lock, [&] { return released; });
    };
    SessionIndex index(indexDir.string(), options);
    index.scan(codex, ctx);
    index.scan(claude, ctx);

    auto codexSave = std::async(std::launch::async, [&] { return index.flush(AgentID::codex); });
    bool claudeWhileHeld = false;
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return codexHeld; });
    }
    auto all = std::async(std::launch::async, [&] { return index.flush(); });
    {
        std::unique_lock lock(mutex);
        // Claude's file has a write lock of its own: its save starts while codex's is held.
        claudeWhileHeld = changed.wait_for(lock, 30s, [&] { return claudeSaving; });
        released = true;
        changed.notify_all();
    }
    EXPECT_TRUE(claudeWhileHeld);
    EXPECT_TRUE(codexSave.get());
    EXPECT_TRUE(all.get());
    EXPECT_TRUE(fs::exists(indexDir / "claude.plist"));
    EXPECT_TRUE(fs::exists(indexDir / "codex.plist"));
    EXPECT_FALSE(index.hasUnsavedChanges());
}

TEST_F(SessionIndexTest, DebouncedSaveWritesOnceAfterTheDelay) {
    SessionIndex::Options o;
    o.saveDelay = 150ms;
    SessionIndex index(indexDir.string(), o);
    FixedReader reader(AgentID::claude);
    reader.output.sources = {CachedSource("k", "1", {summary("a")})};
    reader.output.parsedCount = 1;
    index.scan(reader, ctx);
    index.update(AgentID::claude, std::nullopt, summary("a").id(), [](SessionSummary& s) { s.customTitle = "t"; });
    EXPECT_TRUE(index.savePending());
    EXPECT_FALSE(fs::exists(indexDir / "claude.plist"));
    for (int i = 0; i < 100 && index.hasUnsavedChanges(); ++i) std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(index.hasUnsavedChanges());
    EXPECT_FALSE(index.savePending());
    SessionIndex again(indexDir.string(), quiet());
    auto cached = again.cachedSummaries(AgentID::claude);
    ASSERT_EQ(cached.size(), 1u);
    EXPECT_EQ(cached[0].customTitle, "t");
}

TEST_F(SessionIndexTest, DroppedIndexDoesNotWriteItsPendingSave) {
    SessionIndex::Options o;
    o.saveDelay = 50ms;
    {
        SessionIndex index(indexDir.string(), o);
        FixedReader reader(AgentID::claude);
        reader.output.sources = {CachedSource("k", "1", {summary("a")})};
        reader.output.parsedCount = 1;
        index.scan(reader, ctx);
        EXPECT_TRUE(index.flushAtQuit(2s));
        EXPECT_TRUE(fs::exists(indexDir / "claude.plist"));
        index.invalidate(AgentID::claude);
    }
    std::this_thread::sleep_for(150ms);
    SessionIndex again(indexDir.string(), quiet());
    EXPECT_EQ(again.cachedSummaries(AgentID::claude).size(), 1u);
}

TEST_F(SessionIndexTest, DefaultFolderRemovesOlderVersionsOnly) {
    const char* old = std::getenv("XDG_DATA_HOME");
    std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_DATA_HOME", root.c_str(), 1);
    fs::path base = root / "Tovarin" / "Index";
    const std::string current = "v" + std::to_string(SessionIndex::formatVersion);
    const std::string next = "v" + std::to_string(SessionIndex::formatVersion + 1);
    const std::string before = "v" + std::to_string(SessionIndex::formatVersion - 1);
    for (const std::string& name : {std::string("v9"), std::string("v-1"), std::string("v09"), next, std::string("v"),
                                    std::string("vx"), before, current})
        fs::create_directories(base / name);
    std::ofstream(base / "v9" / "claude.plist") << "old";
    {
        SessionIndex index;
        EXPECT_EQ(index.directory(), (base / current).string());
    }
    if (saved) ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(base)) left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{current, next, "v", "vx"}));

    // With an explicit folder nothing is deleted.
    fs::create_directories(base / "v4");
    SessionIndex explicitIndex((base / current).string());
    EXPECT_TRUE(fs::exists(base / "v4"));
}

}  // namespace

// A quit while a scan runs: the parses under way finish, no further file is read, and what was
// read is saved, though the quit's own save came before the scan's end. The next start reads only
// the files left unread and ends with every session once.
TEST_F(SessionIndexTest, QuitDuringAScanSavesWhatWasReadAndTheNextStartReadsTheRest) {
    for (int i = 0; i < 40; ++i) writeLog("s" + std::to_string(i) + ".jsonl", "p\n");
    FolderReader reader((root / "logs").string());
    {
        SessionIndex index(indexDir.string(), quiet());
        std::atomic<bool> asked{false};
        reader.onParse = [&] {
            if (!asked.exchange(true)) EXPECT_TRUE(index.flushAtQuit(2s));
        };
        index.scan(reader, ctx);
        // The scan returned without waiting for its save, which the quit waits for.
        EXPECT_TRUE(index.awaitQuitSaves(std::chrono::steady_clock::now() + 10s));
    }
    const int read = reader.parses.load();
    EXPECT_GE(read, 1);
    EXPECT_LT(read, 40);
    SessionIndex later(indexDir.string(), quiet());
    EXPECT_EQ(later.cachedSummaries(AgentID::claude).size(), static_cast<std::size_t>(read));
    EXPECT_TRUE(later.takeReports().empty());

    FolderReader next((root / "logs").string());
    const auto result = later.scan(next, ctx);
    EXPECT_EQ(next.parses.load(), 40 - read);
    std::set<std::string> ids;
    for (const auto& s : result.summaries) ids.insert(s.id());
    EXPECT_EQ(result.summaries.size(), 40u);
    EXPECT_EQ(ids.size(), 40u);
    ASSERT_TRUE(later.flush());
    SessionIndex third(indexDir.string(), quiet());
    EXPECT_EQ(third.cachedSummaries(AgentID::claude).size(), 40u);
}

// A quit that runs out of time ends the process while a save may be under way: the index it leaves
// loads as the save before it or as the new one, never damaged. A whole write replaces the file only
// once written; an append cut short is dropped at the next load, with one sentence. The save runs in a
// child started afresh (a fork of this process would carry the workers' state without their threads),
// which ends itself at a set time into the save, as the quit's bound does.
TEST_F(SessionIndexTest, AProcessEndedWhileItSavesLeavesTheLastGoodIndex) {
    auto sources = [](const std::string& prefix, int count) {
        std::vector<CachedSource> out;
        for (int i = 0; i < count; ++i) {
            const std::string id = prefix + std::to_string(i);
            out.push_back(CachedSource("/logs/" + id + ".jsonl", "1", {summary(id)}, CodedData{"resume-" + id}));
        }
        return out;
    };
    constexpr int kOld = 500, kNew = 400;
    // The child runs this test again from its start, in a folder of its own: it saves into the
    // parent's, which it finds here.
    constexpr const char* kFolderVariable = "LUDREL_TEST_ENDED_SAVE_INDEX";
    const bool parent = std::getenv(kFolderVariable) == nullptr;
    std::optional<ludrel::testing::ScopedEnv> named;
    if (parent) named.emplace(kFolderVariable, indexDir.string());
    const fs::path folder = std::getenv(kFolderVariable);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool whole : {true, false}) {
        // Ends from the start of the save to past its end (a few tens of milliseconds here), and once
        // not at all: that child's save must be the one found.
        for (const int delayUs : {0, 1000, 4000, 12000, 30000, 60000, 120000, -1}) {
            SCOPED_TRACE(std::string(whole ? "whole write" : "append") + ", ended " +
                         (delayUs < 0 ? std::string("after it") : std::to_string(delayUs) + " us in"));
            if (parent) {
                fs::remove_all(folder);
                SessionIndex index(folder.string(), quiet());
                FixedReader reader(AgentID::claude);
                reader.output.sources = sources("old", kOld);
                reader.output.parsedCount = kOld;
                index.scan(reader, ctx);
                ASSERT_TRUE(index.flush());
            }
            EXPECT_EXIT(
                {
                    fs::remove_all(root);  // the child's own, which its ending leaves no teardown to remove
                    SessionIndex index(folder.string(), quiet());
                    FixedReader reader(AgentID::claude);
                    // Without the old sources most of the file is dead and written whole; with them
                    // (shared with the loaded table, as a scan reuses them) the new ones are appended.
                    reader.during = [&] {
                        reader.output.sources.clear();
                        if (!whole)
                            for (const auto& [key, source] : reader.lastCache) reader.output.sources.push_back(source);
                        for (auto& source : sources("new", kNew)) reader.output.sources.push_back(std::move(source));
                        reader.output.parsedCount = kNew;
                    };
                    index.scan(reader, ctx);
                    if (delayUs >= 0)
                        std::thread([delayUs] {
                            std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
                            std::_Exit(0);
                        }).detach();
                    index.flush();
                    std::_Exit(0);
                },
                ::testing::ExitedWithCode(0), "");
            SessionIndex after(folder.string(), quiet());
            const std::size_t loaded = after.cachedSummaries(AgentID::claude).size();
            const std::size_t saved = whole ? kNew : kOld + kNew;
            if (delayUs < 0) EXPECT_EQ(loaded, saved);
            else EXPECT_TRUE(loaded == std::size_t(kOld) || loaded == saved) << loaded << " sessions loaded";
            for (const auto& e : fs::directory_iterator(folder))
                EXPECT_EQ(e.path().filename().string().find(".corrupt-"), std::string::npos) << e.path();
            for (const auto& report : after.takeReports()) EXPECT_NE(report.find("was cut short"), std::string::npos) << report;
        }
    }
}

#include "Ludrel/Index/SessionIndexFixture.h"

namespace session_index_tests {
namespace {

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

}  // namespace
}  // namespace session_index_tests

#include "Ludrel/Index/SessionIndexFixture.h"

namespace session_index_tests {
namespace {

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

}  // namespace
}  // namespace session_index_tests

#include "Ludrel/Index/SessionIndexFixture.h"

namespace session_index_tests {
namespace {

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

}  // namespace
}  // namespace session_index_tests

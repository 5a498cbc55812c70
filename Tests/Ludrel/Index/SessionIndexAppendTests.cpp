#include "Ludrel/Index/SessionIndexFixture.h"

namespace session_index_tests {
namespace {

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

}  // namespace
}  // namespace session_index_tests

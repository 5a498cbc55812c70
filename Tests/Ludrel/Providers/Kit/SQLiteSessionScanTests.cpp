#include "Ludrel/Providers/Kit/SQLiteSessionScan.h"

#include "Ludrel/Index/WorkerPool.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Util/RecentWrites.h"
#include "Ludrel/Util/Text.h"
#include "Support/SQLiteWriter.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace sq_lite_session_scan_tests {

using namespace ludrel;
namespace S = ludrel::SQLiteSessionScan;

namespace {

using Writer = ludrel::testing::SQLiteWriter;

// A store of the usual shape: one row per session with a stamp column that the agent bumps on every
// change, and the session's content (here only a title; NULL while the agent has not written it).
class SQLiteSessionScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "h8-sqlitescan-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        db = dir + "/store.db";
        Writer w(db);
        w.exec("CREATE TABLE sessions(id TEXT PRIMARY KEY, stamp TEXT, title TEXT);"
               "INSERT INTO sessions VALUES('a','1','Alpha'),('b','1','Beta'),('c','1','Gamma');");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Changes the store; the file's modification time is moved on so that two changes within one
    // millisecond still give two change keys.
    void change(const std::string& sql) {
        Writer(db).exec(sql);
        struct timeval times[2] = {{1700000000 + ++bumps, 0}, {1700000000 + bumps, 0}};
        ::utimes(db.c_str(), times);
    }

    S::Cache cacheOf(const ScanOutput& out) {
        S::Cache cache;
        for (const auto& s : out.sources) cache[s.key] = s;
        return cache;
    }

    ScanOutput run(const S::Cache& cache) {
        return S::scan(
            db, cache,
            [&](SQLiteDB& handle) {
                ++lists;
                std::vector<S::Listed> out;
                handle.each("SELECT id, stamp FROM sessions ORDER BY id", {},
                            [&](const SQLiteDB::Row& row) { out.push_back({*row.string(0), *row.string(1)}); });
                if (duringList) duringList();
                return out;
            },
            [&](SQLiteDB& handle, const std::vector<S::Listed>& changed, const S::Cache& previous) {
                builtIDs.clear();
                previousIDs.clear();
                for (const auto& [id, source] : previous) previousIDs.push_back(id);
                std::vector<std::string> ids;
                for (const auto& l : changed) ids.push_back(l.id);
                builtIDs = ids;
                std::map<std::string, S::Built> built;
                S::chunked(ids, 400, [&](const std::vector<std::string>& chunk, const std::string& marks) {
                    handle.each("SELECT id, title FROM sessions WHERE id IN (" + marks + ")", S::params(chunk),
                                [&](const SQLiteDB::Row& row) {
                                    auto title = row.string(1);
                                    if (!title) return;  // nothing worth showing yet
                                    SessionSummary s(AgentID::crush, *row.string(0), StorageRef{});
                                    s.title = *title;
                                    built[*row.string(0)] = S::Built{s, CodedData{"r" + *title}};
                                });
                });
                return built;
            });
    }

    static std::vector<std::string> keysOf(const ScanOutput& out) {
        std::vector<std::string> keys;
        for (const auto& s : out.sources) keys.push_back(s.key);
        return keys;
    }
    const CachedSource* source(const ScanOutput& out, const std::string& id) {
        for (const auto& s : out.sources)
            if (s.key == db + "#" + id) return &s;
        return nullptr;
    }

    std::string dir, db;
    int bumps = 0;
    int lists = 0;
    std::vector<std::string> builtIDs, previousIDs;
    std::function<void()> duringList;  // the agent's writes between the listing and the build
};

}  // namespace

TEST_F(SQLiteSessionScanTest, ReusesUnchangedSessionsAndRebuildsChangedRows) {
    auto first = run({});
    EXPECT_EQ(keysOf(first), (std::vector<std::string>{db + "#a", db + "#b", db + "#c", db + "#"}));
    EXPECT_EQ(first.parsedCount, 3);
    EXPECT_EQ(first.reusedCount, 0);
    EXPECT_TRUE(first.errors.empty());
    EXPECT_EQ(first.sources.back().fingerprint, SQLiteDB::fingerprint(db));
    EXPECT_EQ(source(first, "b")->summaries.at(0).title, "Beta");
    EXPECT_EQ(source(first, "b")->resume, CodedData{"rBeta"});

    // Unchanged database: not opened at all.
    auto second = run(cacheOf(first));
    EXPECT_EQ(lists, 1);
    EXPECT_EQ(second.parsedCount, 0);
    EXPECT_EQ(second.reusedCount, 3);
    EXPECT_EQ(cacheOf(second), cacheOf(first));

    // One session's stamp changed: only it is built, with its old source at hand.
    change("UPDATE sessions SET stamp='2', title='Beta two' WHERE id='b'; DELETE FROM sessions WHERE id='c';");
    auto third = run(cacheOf(second));
    EXPECT_EQ(lists, 2);
    EXPECT_EQ(builtIDs, (std::vector<std::string>{"b"}));
    EXPECT_EQ(previousIDs, (std::vector<std::string>{"b"}));
    EXPECT_EQ(third.parsedCount, 1);
    EXPECT_EQ(third.reusedCount, 1);
    EXPECT_EQ(keysOf(third), (std::vector<std::string>{db + "#a", db + "#b", db + "#"}));  // c is gone
    EXPECT_EQ(source(third, "b")->summaries.at(0).title, "Beta two");
    EXPECT_EQ(source(third, "b")->fingerprint, "2");
}

// The agent changes a row in place in the tick of the clock in which a scan read the store: the
// file keeps its size and time, so only the rule on recent writes makes the next scan open it again.
TEST_F(SQLiteSessionScanTest, AStoreChangedInTheTickOfItsReadIsReadAgain) {
    struct stat read {};
    ::stat(db.c_str(), &read);
    std::optional<RecentWrites::Window> everyFileRecent(std::in_place, int64_t{86'400'000'000'000});
    ScanOutput out = run({});
    for (const char* title : {"Betb", "Betc"}) {
        Writer(db).exec(std::string("UPDATE sessions SET stamp='") + title + "', title='" + title + "' WHERE id='b'");
        const struct timespec same[2] = {read.st_atim, read.st_mtim};
        ::utimensat(AT_FDCWD, db.c_str(), same, 0);
        struct stat written {};
        ::stat(db.c_str(), &written);
        ASSERT_EQ(written.st_size, read.st_size);  // the same change key as the read's
        out = run(cacheOf(out));
        EXPECT_EQ(source(out, "b")->summaries.at(0).title, title);
    }
    EXPECT_EQ(lists, 3);
    // Settled, the store is opened once more, then skipped unopened.
    everyFileRecent.reset();
    out = run(cacheOf(out));
    EXPECT_EQ(out.parsedCount, 0);
    const auto settled = cacheOf(out);
    out = run(settled);
    EXPECT_EQ(lists, 4);
    EXPECT_EQ(cacheOf(out), settled);
}

TEST_F(SQLiteSessionScanTest, OtherDatabasesAndMissingFiles) {
    S::Cache cache;
    cache["/elsewhere/other.db#x"] = CachedSource("/elsewhere/other.db#x", "1", {});
    cache["/elsewhere/other.db#"] = CachedSource("/elsewhere/other.db#", "0@0|-", {});
    cache[db + "x#y"] = CachedSource(db + "x#y", "1", {});  // a path that only begins like ours
    auto out = run(cache);
    EXPECT_EQ(keysOf(out), (std::vector<std::string>{db + "#a", db + "#b", db + "#c", db + "#"}));

    auto cached = cacheOf(out);
    std::filesystem::remove(db);
    auto gone = run(cached);
    EXPECT_TRUE(gone.sources.empty());
    EXPECT_TRUE(gone.errors.empty());
}

TEST_F(SQLiteSessionScanTest, MissingColumnKeepsCachedSessionsAndSaysWhy) {
    auto first = run({});
    change("ALTER TABLE sessions RENAME COLUMN stamp TO version;");
    auto broken = run(cacheOf(first));
    EXPECT_EQ(keysOf(broken), (std::vector<std::string>{db + "#a", db + "#b", db + "#c"}));  // no marker
    EXPECT_EQ(broken.parsedCount, 0);
    EXPECT_EQ(broken.reusedCount, 3);
    ASSERT_EQ(broken.errors.size(), 1u);
    EXPECT_EQ(broken.errors[0], PathDisplay::abbreviate(db) +
                                    ": the database has no column \xe2\x80\x9cstamp\xe2\x80\x9d; its format may "
                                    "have changed (SQLite(1): no such column: stamp)");

    // Without the marker the next scan tries again, though the file did not change.
    auto again = run(cacheOf(broken));
    EXPECT_EQ(lists, 3);
    EXPECT_EQ(again.errors.size(), 1u);
}

TEST_F(SQLiteSessionScanTest, RequireColumnsNamesWhatIsMissing) {
    auto handle = SQLiteDB::openForReading(db);
    EXPECT_NO_THROW(S::requireColumns(handle, "sessions", {"id", "stamp"}));
    try {
        S::requireColumns(handle, "sessions", {"id", "model", "cost"});
        FAIL();
    } catch (const S::MissingColumns& e) {
        EXPECT_STREQ(e.what(),
                     "the table \xe2\x80\x9csessions\xe2\x80\x9d has no columns \xe2\x80\x9cmodel\xe2\x80\x9d, "
                     "\xe2\x80\x9c" "cost\xe2\x80\x9d; the database's format may have changed");
        EXPECT_EQ(S::errorSentence("/x.db", e), "/x.db: " + std::string(e.what()));
    }
    EXPECT_THROW(S::requireColumns(handle, "nope", {"id"}), S::MissingColumns);
}

TEST_F(SQLiteSessionScanTest, SessionWithoutSummaryIsRetriedAtTheNextChanges) {
    change("INSERT INTO sessions VALUES('d','1',NULL);");
    auto out = run({});
    EXPECT_TRUE(source(out, "d")->summaries.empty());

    // The agent fills in the rows without touching the stamp: the next change of the database picks
    // the session up.
    change("UPDATE sessions SET title='Delta' WHERE id='d';");
    out = run(cacheOf(out));
    EXPECT_EQ(builtIDs, (std::vector<std::string>{"d"}));
    EXPECT_EQ(source(out, "d")->summaries.at(0).title, "Delta");
    EXPECT_EQ(source(out, "d")->fingerprint, "1");

    // A session that never gives a summary is tried a bounded number of times, then kept as it is.
    change("INSERT INTO sessions VALUES('e','1',NULL);");
    int builds = 0;
    for (int i = 0; i < 6; ++i) {
        out = run(cacheOf(out));
        if (std::find(builtIDs.begin(), builtIDs.end(), "e") != builtIDs.end()) ++builds;
        builtIDs.clear();
        change("UPDATE sessions SET title=title WHERE id='a';");
    }
    EXPECT_EQ(builds, S::maxRetries + 1);
    EXPECT_EQ(source(out, "e")->fingerprint, "1");
    EXPECT_TRUE(source(out, "e")->summaries.empty());
}

TEST_F(SQLiteSessionScanTest, ImmutableReadStoresNoChangeKey) {
    Writer locker(db);
    locker.exec("PRAGMA journal_mode=DELETE; BEGIN EXCLUSIVE; UPDATE sessions SET stamp='9' WHERE id='a';");
    auto locked = run({});  // waits out the lock, then reads the file as it stands
    EXPECT_EQ(keysOf(locked), (std::vector<std::string>{db + "#a", db + "#b", db + "#c"}));
    EXPECT_EQ(source(locked, "a")->fingerprint, "1");
    locker.exec("COMMIT;");

    // Same file stamp or not, the next scan opens the database and sees the commit.
    auto next = run(cacheOf(locked));
    EXPECT_EQ(lists, 2);
    EXPECT_EQ(builtIDs, (std::vector<std::string>{"a"}));
    EXPECT_EQ(next.sources.back().key, db + "#");
}

TEST_F(SQLiteSessionScanTest, BuildSummariesForm) {
    auto out = S::scan(
        db, {}, [](SQLiteDB&) { return std::vector<S::Listed>{{"a", "1"}, {"a", "1"}, {"z", "5"}}; },
        [](SQLiteDB&, const std::vector<S::Listed>& changed) {
            std::map<std::string, SessionSummary> m;
            for (const auto& l : changed) m.emplace(l.id, SessionSummary(AgentID::goose, l.id, StorageRef{}));
            m.emplace("stranger", SessionSummary(AgentID::goose, "stranger", StorageRef{}));
            return m;
        });
    // A repeated id makes one source; ids the list did not give are ignored.
    EXPECT_EQ(keysOf(out), (std::vector<std::string>{db + "#a", db + "#z", db + "#"}));
    EXPECT_FALSE(out.sources[0].resume);
    EXPECT_EQ(out.parsedCount, 2);
}

TEST(SQLiteSessionScanHelpers, ChunksParamsAndHash) {
    std::vector<std::string> ids;
    for (int i = 0; i < 1000; ++i) ids.push_back("id" + std::to_string(i));
    std::vector<size_t> sizes;
    S::chunked(ids, 400, [&](const std::vector<std::string>& chunk, const std::string& marks) {
        sizes.push_back(chunk.size());
        EXPECT_EQ(marks.size(), chunk.size() * 2 - 1);
        EXPECT_EQ(std::count(marks.begin(), marks.end(), '?'), static_cast<long>(chunk.size()));
    });
    EXPECT_EQ(sizes, (std::vector<size_t>{400, 400, 200}));
    bool called = false;
    S::chunked({}, 400, [&](const auto&, const auto&) { called = true; });
    EXPECT_FALSE(called);
    S::chunked({"a", "b", "c"}, 5, [](const auto&, const std::string& marks) { EXPECT_EQ(marks, "?,?,?"); });
    int calls = 0;
    EXPECT_THROW(S::chunked(ids, 400,
                            [&](const auto&, const auto&) {
                                ++calls;
                                throw std::runtime_error("stop");
                            }),
                 std::runtime_error);
    EXPECT_EQ(calls, 1);

    auto p = S::params({"x", "y"});
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].kind(), SQLiteDB::Param::Kind::text);
    EXPECT_EQ(p[0].text(), "x");
    EXPECT_EQ(p[1].text(), "y");

    EXPECT_EQ(S::stableHash(""), "33niihzj4ux45");
    EXPECT_EQ(S::stableHash("abc"), "3ij4032qvzk23");
}

// The agent checkpoints its write-ahead log between the listing and the build, so the build may read
// pages of a later state than the stamps: the read is made again. When every read is crossed so,
// the changed sessions stay as the cache held them and a new one is kept under a stamp no listing
// gives, so that all are built again once the agent pauses. In rollback-journal mode each statement
// reads one whole state, and a write between them is no reason to read again.
TEST_F(SQLiteSessionScanTest, ACheckpointDuringTheReadIsReadAgainAndKeepsNoStampOfIt) {
    {
        int round = 0;
        const auto first = run({});
        duringList = [&] { change("UPDATE sessions SET stamp='r" + std::to_string(++round) + "' WHERE id='a'"); };
        change("UPDATE sessions SET stamp='2' WHERE id='b'");
        lists = 0;
        run(cacheOf(first));
        EXPECT_EQ(lists, 1);
        duringList = nullptr;
    }

    Writer(db).exec("PRAGMA journal_mode=WAL");
    Writer agent(db);  // held open, so that its log outlives each commit
    agent.exec("PRAGMA wal_autocheckpoint=0");
    auto commitAndCheckpoint = [&](const std::string& sql) {
        agent.exec(sql + "; PRAGMA wal_checkpoint(PASSIVE);");
        // The store's time moves on, as a clock tick between two writes would have it.
        struct timeval times[2] = {{1700000000 + ++bumps, 0}, {1700000000 + bumps, 0}};
        ::utimes(db.c_str(), times);
    };
    lists = 0;
    const auto first = run({});
    ASSERT_EQ(lists, 1);

    // Crossed once: read again, and the second read, left alone, is kept whole.
    agent.exec("UPDATE sessions SET stamp='3', title='Beta two' WHERE id='b'");
    bool once = true;
    duringList = [&] {
        if (std::exchange(once, false)) commitAndCheckpoint("UPDATE sessions SET stamp='3', title='Gamma two' WHERE id='c'");
    };
    const auto second = run(cacheOf(first));
    EXPECT_EQ(lists, 3);
    EXPECT_EQ(source(second, "b")->summaries.at(0).title, "Beta two");
    EXPECT_EQ(source(second, "c")->summaries.at(0).title, "Gamma two");
    EXPECT_EQ(source(second, "c")->fingerprint, "3");
    EXPECT_EQ(second.sources.back().key, db + "#");

    // Crossed at every read.
    int round = 0;
    duringList = [&] { commitAndCheckpoint("UPDATE sessions SET title='Alpha " + std::to_string(++round) + "' WHERE id='a'"); };
    agent.exec("UPDATE sessions SET stamp='4', title='Beta three' WHERE id='b'; INSERT INTO sessions VALUES('d','1','Delta')");
    lists = 0;
    const auto crossed = run(cacheOf(second));
    EXPECT_EQ(lists, S::mixedAttempts);
    EXPECT_EQ(*source(crossed, "b"), *source(second, "b"));
    EXPECT_EQ(source(crossed, "d")->summaries.at(0).title, "Delta");
    EXPECT_NE(source(crossed, "d")->fingerprint, "1");
    EXPECT_FALSE(source(crossed, "d")->resume);
    EXPECT_NE(crossed.sources.back().key, db + "#");

    // The agent pauses: the next scan builds both again and keeps their stamps.
    duringList = nullptr;
    builtIDs.clear();
    const auto settled = run(cacheOf(crossed));
    EXPECT_EQ(builtIDs, (std::vector<std::string>{"b", "d"}));
    EXPECT_EQ(source(settled, "b")->summaries.at(0).title, "Beta three");
    EXPECT_EQ(source(settled, "d")->fingerprint, "1");
    for (const CachedSource& s : settled.sources) EXPECT_FALSE(s.fingerprint.starts_with("unsettled")) << s.key;
    EXPECT_EQ(settled.sources.back().key, db + "#");
}

// A long table read side by side: its spans, in order, hold every row once in rowid order, rowids
// at both ends of the range and negative ones included. A table too small to split, one without
// rowids and a read that throws leave the reading to the caller.
TEST(SQLiteSessionScanHelpers, ReadSideBySideCoversEveryRowOnceOrLeavesItToTheCaller) {
    ludrel::testing::TempDir dir;
    const std::string path = dir.path() + "/t.db";
    {
        Writer w(path);
        w.exec("CREATE TABLE t(x); CREATE TABLE small(x); CREATE TABLE keyed(k TEXT PRIMARY KEY, x) WITHOUT ROWID;");
        for (const int64_t rowid : {INT64_MIN, int64_t(-5), int64_t(0), int64_t(1), int64_t(77777), INT64_MAX - 1, INT64_MAX})
            w.run("INSERT INTO t(rowid, x) VALUES (?, ?)", rowid, rowid);
        w.exec("INSERT INTO small(rowid, x) VALUES (1, 1), (2, 2); INSERT INTO keyed VALUES ('a', 1), ('b', 2);");
    }
    SQLiteDB db = SQLiteDB::openForReading(path);
    const S::SpanPlan plan{.rowsPerSpan = 1, .leastToSplit = 10};
    std::vector<std::vector<int64_t>> spans;
    auto read = [&](const std::string& table) {
        spans.clear();
        return S::readSideBySide(db, table, plan, [&](size_t n) { spans.resize(n); },
                                 [&](SQLiteDB& connection, size_t span, const std::string& condition, const SQLiteDB::Params& params) {
                                     connection.each("SELECT x FROM " + table + " WHERE " + condition + " ORDER BY rowid", params,
                                                     [&](const SQLiteDB::Row& r) { spans[span].push_back(*r.int_(0)); });
                                 });
    };
    // On one processor there is nothing to read beside the caller.
    const bool split = read("t");
    ASSERT_EQ(split, WorkerPool::activeProcessorCount() > 1);
    if (split) {
        EXPECT_EQ(spans.size(), 1024u);
        std::vector<int64_t> all;
        for (const auto& span : spans) all.insert(all.end(), span.begin(), span.end());
        EXPECT_EQ(all, (std::vector<int64_t>{INT64_MIN, -5, 0, 1, 77777, INT64_MAX - 1, INT64_MAX}));
    }

    EXPECT_FALSE(read("small"));
    EXPECT_TRUE(spans.empty());
    EXPECT_FALSE(read("keyed"));
    EXPECT_FALSE(S::readSideBySide(db, "t", plan, [](size_t) {},
                                   [](SQLiteDB&, size_t, const std::string&, const SQLiteDB::Params&) { throw SQLiteError(1, "no"); }));
}

}  // namespace sq_lite_session_scan_tests

#include "Ludrel/Util/SQLite.h"

#include "Support/FolderState.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>
#include <set>
#include <string>

namespace sq_lite_tests {

using ludrel::JSONArray;
using ludrel::JSONValue;
using ludrel::SQLiteDB;
using ludrel::SQLiteError;
using ludrel::testing::FolderState;
using ludrel::testing::folderState;

namespace {

class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "ludrel-sqlite-XXXXXX").string();
        path_ = mkdtemp(tmpl.data());
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A second, writing connection of the kind another program holds.
class Writer {
public:
    explicit Writer(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            ADD_FAILURE() << "cannot open " << path;
    }
    ~Writer() { sqlite3_close_v2(db_); }
    void exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << (err ? err : "?");
            sqlite3_free(err);
        }
    }
    sqlite3* db() { return db_; }

private:
    sqlite3* db_ = nullptr;
};

std::string makeSessionsDB(const TempDir& dir, bool wal) {
    std::string path = dir.file("store.db");
    Writer w(path);
    if (wal) w.exec("PRAGMA journal_mode=WAL;");
    w.exec("CREATE TABLE sessions(id TEXT PRIMARY KEY, title TEXT, n INTEGER, x REAL, body BLOB);"
           "CREATE VIEW recent AS SELECT id FROM sessions;"
           "CREATE TABLE \"we\"\"ird\"(\"a\"\"b\" TEXT, c INTEGER);"
           "INSERT INTO sessions VALUES('s1','first',7,2.5,x'00ff');"
           "INSERT INTO sessions VALUES('s2',NULL,NULL,NULL,x'');"
           "INSERT INTO sessions VALUES('s3','42',-3,0.125,NULL);");
    return path;
}

std::optional<std::string> octet(SQLiteDB& db, const std::string& expr, const SQLiteDB::Params& params = {}) {
    return db.scalarString("SELECT octet_length(" + expr + ")", params);
}

}  // namespace

TEST(SQLiteTests, OpensReadOnlyAndReadsRowsByType) {
    TempDir dir;
    auto path = makeSessionsDB(dir, false);
    auto db = SQLiteDB::openForReading(path);
    EXPECT_FALSE(db.openedImmutable());
    EXPECT_EQ(db.path(), path);

    std::vector<std::string> seen;
    db.each("SELECT id, title, n, x, body FROM sessions ORDER BY id", {}, [&](const SQLiteDB::Row& row) {
        ASSERT_EQ(row.columnCount(), 5);
        EXPECT_EQ(row.name(1), "title");
        seen.push_back(*row.string(0));
        if (*row.string(0) == "s1") {
            EXPECT_EQ(row.int_(2), 7);
            EXPECT_EQ(row.double_(3), 2.5);
            EXPECT_EQ(row.data(4), (SQLiteDB::Bytes{0x00, 0xff}));
            EXPECT_EQ(std::get<int64_t>(*row.value(2)), 7);
            EXPECT_EQ(std::get<double>(*row.value(3)), 2.5);
            EXPECT_EQ(std::get<std::string>(*row.value(1)), "first");
            EXPECT_EQ(std::get<SQLiteDB::Bytes>(*row.value(4)), (SQLiteDB::Bytes{0x00, 0xff}));
        } else if (*row.string(0) == "s2") {
            // NULL stays absent everywhere; a zero-length blob is empty bytes, not absent.
            EXPECT_TRUE(row.isNull(1));
            EXPECT_FALSE(row.string(1));
            EXPECT_FALSE(row.int_(2));
            EXPECT_FALSE(row.double_(3));
            EXPECT_FALSE(row.value(2));
            EXPECT_FALSE(row.isNull(4));
            ASSERT_TRUE(row.data(4));
            EXPECT_TRUE(row.data(4)->empty());
            ASSERT_TRUE(row.bytes(4));
            EXPECT_TRUE(row.bytes(4)->empty());
        } else {
            // An integer's bytes are its decimal text; a number's text as SQLite renders it.
            EXPECT_EQ(row.bytes(2), (SQLiteDB::Bytes{'-', '3'}));
            EXPECT_EQ(row.string(3), "0.125");
            EXPECT_FALSE(row.data(4));
        }
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"s1", "s2", "s3"}));
}

// A value handed to a function of the caller's reads as the same value read as a column: NULL
// absent, blobs (an empty one too) as their bytes, texts, integers and reals as their text.
TEST(SQLiteTests, FunctionValuesReadAsColumnsDo) {
    TempDir dir;
    auto db = SQLiteDB::openForReading(makeSessionsDB(dir, false));
    std::vector<std::optional<std::string>> passed;
    const auto take = [](sqlite3_context* context, int, sqlite3_value** args) {
        auto& out = *static_cast<std::vector<std::optional<std::string>>*>(sqlite3_user_data(context));
        const std::optional<std::string_view> bytes = SQLiteDB::valueBytes(args[0]);
        out.push_back(bytes ? std::optional<std::string>(*bytes) : std::nullopt);
    };
    ASSERT_EQ(sqlite3_create_function_v2(db.handle(), "take", 1, SQLITE_UTF8, &passed, take, nullptr, nullptr, nullptr), SQLITE_OK);
    std::vector<std::optional<std::string>> read;
    db.each("SELECT v, take(v) FROM (SELECT NULL AS v UNION ALL SELECT X'00ff' UNION ALL SELECT X'' UNION ALL SELECT 'text'"
            " UNION ALL SELECT -3 UNION ALL SELECT 0.125)",
            {}, [&](const SQLiteDB::Row& row) {
                const std::optional<std::string_view> bytes = row.bytesView(0);
                read.push_back(bytes ? std::optional<std::string>(*bytes) : std::nullopt);
            });
    sqlite3_create_function_v2(db.handle(), "take", 1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(read.size(), 6u);
    EXPECT_EQ(passed, read);
    EXPECT_EQ(read[0], std::nullopt);
    EXPECT_EQ(read[1], std::string("\x00\xff", 2));
    EXPECT_EQ(read[2], std::string());
    EXPECT_EQ(read[4], "-3");
    EXPECT_EQ(read[5], "0.125");
}

TEST(SQLiteTests, ScalarsAndQueryStop) {
    TempDir dir;
    auto db = SQLiteDB::openForReading(makeSessionsDB(dir, false));
    EXPECT_EQ(db.scalarInt("SELECT count(*) FROM sessions"), 3);
    EXPECT_EQ(db.scalarString("SELECT title FROM sessions WHERE id = ?", {"s1"}), "first");
    EXPECT_FALSE(db.scalarString("SELECT title FROM sessions WHERE id = ?", {"nope"}));  // no row
    EXPECT_FALSE(db.scalarString("SELECT title FROM sessions WHERE id = ?", {"s2"}));    // NULL
    EXPECT_FALSE(db.scalarInt("SELECT NULL"));

    int rows = 0;
    db.query("SELECT id FROM sessions ORDER BY id", {}, [&](const SQLiteDB::Row&) {
        ++rows;
        return false;
    });
    EXPECT_EQ(rows, 1);

    // A handler's own exception ends the statement and reaches the caller.
    EXPECT_THROW(db.each("SELECT id FROM sessions", {}, [](const SQLiteDB::Row&) { throw std::logic_error("x"); }),
                 std::logic_error);
    // The connection is still usable afterwards (the statement was finalized).
    EXPECT_EQ(db.scalarInt("SELECT count(*) FROM sessions"), 3);
}

// A statement parsed once answers each run with that run's parameters, also after a run that
// stopped early or threw; one read transaction reads one state of a store in rollback-journal mode
// and lets a writer in once it ends.
TEST(SQLiteTests, StatementRunsAgainAndReadTransactionHoldsOneState) {
    TempDir dir;
    const std::string path = makeSessionsDB(dir, false);
    auto db = SQLiteDB::openForReading(path);
    SQLiteDB::Statement title = db.statement("SELECT title, n FROM sessions WHERE id >= ? ORDER BY id");
    auto titles = [&](const std::string& from, size_t most) {
        std::vector<std::string> out;
        title.query({from}, [&](const SQLiteDB::Row& row) {
            out.push_back(row.string(0).value_or("NULL"));
            return out.size() < most;
        });
        return out;
    };
    EXPECT_EQ(titles("s1", 9), (std::vector<std::string>{"first", "NULL", "42"}));
    EXPECT_EQ(titles("s2", 1), (std::vector<std::string>{"NULL"}));
    EXPECT_THROW(title.query({"s1"}, [](const SQLiteDB::Row&) -> bool { throw std::logic_error("x"); }), std::logic_error);
    EXPECT_EQ(titles("s3", 9), (std::vector<std::string>{"42"}));
    EXPECT_THROW(db.statement("SELECT * FROM missing_table"), SQLiteError);

    // A kept statement is parsed once a connection, goes with the connection when it moves, and is
    // not run again from inside its own run.
    const std::string byID = "SELECT title FROM sessions WHERE id = ?";
    SQLiteDB::Statement* kept = &db.kept(byID);
    EXPECT_EQ(&db.kept(byID), kept);
    SQLiteDB moved = std::move(db);
    EXPECT_EQ(&moved.kept(byID), kept);
    std::optional<std::string> first;
    EXPECT_THROW(kept->query({"s1"}, [&](const SQLiteDB::Row& row) {
                     first = row.string(0);
                     moved.kept(byID).query({"s3"}, [](const SQLiteDB::Row&) { return false; });
                     return false;
                 }),
                 SQLiteError);
    EXPECT_EQ(first, "first");
    kept->query({"s3"}, [&](const SQLiteDB::Row& row) {
        first = row.string(0);
        return false;
    });
    EXPECT_EQ(first, "42");
    db = std::move(moved);

    Writer writer(path);
    sqlite3_busy_timeout(writer.db(), 0);
    {
        SQLiteDB::ReadTransaction reading(db);
        EXPECT_EQ(titles("s1", 9).size(), 3u);
        // The reader's lock is held between its statements: no commit gets in.
        EXPECT_NE(sqlite3_exec(writer.db(), "INSERT INTO sessions(id) VALUES('s4')", nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_EQ(db.scalarInt("SELECT count(*) FROM sessions"), 3);
    }
    writer.exec("INSERT INTO sessions(id) VALUES('s4')");
    EXPECT_EQ(titles("s1", 9).size(), 4u);
}

TEST(SQLiteTests, ErrorsCarryCodeAndMessage) {
    TempDir dir;
    auto db = SQLiteDB::openForReading(makeSessionsDB(dir, false));
    try {
        db.scalarInt("SELECT * FROM missing_table");
        FAIL() << "expected an error";
    } catch (const SQLiteError& e) {
        EXPECT_EQ(e.code(), SQLITE_ERROR);
        EXPECT_EQ(e.message(), "no such table: missing_table");
        EXPECT_STREQ(e.what(), "SQLite(1): no such table: missing_table");
    }
    // Empty SQL produces no statement.
    EXPECT_THROW(db.execute(""), SQLiteError);
}

TEST(SQLiteTests, ReadOnlyConnectionRefusesWrites) {
    TempDir dir;
    auto path = makeSessionsDB(dir, false);
    struct stat before{};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    {
        auto db = SQLiteDB::openForReading(path);
        try {
            db.execute("INSERT INTO sessions(id) VALUES(?)", {"s9"});
            FAIL() << "a read-only connection wrote";
        } catch (const SQLiteError& e) {
            EXPECT_EQ(e.code(), SQLITE_READONLY);
        }
        EXPECT_EQ(db.scalarInt("SELECT count(*) FROM sessions"), 3);
    }
    // Even the explicit constructor in read-only mode sets query_only.
    SQLiteDB plain(path, SQLiteDB::Mode::readOnly, 100);
    EXPECT_THROW(plain.execute("DELETE FROM sessions"), SQLiteError);
    struct stat after{};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(before.st_size, after.st_size);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);

    // The read-write mode exists for the few writes the user asks for.
    SQLiteDB rw(path, SQLiteDB::Mode::readWrite, 100);
    EXPECT_EQ(rw.execute("UPDATE sessions SET n = n + 1 WHERE n IS NOT NULL"), 2);
}

TEST(SQLiteTests, MissingFileFailsAndCreatesNothing) {
    TempDir dir;
    auto path = dir.file("absent.db");
    try {
        SQLiteDB::openForReading(path);
        FAIL() << "opened a missing file";
    } catch (const SQLiteError& e) {
        EXPECT_EQ(e.code(), 14);
        EXPECT_EQ(e.message(), "not readable: " + path);
    }
    EXPECT_THROW(SQLiteDB(path, SQLiteDB::Mode::readOnly, 0), SQLiteError);
    EXPECT_THROW(SQLiteDB(path, SQLiteDB::Mode::readWrite, 0), SQLiteError);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(SQLiteTests, CorruptFileGivesClearError) {
    TempDir dir;
    auto path = dir.file("corrupt.db");
    {
        std::ofstream f(path, std::ios::binary);
        for (int i = 0; i < 200; ++i) f << "this is not a database at all ";
    }
    try {
        SQLiteDB::openForReading(path);
        FAIL() << "opened a corrupt file";
    } catch (const SQLiteError& e) {
        EXPECT_EQ(e.code(), SQLITE_NOTADB);
        EXPECT_EQ(e.message(), "file is not a database");
    }

    // A real database whose header was overwritten half-way.
    TempDir dir2;
    auto db = makeSessionsDB(dir2, false);
    {
        std::fstream f(db, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(0);
        f << "garbage garbage garbage garbage garbage garbage garbage garbage";
    }
    EXPECT_THROW(SQLiteDB::openForReading(db), SQLiteError);
}

TEST(SQLiteTests, ReadsWhileAnotherConnectionWritesInWALMode) {
    TempDir dir;
    auto path = makeSessionsDB(dir, true);
    Writer writer(path);
    writer.exec("BEGIN IMMEDIATE; INSERT INTO sessions(id) VALUES('uncommitted');");

    auto db = SQLiteDB::openForReading(path);
    EXPECT_FALSE(db.openedImmutable());
    EXPECT_EQ(db.scalarInt("SELECT count(*) FROM sessions"), 3);

    writer.exec("COMMIT; INSERT INTO sessions(id) VALUES('later');");
    // A connection reads the store as it stood at the open; the next one sees the later commits,
    // which are still only in the write-ahead log.
    EXPECT_EQ(db.scalarInt("SELECT count(*) FROM sessions"), 3);
    EXPECT_EQ(SQLiteDB::openForReading(path).scalarInt("SELECT count(*) FROM sessions"), 5);
    EXPECT_NE(SQLiteDB::fingerprint(path).find('|'), std::string::npos);
    EXPECT_NE(SQLiteDB::fingerprint(path).substr(SQLiteDB::fingerprint(path).find('|')), "|-");
}

TEST(SQLiteTests, LockedDatabaseFallsBackToImmutableAndSaysSo) {
    TempDir dir;
    auto path = makeSessionsDB(dir, false);
    Writer writer(path);
    writer.exec("PRAGMA journal_mode=DELETE; BEGIN EXCLUSIVE; INSERT INTO sessions(id) VALUES('pending');");

    EXPECT_EQ(SQLiteDB::busyTimeoutMs(path), SQLiteDB::kBusyTimeoutMs);
    auto db = SQLiteDB::openForReading(path);
    EXPECT_TRUE(db.openedImmutable());
    EXPECT_TRUE(db.lockedOut());
    // It reads the file as it stands: the exclusive transaction's row is not there.
    EXPECT_EQ(db.scalarInt("SELECT count(*) FROM sessions"), 3);
    EXPECT_EQ(db.scalarInt("SELECT octet_length(title) FROM sessions WHERE id = 's1'"), 5);
    // Locked again at the next open: a shorter wait, then the same fall-back.
    EXPECT_EQ(SQLiteDB::busyTimeoutMs(path), SQLiteDB::kLockedAgainTimeoutMs);
    EXPECT_LT(SQLiteDB::kLockedAgainTimeoutMs, SQLiteDB::kBusyTimeoutMs);
    EXPECT_TRUE(SQLiteDB::openForReading(path).lockedOut());
    writer.exec("ROLLBACK;");

    // Free again: read normally, and the next lock is waited for in full.
    EXPECT_FALSE(SQLiteDB::openForReading(path).lockedOut());
    EXPECT_EQ(SQLiteDB::busyTimeoutMs(path), SQLiteDB::kBusyTimeoutMs);
    // An empty file is read as immutable without anyone's lock.
    const std::string empty = dir.path() + "/empty.db";
    std::ofstream{empty};
    EXPECT_FALSE(SQLiteDB::openForReading(empty).lockedOut());
}

// Reading another program's store never leaves a file beside it: with no write-ahead log there,
// the store is read as immutable (and as current); with one, read-only, using what is there.
TEST(SQLiteTests, ReadingCreatesNoFileBesideTheStore) {
    auto listing = [](const std::string& folder) {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
        return names;
    };
    for (bool wal : {false, true}) {
        SCOPED_TRACE(wal ? "write-ahead log mode, no writer" : "rollback journal mode");
        TempDir dir;
        const std::string path = makeSessionsDB(dir, wal);  // its writer closed: no "-wal" left
        const auto before = listing(dir.path());
        ASSERT_EQ(before, (std::set<std::string>{"store.db"}));
        {
            auto db = SQLiteDB::openForReading(path);
            EXPECT_FALSE(db.openedImmutable());  // nobody writes it: what it reads is current
            EXPECT_EQ(db.scalarInt("SELECT count(*) FROM sessions"), 3);
        }
        EXPECT_EQ(listing(dir.path()), before);
    }

    // A writer holds the store open in write-ahead log mode: its "-wal" and "-shm" are there already
    // and the reader adds nothing.
    TempDir dir;
    const std::string path = makeSessionsDB(dir, true);
    Writer writer(path);
    writer.exec("INSERT INTO sessions(id) VALUES('live');");
    const auto before = listing(dir.path());
    {
        auto db = SQLiteDB::openForReading(path);
        EXPECT_EQ(db.scalarInt("SELECT count(*) FROM sessions"), 4);
    }
    EXPECT_EQ(listing(dir.path()), before);
}

// What another program left beside its store: reading never creates, changes or removes any of it
// (names, sizes and modification times, "-shm" included), and rows only in the log are read.
TEST(SQLiteTests, ReadingChangesNothingBesideTheStore) {
    // A live writer whose last two rows are only in its log, its files copied as they stand.
    TempDir source;
    const std::string live = source.file("store.db");
    Writer writer(live);
    writer.exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                "CREATE TABLE sessions(id TEXT PRIMARY KEY);"
                "INSERT INTO sessions VALUES('s1'),('s2'),('s3');"
                "PRAGMA wal_checkpoint(TRUNCATE);"
                "INSERT INTO sessions VALUES('w1'); INSERT INTO sessions VALUES('w2');");
    ASSERT_TRUE(std::filesystem::exists(live + "-shm"));

    struct Case {
        const char* name;
        std::vector<const char*> copied;  // of "", "-wal", "-shm"
        bool emptyStore;
        std::optional<int64_t> rows;      // absent: the store holds no table
    };
    const Case cases[] = {
        {"an empty store beside its log", {"-wal"}, true, std::nullopt},
        {"a log without shared memory", {"", "-wal"}, false, 5},
        {"a log and the shared memory its writer left", {"", "-wal", "-shm"}, false, 5},
        {"shared memory without a log", {"", "-shm"}, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("store.db");
        for (const char* suffix : c.copied) std::filesystem::copy_file(live + suffix, path + suffix);
        if (c.emptyStore) std::ofstream(path).flush();
        // Times long past, so that any write shows.
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            struct timespec times[2] = {{1600000000, 123456789}, {1600000000, 123456789}};
            ASSERT_EQ(utimensat(AT_FDCWD, e.path().c_str(), times, 0), 0);
        }
        const FolderState before = folderState(dir.path());
        {
            auto db = SQLiteDB::openForReading(path);
            EXPECT_FALSE(db.openedImmutable());
            if (c.rows) EXPECT_EQ(db.scalarInt("SELECT count(*) FROM sessions"), *c.rows);
            else EXPECT_FALSE(db.tableExists("sessions"));
            EXPECT_FALSE(db.changedSinceOpen());
        }
        EXPECT_EQ(folderState(dir.path()), before);
    }
}

TEST(SQLiteTests, OctetLengthOnEveryConnection) {
    TempDir dir;
    auto path = makeSessionsDB(dir, false);
    auto db = SQLiteDB::openForReading(path);
    EXPECT_EQ(octet(db, "'abc'"), "3");
    EXPECT_EQ(octet(db, "?", {"h\xC3\xA9llo \xF0\x9F\x98\x80"}), "11");  // UTF-8 bytes, not characters
    EXPECT_EQ(octet(db, "x'00ff10'"), "3");
    EXPECT_EQ(octet(db, "?", {SQLiteDB::Param::blob(std::string_view())}), "0");
    EXPECT_EQ(octet(db, "''"), "0");
    EXPECT_EQ(octet(db, "NULL"), std::nullopt);
    EXPECT_EQ(octet(db, "12345"), "5");
    EXPECT_EQ(octet(db, "-2.5"), "4");
    EXPECT_EQ(db.scalarInt("SELECT sum(octet_length(body)) FROM sessions"), 2);

    SQLiteDB rw(path, SQLiteDB::Mode::readWrite, 0);
    EXPECT_EQ(rw.scalarInt("SELECT octet_length('\xC3\xA9')"), 2);
}

TEST(SQLiteTests, HostileTextStaysAParameter) {
    TempDir dir;
    auto path = makeSessionsDB(dir, false);
    auto db = SQLiteDB::openForReading(path);
    const std::string hostile[] = {
        "s1' OR '1'='1",
        "x'); DROP TABLE sessions; --",
        "\"; ATTACH DATABASE '/tmp/evil.db' AS evil; --",
        std::string("s1\0tail", 7),
    };
    for (const auto& text : hostile) {
        EXPECT_FALSE(db.scalarString("SELECT id FROM sessions WHERE id = ?", {text})) << text;
        EXPECT_FALSE(db.tableExists(text)) << text;
        EXPECT_TRUE(db.columns(text).empty()) << text;
        EXPECT_EQ(db.scalarString("SELECT ?", {text}), text);
    }
    EXPECT_TRUE(db.tableExists("sessions"));

    // Parameters of every kind, in order.
    int rows = 0;
    db.each("SELECT ?, ?, ?, ?, ?", {"t", int64_t(1) << 40, 0.5, SQLiteDB::Param::blob(std::string_view("")), nullptr},
            [&](const SQLiteDB::Row& row) {
                ++rows;
                EXPECT_EQ(row.string(0), "t");
                EXPECT_EQ(row.int_(1), int64_t(1) << 40);
                EXPECT_EQ(row.double_(2), 0.5);
                EXPECT_FALSE(row.isNull(3));  // an empty blob is not NULL
                EXPECT_TRUE(row.isNull(4));
            });
    EXPECT_EQ(rows, 1);
}

TEST(SQLiteTests, RowJSON) {
    TempDir dir;
    auto db = SQLiteDB::openForReading(makeSessionsDB(dir, false));
    int rows = 0;
    db.each(R"(SELECT title, '{"a":{"b":[1,2]},"s":"x"}', CAST('[true]' AS BLOB), body, NULL, '{broken', x''
               FROM sessions WHERE id = 's3')",
            {}, [&](const SQLiteDB::Row& row) {
                ++rows;
                ASSERT_TRUE(row.json(0));  // text holding only a number
                EXPECT_EQ(*row.json(0), JSONValue(42));
                EXPECT_FALSE(row.jsonObject(0));
                auto obj = row.jsonObject(1);
                ASSERT_TRUE(obj);
                EXPECT_EQ(obj->str("s"), "x");
                EXPECT_EQ(obj->at({"a", "b"})->arr()->size(), 2u);
                EXPECT_EQ(*row.json(2), JSONValue(JSONArray{JSONValue(true)}));  // a blob is parsed too
                EXPECT_FALSE(row.json(3));  // NULL body
                EXPECT_FALSE(row.json(4));
                EXPECT_FALSE(row.json(5));  // invalid
                EXPECT_FALSE(row.json(6));  // empty blob
            });
    EXPECT_EQ(rows, 1);
}

TEST(SQLiteTests, TablesAndColumns) {
    TempDir dir;
    auto db = SQLiteDB::openForReading(makeSessionsDB(dir, false));
    EXPECT_TRUE(db.tableExists("sessions"));
    EXPECT_TRUE(db.tableExists("recent"));  // a view counts
    EXPECT_FALSE(db.tableExists("missing"));
    EXPECT_EQ(db.columns("sessions"), (std::set<std::string>{"id", "title", "n", "x", "body"}));
    EXPECT_EQ(db.columns("\"sessions\""), (std::set<std::string>{"id", "title", "n", "x", "body"}));
    EXPECT_TRUE(db.columns("missing").empty());
    // Quotes in the name are removed before the lookup, so a table whose real name holds one is not found.
    EXPECT_TRUE(db.columns("we\"ird").empty());
    EXPECT_EQ(db.columns("recent"), (std::set<std::string>{"id"}));
}

TEST(SQLiteTests, FingerprintOfDatabaseAndLog) {
    TempDir dir;
    EXPECT_EQ(SQLiteDB::fingerprint(dir.file("none.db")), "-|-");
    auto path = makeSessionsDB(dir, false);
    struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 987654321}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    struct stat st{};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(SQLiteDB::fingerprint(path), std::to_string(st.st_size) + "@1700000000987|-");

    std::ofstream(path + "-wal") << "abcd";
    std::ofstream(path + "-shm") << "ignored";
    ASSERT_EQ(utimensat(AT_FDCWD, (path + "-wal").c_str(), times, 0), 0);
    EXPECT_EQ(SQLiteDB::fingerprint(path), std::to_string(st.st_size) + "@1700000000987|4@1700000000987");
    // From statuses taken already: the same text.
    struct stat log{};
    ASSERT_EQ(stat((path + "-wal").c_str(), &log), 0);
    EXPECT_EQ(SQLiteDB::fingerprint(&st, &log), SQLiteDB::fingerprint(path));
    EXPECT_EQ(SQLiteDB::fingerprint(nullptr, &log), "-|4@1700000000987");
}

TEST(SQLiteTests, FileURIEncodesReservedCharacters) {
    using ludrel::SQLiteSupport::fileURI;
    EXPECT_EQ(fileURI("/a/b c/d?e#f%g.db"), "file:///a/b%20c/d%3Fe%23f%25g.db");
    EXPECT_EQ(fileURI("//x/y.db"), "file:////x/y.db");
    EXPECT_EQ(fileURI("/caf\xC3\xA9"), "file:///caf%C3%A9");
    EXPECT_EQ(fileURI("rel/x.db"), "file:rel/x.db");

    // Such a file really opens.
    TempDir dir;
    std::string odd = dir.file("we?ird #name%.db");
    { Writer w(odd); w.exec("CREATE TABLE t(a); INSERT INTO t VALUES(1);"); }
    auto db = SQLiteDB::openForReading(odd);
    EXPECT_EQ(db.scalarInt("SELECT count(*) FROM t"), 1);
    EXPECT_EQ(std::filesystem::directory_iterator(dir.path())->path().filename(), "we?ird #name%.db");
}

// Long values spill over chains of pages that the connection reads front to back, in spans larger
// than a page. Every value must come back whole, the end of the file included, and a commit made
// between two statements of one connection must be read, not the spans held from before it: the
// second round rewrites the values in place (same sizes).
TEST(SQLiteTests, LongValuesReadWholeAndAgainAfterAnotherProgramsCommit) {
    TempDir dir;
    const std::string path = dir.file("long.db");
    auto value = [](int row, int round) {
        std::string v;
        for (int i = 0; v.size() < size_t(9000 + row * 1700); ++i)
            v += std::to_string(round) + ":" + std::to_string(row) + ":" + std::to_string(i) + ";";
        return v;
    };
    Writer writer(path);
    // The table's pages start well after the first page, so that reading it does not begin with
    // two pages in a row.
    writer.exec("PRAGMA journal_mode=DELETE; CREATE TABLE earlier(b BLOB); INSERT INTO earlier VALUES (zeroblob(200000));"
                "CREATE TABLE t(id INTEGER PRIMARY KEY, body TEXT, after INTEGER);");
    auto write = [&](int round) {
        writer.exec("BEGIN");
        for (int row = 0; row < 60; ++row) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(writer.db(), round == 1 ? "INSERT INTO t VALUES (?1, ?2, ?3)" : "UPDATE t SET body = ?2, after = ?3 WHERE id = ?1",
                               -1, &st, nullptr);
            const std::string body = value(row, round);
            sqlite3_bind_int(st, 1, row);
            sqlite3_bind_text(st, 2, body.c_str(), int(body.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(st, 3, round * 1000 + row);
            EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
            sqlite3_finalize(st);
        }
        writer.exec("COMMIT");
    };
    write(1);

    auto db = SQLiteDB::openForReading(path);
    ASSERT_FALSE(db.openedImmutable());
    auto check = [&](int round) {
        int rows = 0;
        db.each("SELECT id, body, after FROM t ORDER BY id", {}, [&](const SQLiteDB::Row& r) {
            const int row = int(*r.int_(0));
            EXPECT_EQ(r.string(1), value(row, round)) << "row " << row << " of round " << round;
            EXPECT_EQ(r.int_(2), round * 1000 + row);
            ++rows;
        });
        EXPECT_EQ(rows, 60);
    };
    auto middle = [&] { return db.scalarString("SELECT body FROM t WHERE id = 30"); };
    check(1);
    EXPECT_EQ(middle(), value(30, 1));  // leaves spans of the middle of the file read
    write(2);
    EXPECT_EQ(middle(), value(30, 2));
    check(2);
}

}  // namespace sq_lite_tests

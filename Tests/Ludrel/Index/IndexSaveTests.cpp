#include "Ludrel/Index/IndexSave.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Ludrel/Index/EarlyRecords.h"
#include "Ludrel/Index/SessionIndex.h"
#include "Ludrel/Util/BinaryPlist.h"

#include "Ludrel/TestSupport.h"

using ludrel::testing::readText;

namespace fs = std::filesystem;
using namespace ludrel;

namespace {

using Table = IndexSave::Table;

// Sources of the shapes the readers store, in turn: a log with no session, one session with a resume
// record, three sessions with a large resume record, a session with long non-ASCII texts (written as
// UTF-16, never interned), a stale source under a key that is not UTF-8.
CachedSource source(int i, const std::string& version = "1") {
    const std::string id = "s" + std::to_string(i);
    auto session = [&](const std::string& nativeID) {
        SessionSummary s(AgentID::claude, nativeID, StorageRef::file("/logs/" + id + ".jsonl"));
        s.updatedAt = 1.7e9 + i;
        s.promptCount = i % 7;
        s.models["model-" + std::to_string(i % 3)] = i;
        s.tokens.input = 1000 + i;
        s.firstPrompt = "prompt " + version + " of " + id;
        s.resolveTitle();
        return s;
    };
    const std::string key = "/logs/" + id + ".jsonl";
    switch (i % 5) {
    case 0: return CachedSource(key, version + "|0|0", {});
    case 1: return CachedSource(key, version + "|1|1", {session(id)}, CodedData{"resume " + version + " of " + id});
    case 2:
        return CachedSource(key, version + "|2|2", {session(id + "a"), session(id + "b"), session(id + "c")},
                            CodedData{std::string(6000 + i, static_cast<char>('a' + i % 26))});
    case 3: {
        SessionSummary s = session(id);
        s.title = "Überprüfe die Änderungen " + std::string(200, 'x') + " – " + version;
        s.cwd = "/home/ünïcode/" + id;
        s.searchText = SharedText("« " + std::string(3000, 'y') + " »");
        return CachedSource(key, version + "|3|3", {s});
    }
    default: return CachedSource("/logs/\xff\xfe" + id, std::string(CachedSource::staleFingerprint), {session(id)});
    }
}

std::shared_ptr<Table> tableOf(int count, const std::string& version = "1") {
    auto table = std::make_shared<Table>();
    for (int i = 0; i < count; ++i) {
        CachedSource s = source(i, version);
        std::string key = s.key;
        table->emplace(std::move(key), std::move(s));
    }
    return table;
}

// The list of records of the table, each encoded in turn on this thread: what the file's list holds.
std::string serialList(const Table& table) {
    std::string list;
    Plist::DataArrayWriter writer(table.size(), [&list](std::string_view bytes) { list.append(bytes); });
    for (const auto& [key, s] : table) writer.add(StoredFile::encode(s));
    writer.finish();
    return list;
}

class IndexSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) / ("indexsave-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string file() const { return readText(dir / "claude.plist"); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
        return out;
    }
    IndexSave::Outcome save(const std::shared_ptr<Table>& table, const StoredFilePtr& before,
                            const IndexSave::Encode& encode = StoredFile::encodeFramed, const EarlyRecords* early = nullptr) {
        return IndexSave::save(dir.string(), "claude.plist", table, before, encode, early);
    }

    fs::path dir;
};

// Enough sources for several windows of the whole write, each of many chunks.
constexpr int kSources = 1100;

TEST_F(IndexSaveTest, RecordsEncodedSideBySideAreTheSerialEncodingByteForByte) {
    // A first write: every record encoded.
    const auto first = tableOf(kSources);
    const auto written = save(first, nullptr);
    ASSERT_FALSE(written.encodeError);
    ASSERT_EQ(written.writeError, 0);
    EXPECT_EQ(file(), SessionIndex::sealed(serialList(*first)));
    ASSERT_TRUE(written.rebased);
    EXPECT_EQ(*written.rebased, *first);  // the resume records now read from the file, the same bytes
    // Each at its place in the new file, no copy held.
    ASSERT_TRUE(written.stored);
    const std::string_view mapped = written.stored->file->bytes();
    int inFile = 0;
    for (const auto& [key, s] : *written.rebased) {
        if (!s.resume) continue;
        const std::string_view r = s.resume.bytes();
        EXPECT_TRUE(r.data() >= mapped.data() && r.data() + r.size() <= mapped.data() + mapped.size()) << key;
        ++inFile;
    }
    EXPECT_GT(inFile, kSources / 5);

    // Every third source changed: written whole again, the others' records copied from the file.
    auto second = std::make_shared<Table>(*written.rebased);
    for (int i = 0; i < kSources; i += 3) {
        CachedSource s = source(i, "2");
        second->insert_or_assign(s.key, s);
    }
    const auto rewritten = save(second, written.stored);
    ASSERT_FALSE(rewritten.encodeError);
    ASSERT_EQ(rewritten.writeError, 0);
    const std::string whole = file();
    EXPECT_EQ(whole, SessionIndex::sealed(serialList(*second)));
    ASSERT_TRUE(rewritten.rebased);
    EXPECT_EQ(*rewritten.rebased, *second);

    // A few changed, one removed: appended as one segment after the file's bytes, its records in
    // the table's order as a list of their own.
    auto third = std::make_shared<Table>(*rewritten.rebased);
    Table fresh;
    for (int i = 1; i < 100; i += 4) {
        CachedSource s = source(i, "3");
        fresh.insert_or_assign(s.key, s);
        third->insert_or_assign(s.key, s);
    }
    third->erase(source(10).key);
    const auto appended = save(third, rewritten.stored);
    ASSERT_FALSE(appended.encodeError);
    ASSERT_EQ(appended.writeError, 0);
    const std::string grown = file();
    ASSERT_GT(grown.size(), whole.size());
    EXPECT_EQ(grown.substr(0, whole.size()), whole);
    const std::string list = serialList(fresh);
    EXPECT_EQ(grown.substr(whole.size(), list.size()), list);
}

TEST_F(IndexSaveTest, RecordsEncodedAsTheirParsesEndedAreWrittenAsTheSaveWouldEncodeThem) {
    // Which sources of a table the parses encoded early, and what changed in some of them since: a
    // changed one is encoded again by the save, and the file is the one a save encoding every
    // record itself writes, byte for byte, through a whole write and through an append.
    enum class Since { nothing, summariesEdited, resumeDropped, fingerprint, replacedByEqual };
    struct Case {
        const char* name;
        int earlyEvery;  // every n-th source encoded early (0: none)
        int changedEvery;  // of those, every n-th changed since (0: none)
        Since change;
        bool append;  // a few sources changed after a first write, saved by an append
    };
    const Case cases[] = {
        {"every source early", 1, 0, Since::nothing, false},
        {"most early, chunks mixed with encoded ones", 3, 0, Since::nothing, false},
        {"none early", 0, 0, Since::nothing, false},
        {"summaries edited since", 1, 7, Since::summariesEdited, false},
        {"resume records dropped since", 1, 5, Since::resumeDropped, false},
        {"stamped again since", 2, 3, Since::fingerprint, false},
        {"replaced by an equal copy since", 1, 4, Since::replacedByEqual, false},
        {"appended, early", 1, 0, Since::nothing, true},
        {"appended, some edited since", 1, 3, Since::summariesEdited, true},
    };
    // Past one window of the whole write (256 records), so that windows of records written from where
    // they lie follow windows encoded in them.
    constexpr int count = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        StoredFilePtr before;
        auto table = tableOf(count);
        std::vector<std::string> keys;  // the sources this save writes anew
        if (c.append) {
            const auto first = save(table, nullptr);
            ASSERT_EQ(first.writeError, 0);
            before = first.stored;
            table = std::make_shared<Table>(*first.rebased);
            for (int i = 1; i < 150; i += 6) {
                CachedSource s = source(i, "2");
                keys.push_back(s.key);
                table->insert_or_assign(s.key, std::move(s));
            }
        } else {
            for (const auto& [key, s] : *table) keys.push_back(key);
        }
        EarlyRecords early;
        std::set<std::string> expectEncoded;
        for (std::size_t n = 0; n < keys.size(); ++n) {
            CachedSource& s = table->at(keys[n]);
            if (!c.earlyEvery || n % c.earlyEvery != 0) {
                expectEncoded.insert(s.key);
                continue;
            }
            early.encode(s);
            if (!c.changedEvery || n % c.changedEvery != 0) continue;
            switch (c.change) {
            case Since::nothing: break;
            case Since::summariesEdited:
                if (s.summaries.empty()) continue;  // nothing to edit: the record stands
                s.summaries.edit()[0].customTitle = "Renamed";
                break;
            case Since::resumeDropped:
                if (!s.resume) continue;
                s.resume.reset();
                break;
            case Since::fingerprint: s.fingerprint += "+"; break;
            case Since::replacedByEqual: {
                // Equal, but not the very values encoded: told apart only by sharing, so encoded again.
                CachedSource copy(s.key, s.fingerprint, std::vector<SessionSummary>(s.summaries.begin(), s.summaries.end()),
                                  s.resume ? std::optional<CodedData>(s.resume.value()) : std::nullopt);
                if (copy.summaries.empty() && !copy.resume) continue;
                s = std::move(copy);
                break;
            }
            }
            expectEncoded.insert(s.key);
        }

        std::mutex mutex;
        std::set<std::string> encoded;
        auto counting = [&](const CachedSource& s, Plist::FramedItems& into) {
            {
                std::lock_guard lock(mutex);
                encoded.insert(s.key);
            }
            StoredFile::encodeFramed(s, into);
        };
        const std::string was = c.append ? file() : std::string();
        const auto out = save(table, before, counting, &early);
        ASSERT_FALSE(out.encodeError);
        ASSERT_EQ(out.writeError, 0);
        EXPECT_EQ(encoded, expectEncoded);
        const std::string written = file();

        // The same save with nothing encoded early, over the same first file.
        fs::remove_all(dir);
        fs::create_directories(dir);
        if (c.append) {
            const auto first = save(tableOf(count), nullptr);
            ASSERT_EQ(first.writeError, 0);
            ASSERT_EQ(file(), was);
            auto plain = std::make_shared<Table>(*first.rebased);
            for (const auto& key : keys) plain->insert_or_assign(key, table->at(key));
            ASSERT_EQ(save(plain, first.stored).writeError, 0);
            EXPECT_GT(written.size(), was.size());
            EXPECT_EQ(written.substr(0, was.size()), was);  // appended, not written whole
        } else {
            ASSERT_EQ(save(table, nullptr).writeError, 0);
            EXPECT_EQ(written, SessionIndex::sealed(serialList(*table)));
        }
        EXPECT_EQ(written, file());
        ASSERT_TRUE(out.rebased || c.append);
        if (out.rebased) EXPECT_EQ(*out.rebased, *table);
    }
}

TEST_F(IndexSaveTest, SaveWhoseEncodingFailsPartWayLeavesTheOldFileWhole) {
    const auto table = tableOf(kSources);
    const auto written = save(table, nullptr);
    ASSERT_EQ(written.writeError, 0);
    const std::string old = file();

    // Each source changed, the one named failing: its chunk in the first window, a later window, the
    // last; through a whole write, and through an append of a few changes.
    struct Case {
        int failing;
        int changed;  // every n-th source changed
    };
    for (const Case c : {Case{2, 1}, Case{777, 1}, Case{kSources - 1, 1}, Case{kSources - 1, 100}}) {
        SCOPED_TRACE(::testing::Message() << "failing " << c.failing << ", every " << c.changed << "-th changed");
        auto changed = std::make_shared<Table>(*written.rebased);
        for (int i = 0; i < kSources; i += c.changed) {
            CachedSource s = source(i, "2");
            changed->insert_or_assign(s.key, s);
        }
        CachedSource failing = source(c.failing, "2");
        changed->insert_or_assign(failing.key, failing);
        const std::string failingKey = failing.key;
        const auto outcome = save(changed, written.stored, [&failingKey](const CachedSource& s, Plist::FramedItems& into) {
            if (s.key == failingKey) throw std::runtime_error("planted");
            StoredFile::encodeFramed(s, into);
        });
        EXPECT_EQ(outcome.encodeError, std::optional<std::string>("planted"));
        EXPECT_EQ(outcome.writeError, 0);
        EXPECT_FALSE(outcome.stored);
        EXPECT_EQ(file(), old);
        EXPECT_EQ(names(), std::vector<std::string>{"claude.plist"});  // no temporary file left
    }
}

}  // namespace

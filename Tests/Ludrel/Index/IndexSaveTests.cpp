#include "Ludrel/Index/IndexSave.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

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
                            const IndexSave::Encode& encode = StoredFile::encodeFramed) {
        return IndexSave::save(dir.string(), "claude.plist", table, before, encode);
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

    // Every third source changed: written whole again, the others' records copied from the file
    // (the saved table's sources are the very values of the file's records), only the changed encoded.
    auto second = std::make_shared<Table>(*written.rebased);
    int changed = 0;
    for (int i = 0; i < kSources; i += 3, ++changed) {
        CachedSource s = source(i, "2");
        second->insert_or_assign(s.key, s);
    }
    std::atomic<int> encoded{0};
    const auto rewritten = save(second, written.stored, [&encoded](const CachedSource& s, Plist::FramedItems& into) {
        ++encoded;
        StoredFile::encodeFramed(s, into);
    });
    EXPECT_EQ(encoded.load(), changed);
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

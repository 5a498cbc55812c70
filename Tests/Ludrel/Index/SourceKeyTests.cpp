#include <gtest/gtest.h>

#include <filesystem>

#include "Ludrel/Index/SourceKey.h"
#include "Ludrel/Index/UnreadableSources.h"
#include "Ludrel/TestSupport.h"

namespace source_key_tests {

using namespace ludrel;
using ludrel::testing::TempDir;

namespace {
namespace fs = std::filesystem;

CachedSource sourceOf(const std::string& key, const std::string& title) {
    SessionSummary s(AgentID::kiro, title, StorageRef::file(key));
    s.title = title;
    return CachedSource(key, "v1", {s});
}
}  // namespace

// Keys whose row part holds "/" and "#", and stores whose folders hold "#": each key leads to its
// store, whether the store is a file, a symbolic link (one that loops among them) or gone.
TEST(SourceKey, TheStoreOfARowKeyWhateverItsRowHolds) {
    TempDir dir;
    const std::string plain = dir.file("kiro/data.sqlite3");
    const std::string hashed = dir.file("a#b/c#d/store.db");
    const std::string loop = dir.path() + "/loop/data.sqlite3";
    fs::create_directories(dir.path() + "/loop");
    fs::create_symlink(loop, loop);
    const std::string log = dir.file("logs/one#two.jsonl");
    struct Case {
        std::string key, file;
    };
    const Case cases[] = {
        {plain + "#k:/home/dev/lib", plain},
        {plain + "#k:/home/dev/a#b/lib#2", plain},
        {plain + "#", plain},
        {hashed + "#row/with#hash", hashed},
        {loop + "#k:/home/dev/lib", loop},
        {log, log},                                                    // a file's own key
        {dir.path() + "/gone/x.db#k:/a/b", dir.path() + "/gone/x.db"},  // the store gone
        {dir.path() + "/gone/plain.jsonl", dir.path() + "/gone/plain.jsonl"},
    };
    for (const Case& c : cases) EXPECT_EQ(SourceKey::file(c.key), c.file) << c.key;
}

// A Kiro conversation keyed by a folder path, its store a symbolic link loop: the keep rule finds the
// store, keeps the conversation and names the store in its sentence.
TEST(SourceKey, AnUnreadableStoreKeepsRowsWhoseKeysHoldSlashes) {
    TempDir dir;
    const std::string store = dir.path() + "/kiro-cli/data.sqlite3";
    fs::create_directories(dir.path() + "/kiro-cli");
    fs::create_symlink(store, store);
    const std::map<std::string, CachedSource> before = {
        {store + "#k:/home/dev/lib", sourceOf(store + "#k:/home/dev/lib", "c3")},
        {store + "#k:/home/dev/a#b", sourceOf(store + "#k:/home/dev/a#b", "c4")},
    };
    ScanOutput out;
    UnreadableSources::keep(before, out);
    ASSERT_EQ(out.sources.size(), 2u);
    EXPECT_EQ(out.sources[0].key, store + "#k:/home/dev/a#b");
    EXPECT_EQ(out.sources[1].key, store + "#k:/home/dev/lib");
    ASSERT_EQ(out.errors.size(), 1u);
    EXPECT_NE(out.errors[0].find("data.sqlite3 ("), std::string::npos) << out.errors[0];
    EXPECT_NE(out.errors[0].find("its sessions are kept as they were"), std::string::npos);
}

}  // namespace source_key_tests

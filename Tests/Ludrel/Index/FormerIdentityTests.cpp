/*
 * Exercises the move from a former data folder to a new one on real directories, then checks what
 * ended up on each side. The fixture only names the two folders, so each test builds its own
 * starting state before calling the move. A marker file in the new folder links the runs: it is
 * absent after a failed move, so the next call resumes, and once present it stops later calls from
 * touching the former folder.
 */
#include "Ludrel/Index/FormerIdentity.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace ludrel;

namespace {

class FormerIdentityTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X's in place with the name it created.
        char tmpl[] = "/tmp/ludrel-former-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        base = tmpl;
        oldDir = base / "Corvane";
        newDir = base / "Tovarin";
        marker = newDir / ".moved-from-Corvane";
    }
    void TearDown() override { fs::remove_all(base); }

    // Creates missing parents first, so writing the marker also creates the new folder.
    static void write(const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    // A missing file reads as an empty string, so comparing with non-empty text also proves that
    // the file exists.
    static std::string read(const fs::path& p) {
        std::ifstream in(p);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    int64_t move() { return FormerIdentity::moveSupport(oldDir.string(), newDir.string()); }

    fs::path base, oldDir, newDir, marker;
};

TEST_F(FormerIdentityTest, NothingToCarry) {
    EXPECT_EQ(move(), 0);
    EXPECT_FALSE(fs::exists(newDir));
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(FormerIdentityTest, MovesEverythingAndRemovesTheFormerFolder) {
    write(oldDir / "Index" / "v6" / "claude.plist", "old index");
    write(oldDir / "prefs.json", "{}");
    // A dot file, to show that hidden entries are carried and counted too: Index, prefs.json and
    // .hidden make 3.
    write(oldDir / ".hidden", "h");
    EXPECT_EQ(move(), 3);
    EXPECT_EQ(read(newDir / "Index" / "v6" / "claude.plist"), "old index");
    EXPECT_EQ(read(newDir / "prefs.json"), "{}");
    EXPECT_EQ(read(newDir / ".hidden"), "h");
    EXPECT_TRUE(fs::exists(marker));
    EXPECT_FALSE(fs::exists(oldDir));
}

// The count is 0, as with no former folder at all; the new folder and its marker tell the two
// outcomes apart.
TEST_F(FormerIdentityTest, EmptyFormerFolder) {
    fs::create_directories(oldDir);
    EXPECT_EQ(move(), 0);
    EXPECT_TRUE(fs::is_directory(newDir));
    EXPECT_TRUE(fs::exists(marker));
    EXPECT_FALSE(fs::exists(oldDir));
}

TEST_F(FormerIdentityTest, MarkerMeansDone) {
    write(marker, "");
    write(oldDir / "prefs.json", "{}");
    EXPECT_EQ(move(), 0);
    EXPECT_TRUE(fs::exists(oldDir / "prefs.json"));
    EXPECT_FALSE(fs::exists(newDir / "prefs.json"));
}

TEST_F(FormerIdentityTest, BothFoldersHoldDataNothingIsLost) {
    write(oldDir / "Index" / "v6" / "claude.plist", "old claude");
    write(oldDir / "Index" / "v6" / "codex.plist", "old codex");
    write(oldDir / "Index" / "v5" / "claude.plist", "older");
    write(oldDir / "deleted-transcripts.json", "old deletions");
    // The same name is a file on one side and a folder on the other, so the two can be neither
    // merged nor replaced without loss.
    write(oldDir / "Widgets", "a file where the new folder has a folder");
    write(newDir / "Index" / "v6" / "claude.plist", "new claude");
    write(newDir / "deleted-transcripts.json", "new deletions");
    write(newDir / "Widgets" / "snapshot.json", "new widgets");

    EXPECT_EQ(move(), 3);
    // The new folder's own items are kept as they were.
    EXPECT_EQ(read(newDir / "Index" / "v6" / "claude.plist"), "new claude");
    EXPECT_EQ(read(newDir / "deleted-transcripts.json"), "new deletions");
    EXPECT_EQ(read(newDir / "Widgets" / "snapshot.json"), "new widgets");
    // What it lacked came over.
    EXPECT_EQ(read(newDir / "Index" / "v6" / "codex.plist"), "old codex");
    EXPECT_EQ(read(newDir / "Index" / "v5" / "claude.plist"), "older");
    // What clashed stays in the former folder, untouched.
    EXPECT_EQ(read(oldDir / "Index" / "v6" / "claude.plist"), "old claude");
    EXPECT_EQ(read(oldDir / "deleted-transcripts.json"), "old deletions");
    EXPECT_EQ(read(oldDir / "Widgets"), "a file where the new folder has a folder");
    EXPECT_FALSE(fs::exists(oldDir / "Index" / "v5")) << "emptied folders are removed";
    // The marker is written even though clashing items stay behind, so they do not make the next
    // start try again.
    EXPECT_TRUE(fs::exists(marker));
}

TEST_F(FormerIdentityTest, AFailureHalfWayIsResumedAtTheNextStart) {
    write(oldDir / "a.json", "a");
    write(oldDir / "b.json", "b");
    write(oldDir / "c.json", "c");
    int moves = 0;
    // Stands in for the rename step: the first call really moves its item, the second throws
    // before touching anything.
    auto failSecond = [&](const std::string& from, const std::string& to) {
        if (++moves == 2) throw fs::filesystem_error("cannot rename", from, to, std::make_error_code(std::errc::io_error));
        fs::rename(from, to);
    };
    EXPECT_THROW(FormerIdentity::moveSupport(oldDir.string(), newDir.string(), failSecond), fs::filesystem_error);
    EXPECT_FALSE(fs::exists(marker));
    // Directory order is unspecified, so this counts entries instead of naming the one that moved.
    EXPECT_EQ(std::distance(fs::directory_iterator(newDir), fs::directory_iterator()), 1);

    // One of the three files is already across, leaving 2.
    EXPECT_EQ(move(), 2);
    for (const char* n : {"a.json", "b.json", "c.json"}) EXPECT_TRUE(fs::exists(newDir / n)) << n;
    EXPECT_TRUE(fs::exists(marker));
    EXPECT_FALSE(fs::exists(oldDir));
}

TEST_F(FormerIdentityTest, CarryOverLogsOneLineAndGoesOn) {
    write(oldDir / "prefs.json", "{}");
    // A regular file at the new folder's path makes the move fail.
    write(newDir, "a file where the folder should be");
    std::vector<std::string> lines;
    FormerIdentity::carryOver(base.string(), [&](const std::string& l) { lines.push_back(l); });
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 is a prefix test; the reason after the last colon is left open.
    EXPECT_EQ(lines[0].rfind("Tovarin: couldn't move " + oldDir.string() + ": ", 0), 0u) << lines[0];
    EXPECT_TRUE(fs::exists(oldDir / "prefs.json"));

    // Once the way is clear the next start carries it over, silently.
    fs::remove(newDir);
    // Drops the first run's line, so the check below covers the second run alone.
    lines.clear();
    FormerIdentity::carryOver(base.string(), [&](const std::string& l) { lines.push_back(l); });
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(fs::exists(newDir / "prefs.json"));
}

}  // namespace

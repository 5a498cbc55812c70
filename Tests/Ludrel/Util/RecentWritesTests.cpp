#include "Ludrel/Util/RecentWrites.h"

#include "Ludrel/TestSupport.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/SQLite.h"
#include "Support/SQLiteWriter.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <optional>

namespace recent_writes_tests {

using namespace ludrel;

namespace {

// Most tests write a home and at once scan it twice, checking what the second scan takes over: how
// soon after the writes a scan runs is the machine's, not the test's. They run with no window; the
// tests of the rule set their own.
class NoFileRecent : public ::testing::Environment {
public:
    void SetUp() override { window_.emplace(0); }
    void TearDown() override { window_.reset(); }

private:
    std::optional<RecentWrites::Window> window_;
};
[[maybe_unused]] ::testing::Environment* const noFileRecent = ::testing::AddGlobalTestEnvironment(new NoFileRecent);

constexpr int64_t kDay = int64_t{86'400'000'000'000};

void setTime(const std::string& path, std::chrono::seconds fromNow) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const struct timespec times[2] = {{now.tv_sec + fromNow.count(), now.tv_nsec}, {now.tv_sec + fromNow.count(), now.tv_nsec}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

struct stat statusOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st;
}

}  // namespace

TEST(RecentWrites, AFileIsRecentWithinTheWindowBeforeTheMomentTakenOrAfterIt) {
    ludrel::testing::TempDir d;
    const std::string file = d.file("f", "x");
    {
        const RecentWrites::Window hour(int64_t{3'600'000'000'000});
        const RecentWrites recent = RecentWrites::now();
        EXPECT_TRUE(recent.holdOf(statusOf(file)));  // written just now
        setTime(file, std::chrono::minutes(-30));
        EXPECT_TRUE(recent.holdOf(statusOf(file)));
        setTime(file, std::chrono::minutes(-90));
        EXPECT_FALSE(recent.holdOf(statusOf(file)));
        setTime(file, std::chrono::minutes(5));  // written after the moment
        EXPECT_TRUE(recent.holdOf(statusOf(file)));
        // Dated beyond the clock and its window (copied from a machine whose clock ran ahead): no
        // write gives that time again, so it is not read at every scan.
        setTime(file, std::chrono::minutes(90));
        EXPECT_FALSE(recent.holdOf(statusOf(file)));
        EXPECT_FALSE(recent.holdOf(nullptr));
        // A change stamp is judged by its status-change time, which every write moves.
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const int64_t nowNs = int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec, minute = int64_t{60'000'000'000};
        for (const auto& [minutes, held] : {std::pair{0, true}, {-30, true}, {-90, false}, {5, true}, {90, false}}) {
            FileFingerprint stamp;
            stamp.ctimeNs = nowNs + minutes * minute;
            stamp.mtimeMs = (nowNs - 120 * minute) / 1'000'000;  // the modification time set back does not count
            EXPECT_EQ(recent.holdOf(stamp), held) << minutes;
        }
    }
    // A file's stamps, full and short, are its fingerprint's texts, followed by a mark of their own
    // while it was written recently.
    {
        setTime(file, std::chrono::minutes(-90));
        const RecentWrites::Window hour(int64_t{3'600'000'000'000});
        const FileFingerprint settled = FileFingerprint::of(statusOf(file));
        EXPECT_EQ(RecentWrites::now().stamp(statusOf(file)), settled.text());
        EXPECT_EQ(RecentWrites::now().shortStamp(statusOf(file)), settled.shortText());
        std::ofstream(file, std::ios::app) << "y";
        const FileFingerprint fresh = FileFingerprint::of(statusOf(file));
        const RecentWrites recent = RecentWrites::now();
        const std::string full = recent.stamp(statusOf(file)), brief = recent.shortStamp(statusOf(file));
        EXPECT_TRUE(full.starts_with(fresh.text() + "~")) << full;
        EXPECT_TRUE(brief.starts_with(fresh.shortText() + "~")) << brief;
        EXPECT_NE(recent.shortStamp(statusOf(file)), brief);
    }
    // No window: nothing is recent, not even a file written after the moment.
    const RecentWrites none = RecentWrites::now();
    EXPECT_FALSE(none.holdOf(statusOf(file)));
    // The system's window is a few of its clock's ticks, and windows nest.
    {
        const RecentWrites::Window system(RecentWrites::defaultWindowNanos());
        EXPECT_EQ(RecentWrites::windowNanos(), RecentWrites::defaultWindowNanos());
        {
            const RecentWrites::Window day(kDay);
            EXPECT_EQ(RecentWrites::windowNanos(), kDay);
        }
        EXPECT_EQ(RecentWrites::windowNanos(), RecentWrites::defaultWindowNanos());
        setTime(file, std::chrono::seconds(-2));
        EXPECT_FALSE(RecentWrites::now().holdOf(statusOf(file)));
    }
    EXPECT_EQ(RecentWrites::windowNanos(), 0);
}

// A database's change key while it was written recently equals no other key, the next call's
// included, so a source read under it is read again; once settled the key is its plain stamp.
TEST(RecentWrites, ADatabaseWrittenRecentlyHasAKeyOfItsOwn) {
    ludrel::testing::TempDir d;
    const std::string db = d.path() + "/store.db";
    ludrel::testing::SQLiteWriter(db).exec("CREATE TABLE t(x); INSERT INTO t VALUES (1)");
    const std::string settled = SQLiteDB::fingerprint(db);
    EXPECT_EQ(settled.find('~'), std::string::npos);
    EXPECT_EQ(SQLiteDB::fingerprint(db), settled);

    const RecentWrites::Window day(kDay);
    const std::string first = SQLiteDB::fingerprint(db), second = SQLiteDB::fingerprint(db);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.starts_with(settled + "~")) << first;
    EXPECT_TRUE(second.starts_with(settled + "~")) << second;
}

}  // namespace recent_writes_tests

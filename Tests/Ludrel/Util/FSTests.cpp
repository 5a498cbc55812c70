#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/FolderStamps.h"
#include "Ludrel/Util/OpenFolder.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/SQLite.h"
#include "Ludrel/Util/Trash.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <system_error>
#include <thread>
#include "Ludrel/TestSupport.h"

namespace fs_tests {

using namespace ludrel;

namespace {

using ludrel::testing::TempDir;

void setMtime(const std::string& path, int64_t sec, long nsec) {
    struct timespec t[2] = {{0, UTIME_OMIT}, {sec, nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), t, 0), 0) << path;
}

std::vector<std::string> sortedNames(const std::vector<FS::Entry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name + (e.isDir ? "/" : ""));
    std::sort(out.begin(), out.end());
    return out;
}

using ludrel::testing::ScopedEnv;
using ludrel::testing::readText;

}  // namespace

TEST(FileFingerprint, ValuesTextAndStoredForm) {
    TempDir dir;
    const std::string p = dir.file("f", "0123456789");
    setMtime(p, 1, 500000000);
    const auto f = FileFingerprint::of(p);
    ASSERT_TRUE(f);
    struct stat st;
    ::stat(p.c_str(), &st);
    EXPECT_EQ(f->text(), "10|1500|" + std::to_string(st.st_ino) + "|" +
                             std::to_string(int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec));
    EXPECT_DOUBLE_EQ(f->mtime(), 1.5);
    setMtime(p, 2, 999999999);
    EXPECT_EQ(FileFingerprint::of(p)->mtimeMs, 2999);  // truncated, not rounded

    // A link describes its target; a missing item has none.
    const std::string link = dir.path() + "/link";
    ASSERT_EQ(::symlink(p.c_str(), link.c_str()), 0);
    EXPECT_EQ(FileFingerprint::of(link)->inode, uint64_t(st.st_ino));
    EXPECT_FALSE(FileFingerprint::of(dir.path() + "/missing"));
    EXPECT_TRUE(FileFingerprint::of(dir.path()));

    // Rewritten in place with its old size and modification time given back: the status-change
    // time still tells. (File times tick coarsely; the pause lets one tick pass.)
    const auto before = FileFingerprint::of(p);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ofstream(p, std::ios::binary | std::ios::in) << "9876543210";
    setMtime(p, 2, 999999999);
    const auto after = FileFingerprint::of(p);
    ASSERT_TRUE(before && after);
    EXPECT_EQ(after->size, before->size);
    EXPECT_EQ(after->mtimeMs, before->mtimeMs);
    EXPECT_EQ(after->inode, before->inode);
    EXPECT_NE(after->text(), before->text());

    // The short text, which begins stored keys of several readers, leaves the status-change time
    // out, in the very digits the full text has; the separators may be others.
    EXPECT_EQ(f->shortText(), f->text().substr(0, f->text().rfind('|')));
    EXPECT_EQ((FileFingerprint{0, 0, 0, 3}.shortText()), "0|0|0");
    EXPECT_EQ((FileFingerprint{INT64_MAX, INT64_MIN, UINT64_MAX, 0}.shortText()),
              "9223372036854775807|-9223372036854775808|18446744073709551615");
    std::array<char, FileFingerprint::kShortTextRoom> room;
    const FileFingerprint some{12, -1500, 7, 9};
    EXPECT_EQ(std::string(room.data(), some.shortText(room.data(), ':', '/')), "12:-1500/7");

    const FileFingerprint big{7, -5, 0xFFFFFFFFFFFFFFF0ull, 12};
    EXPECT_EQ(decodeRecord<FileFingerprint>(Plist::fromBinary(Plist::toBinary(encodeRecord(big)))), big);
    EXPECT_EQ(decodeRecord<FileFingerprint>(CodedJSON::fromJSON(CodedJSON::toJSON(encodeRecord(big)))), big);
    EXPECT_THROW(decodeRecord<FileFingerprint>(CodedJSON::fromJSON(R"({"size":1,"mtimeMs":2})")), CodingError);
    EXPECT_NE(std::hash<FileFingerprint>()(big), std::hash<FileFingerprint>()(FileFingerprint{7, -5, 1, 12}));
}

TEST(FSEntries, CacheFollowsTheFolder) {
    TempDir dir;
    const std::string f = dir.folder("d");
    dir.file("d/a");
    dir.file("d/.hidden");
    dir.folder("d/sub");
    ::symlink((f + "/sub").c_str(), (f + "/linkToSub").c_str());
    setMtime(f, 1000, 0);  // settled long ago, so the listing is kept
    EXPECT_EQ(sortedNames(FS::entries(f)), (std::vector<std::string>{".hidden", "a", "linkToSub", "sub/"}));

    // Added file: the folder's time changes, so it is listed again.
    dir.file("d/b");
    EXPECT_EQ(sortedNames(FS::entries(f)).size(), 5u);
    setMtime(f, 1000, 0);

    // Another folder with the same modification time but another inode.
    const std::string other = dir.folder("other");
    dir.file("other/z");
    setMtime(other, 1000, 0);
    std::filesystem::remove_all(f);
    std::filesystem::rename(other, f);
    EXPECT_EQ(sortedNames(FS::entries(f)), (std::vector<std::string>{"z"}));

    EXPECT_TRUE(FS::entries(dir.file("plain")).empty());
    EXPECT_TRUE(FS::entries(dir.path() + "/missing").empty());
    EXPECT_EQ(FS::children(f), (std::vector<std::string>{"z"}));
}

// A listing borrowed from the cache is the cache's own, and stays whole and unchanged in the hands of
// its holders (here on other threads, reading it all the while) as the folder changes and the cache
// takes each new listing; every call after a change sees it.
TEST(FSListing, AHeldListingStaysWholeWhileTheCacheTakesTheNew) {
    TempDir dir;
    const std::string f = dir.folder("d");
    dir.file("d/a");
    dir.file("d/b");
    setMtime(f, 1000, 0);
    const FS::Listing first = FS::listing(f);
    EXPECT_EQ(FS::listing(f), first);  // borrowed, not listed again or copied
    const std::vector<std::string> firstNames = sortedNames(*first);
    ASSERT_EQ(firstNames, (std::vector<std::string>{"a", "b"}));

    constexpr int kChanges = 40;
    std::atomic<int> made{0};
    std::atomic<bool> torn{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            while (made.load() < kChanges) {
                const int before = made.load();
                const FS::Listing held = FS::listing(f);
                const std::vector<std::string> names = sortedNames(*held);
                // Every file made before the call is there, and the listing does not move under its holder.
                if (names.size() < std::size_t(2 + before) || sortedNames(*held) != names) torn = true;
            }
        });
    for (int k = 0; k < kChanges; ++k) {
        dir.file("d/c" + std::to_string(k));
        setMtime(f, 1001 + k, 0);
        const FS::Listing now = FS::listing(f);
        EXPECT_EQ(now->size(), std::size_t(3 + k));
        made = k + 1;
    }
    for (std::thread& r : readers) r.join();
    EXPECT_FALSE(torn);
    EXPECT_EQ(sortedNames(*first), firstNames);
    EXPECT_EQ(FS::entries(f).size(), std::size_t(2 + kChanges));
}

// Two items created within one tick of the file-time clock, one before and one after a listing,
// leave the folder's time unchanged; a listing of a folder that changed just now must not be kept.
TEST(FSEntries, ListingOfAFreshlyChangedFolderIsNotKept) {
    TempDir dir;
    const std::string f = dir.folder("d");
    dir.file("d/first");
    struct stat before;
    ::stat(f.c_str(), &before);
    EXPECT_EQ(FS::entries(f).size(), 1u);
    dir.file("d/second");
    // Pretend the second creation fell into the same tick as the first.
    setMtime(f, before.st_mtim.tv_sec, before.st_mtim.tv_nsec);
    EXPECT_EQ(FS::entries(f).size(), 2u);
}

TEST(FSEntries, UnreadableFolderIsToldApartAndNotKept) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    TempDir dir;
    const std::string f = dir.folder("locked");
    dir.file("locked/a");
    setMtime(f, 1000, 0);
    ::chmod(f.c_str(), 0);
    EXPECT_TRUE(FS::entries(f).empty());
    EXPECT_EQ(FS::listable(f), std::errc::permission_denied);
    ::chmod(f.c_str(), 0700);  // permissions are not the modification time, yet it lists at once
    EXPECT_EQ(FS::entries(f).size(), 1u);
    EXPECT_FALSE(FS::listable(f));
    EXPECT_EQ(FS::listable(dir.path() + "/gone"), std::errc::no_such_file_or_directory);
}

// Items named like another program's files that are no regular files: every way in refuses them
// at once, with a sentence, and never blocks (a FIFO without a writer would block a plain open) nor
// reads without end (/dev/zero).
TEST(FSInputFile, RefusesWhatIsNoRegularFileWithoutBlocking) {
    TempDir dir;
    const std::string fifo = dir.path() + "/session.jsonl";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = dir.path() + "/zero.json";
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
    const std::string socketPath = dir.path() + "/state.sqlite";
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr), 0);
    const std::string folder = dir.folder("folder.jsonl");

    for (const std::string& path : {fifo, zero, socketPath, folder}) {
        SCOPED_TRACE(path);
        FS::InputFile file(path);
        EXPECT_FALSE(file.isOpen());
        // A socket cannot even be opened; the others are refused by their type.
        if (path != socketPath) {
            EXPECT_EQ(file.error(), FS::notARegularFile());
        }
        std::string bytes = "old";
        EXPECT_TRUE(FS::readWhole(path, bytes));
        EXPECT_TRUE(bytes.empty());
        EXPECT_FALSE(FS::readJSON(path));
        EXPECT_TRUE(JSONL::tailObjects(path, 1 << 20).empty());
        try {
            JSONL::forEachLine(path, 0, [](std::string_view) { return true; });
            ADD_FAILURE() << "read lines of no file";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), file.error());
        }
        EXPECT_THROW(SQLiteDB::openForReading(path), SQLiteError);
    }
    EXPECT_EQ(FS::couldNotRead(fifo, FS::notARegularFile()), "Could not read " + fifo + ": not a regular file.");
    ::close(sock);

    // A walk returns the ones its filter takes without opening them (the scan that gets them says it
    // skipped them), beside regular files and links to them; the folder is no file.
    const std::string log = dir.file("real.jsonl", "{}\n");
    ASSERT_EQ(::symlink(log.c_str(), (dir.path() + "/linked.jsonl").c_str()), 0);
    auto found = FS::find(dir.path(), 0, false, [](const std::string&) { return true; });
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{dir.path() + "/linked.jsonl", log, fifo, socketPath, zero}));
}

TEST(FSInputFile, WholeFileReadsAreCapped) {
    TempDir dir;
    const std::string small = dir.file("small.json", "[1, 2]");
    std::string bytes;
    EXPECT_FALSE(FS::readWhole(small, bytes));
    EXPECT_EQ(bytes, "[1, 2]");
    EXPECT_EQ(FS::readWhole(small, bytes, 5), FS::fileTooLarge());
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(FS::readWhole(small, bytes, 6));

    // Past the default cap a side file is refused, sparse or not.
    const std::string big = dir.path() + "/big.json";
    {
        std::ofstream out(big, std::ios::binary);
        out.seekp(FS::kMaxWholeFileBytes);
        out << "]";
    }
    EXPECT_EQ(FS::readWhole(big, bytes), FS::fileTooLarge());
    EXPECT_EQ(FS::couldNotRead(big, FS::fileTooLarge()), "Could not read " + big + ": larger than 16 MiB.");
    EXPECT_EQ(FS::readWhole(dir.path() + "/missing", bytes), std::errc::no_such_file_or_directory);
}

TEST(FSDisplayPath, RepairsOnlyWhatIsShown) {
    EXPECT_EQ(FS::displayPath("/home/j\xc3\xbcrgen/a"), "/home/j\xc3\xbcrgen/a");
    EXPECT_EQ(FS::displayPath("/home/j\xfcrgen/caf\xe9"), "/home/j\xef\xbf\xbdrgen/caf\xef\xbf\xbd");
    EXPECT_EQ(FS::displayPath("\xed\xa0\x80"), "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");  // a surrogate
    EXPECT_EQ(FS::displayPath("\xf0\x9f\x98\x80"), "\xf0\x9f\x98\x80");
}

TEST(FSFind, DepthHiddenAndLinks) {
    TempDir dir;
    const std::string root = dir.folder("r");
    dir.file("r/top.jsonl");
    dir.file("r/top.txt");
    dir.file("r/.hidden.jsonl");
    dir.file("r/.dot/in.jsonl");
    dir.file("r/one/mid.jsonl");
    dir.file("r/one/two/deep.jsonl");
    ::symlink(root.c_str(), (root + "/one/loop").c_str());  // would recurse forever if followed
    const auto jsonl = [](const std::string& p) { return p.size() > 6 && p.substr(p.size() - 6) == ".jsonl"; };
    const auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(FS::find(root, 0, false, jsonl), (std::vector<std::string>{root + "/top.jsonl"}));
    EXPECT_EQ(sorted(FS::find(root, 1, false, jsonl)),
              sorted({root + "/top.jsonl", root + "/one/mid.jsonl"}));
    EXPECT_EQ(sorted(FS::find(root, 1, true, jsonl)),
              sorted({root + "/top.jsonl", root + "/.hidden.jsonl", root + "/.dot/in.jsonl", root + "/one/mid.jsonl"}));
    EXPECT_EQ(FS::find(root, 5, false, jsonl).size(), 3u);
    EXPECT_TRUE(FS::find(root + "/missing", 5, true, jsonl).empty());
    EXPECT_EQ(FS::find(root + "/", 0, false, jsonl), (std::vector<std::string>{root + "//top.jsonl"}));
}

// The walk with folders of one depth listed side by side gives the plain walk's paths in its order,
// whichever order and threads the folders are walked on.
TEST(FSFind, FoldersWalkedSideBySideGiveThePlainWalksPathsInItsOrder) {
    TempDir dir;
    const std::string root = dir.folder("r");
    for (const char* f : {"r/top.jsonl", "r/2026/a.jsonl", "r/2026/11/b.jsonl", "r/2026/11/01/c.jsonl", "r/2026/11/01/d.txt",
                          "r/2026/11/02/e.jsonl", "r/2026/11/02/deep/f.jsonl", "r/2026/12/03/g.jsonl", "r/2025/01/09/h.jsonl",
                          "r/.hidden/01/i.jsonl", "r/2026/11/.dot/j.jsonl", "r/zz.jsonl"})
        dir.file(f);
    dir.folder("r/2026/11/empty");
    ASSERT_EQ(::mkfifo((root + "/2026/11/fifo.jsonl").c_str(), 0600), 0);
    ::symlink((root + "/2026").c_str(), (root + "/2026/11/loop").c_str());
    const auto jsonl = [](const std::string& p) { return p.ends_with(".jsonl"); };
    // Last folder first, each on a thread of its own.
    const FS::SideBySide backwards = [](std::size_t count, const std::function<void(std::size_t)>& one) {
        std::vector<std::thread> threads;
        for (std::size_t i = count; i-- > 0;) threads.emplace_back(one, i);
        for (auto& t : threads) t.join();
    };
    for (const int maxDepth : {0, 1, 2, 3, 4, 9})
        for (const bool hidden : {false, true})
            for (const int spread : {1, 2, 3, 4, 7}) {
                const auto plain = FS::find(root, maxDepth, hidden, jsonl);
                EXPECT_EQ(FS::find(root, maxDepth, hidden, jsonl, spread, backwards), plain)
                    << "depth " << maxDepth << ", hidden " << hidden << ", spread at " << spread;
            }
    EXPECT_EQ(FS::find(root, 4, false, jsonl, 3, backwards).size(), 10u);  // the FIFO too; i and j are hidden
    EXPECT_TRUE(FS::find(root + "/missing", 4, true, jsonl, 3, backwards).empty());
}

TEST(FSProbes, ExistsIsDirMtimeReadJSON) {
    TempDir dir;
    const std::string n = dir.file("n.json", "42");
    EXPECT_TRUE(FS::exists(n));
    EXPECT_FALSE(FS::isDir(n));
    EXPECT_TRUE(FS::isDir(dir.path()));
    EXPECT_FALSE(FS::exists(dir.path() + "/missing"));
    ::symlink("missing-target", (dir.path() + "/dangling").c_str());
    EXPECT_FALSE(FS::exists(dir.path() + "/dangling"));
    setMtime(n, 10, 999999999);
    EXPECT_DOUBLE_EQ(*FS::mtime(n), 10.999);
    EXPECT_FALSE(FS::mtime(dir.path() + "/missing"));

    EXPECT_EQ(FS::readJSON(n), JSONValue(42));
    EXPECT_FALSE(FS::readJSON(dir.file("empty.json")));
    EXPECT_FALSE(FS::readJSON(dir.file("bad.json", "{")));
    EXPECT_FALSE(FS::readJSON(dir.path()));
    EXPECT_EQ(FS::readJSON(dir.file("o.json", R"({"a":[1]})"))->dict()->arr("a")->size(), 1u);
}

TEST(FSAppendLine, SeparatorAndRestoredTime) {
    TempDir dir;
    struct Case {
        std::string before, after;
    };
    for (const Case& c : std::vector<Case>{{"", "{\"r\":1}\n"},
                                           {"{\"a\":1}\n", "{\"a\":1}\n{\"r\":1}\n"},
                                           {"{\"a\":1}", "{\"a\":1}\n{\"r\":1}\n"}}) {
        const std::string p = dir.file("log.jsonl", c.before);
        setMtime(p, 1700000000, 123456789);
        FS::appendLinePreservingTimes(p, "{\"r\":1}");
        EXPECT_EQ(readText(p), c.after);
        struct stat st;
        ::stat(p.c_str(), &st);
        EXPECT_EQ(st.st_mtim.tv_sec, 1700000000);
        EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
    }
    const std::string missing = dir.path() + "/missing.jsonl";
    EXPECT_THROW(FS::appendLinePreservingTimes(missing, "x"), std::system_error);
    EXPECT_FALSE(FS::exists(missing));
}

// Asked to write only after a finished line, a file whose last line is still being written gets
// nothing and keeps its time; an empty file or one ending with a line feed gets the line.
TEST(FSAppendLine, OnlyAfterFinishedLine) {
    TempDir dir;
    struct Case {
        std::string before;
        bool written;
    };
    for (const Case& c : std::vector<Case>{{"", true}, {"{\"a\":1}\n", true}, {"{\"a\":1}\n{\"b\":", false}, {"\n", true}}) {
        SCOPED_TRACE(c.before);
        const std::string p = dir.file("log.jsonl", c.before);
        setMtime(p, 1700000000, 5);
        const bool wrote =
            FS::appendLine(p, "{\"r\":1}", FS::AppendOptions{.keepModificationTime = true, .onlyAfterFinishedLine = true});
        EXPECT_EQ(wrote, c.written);
        EXPECT_EQ(readText(p), c.written ? c.before + "{\"r\":1}\n" : c.before);
        struct stat st;
        ::stat(p.c_str(), &st);
        EXPECT_EQ(st.st_mtim.tv_sec, 1700000000);
    }
}

TEST(FSAppendLine, CreatesOnlyWhenAskedAndRefusesWhatIsNoFile) {
    TempDir dir;
    const std::string made = dir.path() + "/session_index.jsonl";
    FS::appendLine(made, "{\"id\":\"a\"}", FS::AppendOptions{.create = true});
    EXPECT_EQ(readText(made), "{\"id\":\"a\"}\n");
    struct stat st;
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0644u & ~mask);
    // Without keepModificationTime the write's own time stands.
    setMtime(made, 1700000000, 0);
    FS::appendLine(made, "{\"id\":\"b\"}", FS::AppendOptions{.create = true});
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    EXPECT_GT(st.st_mtim.tv_sec, 1700000000);
    EXPECT_EQ(readText(made), "{\"id\":\"a\"}\n{\"id\":\"b\"}\n");

    // A FIFO named like the file is refused at once, never waited on, and gets nothing.
    const std::string fifo = dir.path() + "/fifo.jsonl";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_THROW(FS::appendLine(fifo, "x", FS::AppendOptions{.create = true}), FS::OpenError);
    EXPECT_THROW(FS::appendLine(dir.path(), "x"), FS::OpenError);
    EXPECT_THROW(FS::appendLine(dir.path() + "/missing.jsonl", "x"), FS::OpenError);
    EXPECT_FALSE(FS::exists(dir.path() + "/missing.jsonl"));
}

TEST(FSWriteAtomically, ReplacesWholeAndLeavesNoTemporary) {
    TempDir dir;
    const std::string p = dir.file("state.json", "old");
    const uint64_t inode = FileFingerprint::of(p)->inode;
    std::string seen;
    auto content = [](int fd) { return FS::writeAll(fd, "new bytes"); };
    EXPECT_FALSE(FS::writeAtomically(p, content, [&](int fd) {
        // Called on the synced temporary file, before it takes the name.
        seen = std::string(9, '\0');
        EXPECT_EQ(::pread(fd, seen.data(), seen.size(), 0), 9);
        EXPECT_EQ(readText(p), "old");
    }));
    EXPECT_EQ(seen, "new bytes");
    EXPECT_EQ(readText(p), "new bytes");
    EXPECT_NE(FileFingerprint::of(p)->inode, inode) << "a new file took the name";
    EXPECT_EQ(FS::children(dir.path()), (std::vector<std::string>{"state.json"}));

    // A writer that fails: its error, and the file as it was.
    EXPECT_EQ(FS::writeAtomically(p, [](int fd) { const int err = FS::writeAll(fd, "part"); return err ? err : ENOSPC; }), std::errc::no_space_on_device);
    EXPECT_EQ(readText(p), "new bytes");
    // A folder that cannot take the temporary file: the error, and the path as it was.
    const std::string missing = dir.path() + "/gone/state.json";
    EXPECT_EQ(FS::writeAtomically(missing, "x"), std::errc::no_such_file_or_directory);
    // A folder in the way of the rename: the temporary file goes again.
    const std::string folder = dir.path() + "/taken";
    std::filesystem::create_directories(folder + "/inside");
    EXPECT_TRUE(FS::writeAtomically(folder, "x"));
    EXPECT_TRUE(FS::isDir(folder));
    std::vector<std::string> names = FS::children(dir.path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"state.json", "taken"}));
    // Unsynced, the same file under the same name, and no temporary left.
    EXPECT_FALSE(FS::writeAtomically(p, "unsynced", std::nullopt, FS::Sync::nothing));
    EXPECT_EQ(readText(p), "unsynced");
    EXPECT_EQ(FS::children(dir.path()).size(), 2u);
}

TEST(FSWriteAtomically, StaleTemporariesGoUnlessHeld) {
    TempDir dir;
    const std::string p = dir.file("list.json", "[]");
    const std::string stale = dir.file(".list.json.tmp-Ab12Cd", "half");
    const std::string held = dir.file(".list.json.tmp-Ef34Gh", "being written");
    const std::string other = dir.file(".other.json.tmp-Ij56Kl", "not ours");
    const int fd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    FS::removeStaleTemporaries(p);
    ::close(fd);
    EXPECT_FALSE(FS::exists(stale));
    EXPECT_TRUE(FS::exists(held));
    EXPECT_TRUE(FS::exists(other));
    EXPECT_TRUE(FS::exists(p));
}

// The agent keeps appending to its log while the user renames a session: no line of either
// writer may be cut or overwritten.
TEST(FSAppendLine, ConcurrentWriterLosesNothing) {
    TempDir dir;
    const std::string p = dir.file("live.jsonl", "{\"start\":true}\n");
    const std::string agentLine = "{\"type\":\"assistant\",\"text\":\"" + std::string(200, 'a') + "\"}\n";
    std::atomic<bool> go{false};
    std::thread agent([&] {
        const int fd = ::open(p.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        while (!go) std::this_thread::yield();
        for (int i = 0; i < 10000; ++i) ASSERT_EQ(::write(fd, agentLine.data(), agentLine.size()), ssize_t(agentLine.size()));
        ::close(fd);
    });
    go = true;
    for (int i = 0; i < 100; ++i) FS::appendLinePreservingTimes(p, "{\"type\":\"custom-title\",\"n\":" + std::to_string(i) + "}");
    agent.join();

    std::istringstream lines(readText(p));
    std::string line;
    int agents = 0, ours = 0, other = 0;
    while (std::getline(lines, line)) {
        if (line + "\n" == agentLine) ++agents;
        else if (line.rfind("{\"type\":\"custom-title\",\"n\":", 0) == 0 && JSONText::parseObject(line)) ++ours;
        // A separator taken while the agent's write is half-way through a page boundary can leave
        // an empty line, which every reader skips; anything else would be a corrupted record.
        else if (line != "{\"start\":true}" && !line.empty()) ++other;
    }
    EXPECT_EQ(agents, 10000);
    EXPECT_EQ(ours, 100);
    EXPECT_EQ(other, 0);
}

TEST(FSTrash, MovesIntoTheHomeTrashWithInfoAndNeverCollides) {
    TempDir dir;
    const std::string data = dir.folder("data");
    ScopedEnv xdg("XDG_DATA_HOME", data);
    const std::string trash = data + "/Trash";

    const std::string a = dir.file("work/My Notes%.txt", "first");
    const std::string got = FS::trash(a);
    EXPECT_EQ(got, trash + "/files/My Notes%.txt");
    EXPECT_FALSE(FS::exists(a));
    EXPECT_EQ(readText(got), "first");
    const std::string info = readText(trash + "/info/My Notes%.txt.trashinfo");
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + Trash::percentEncodePath(dir.path()) + "/work/My%20Notes%25.txt\nDeletionDate=", 0), 0u)
        << info;
    EXPECT_EQ(info.size(), std::string("[Trash Info]\nPath=\nDeletionDate=YYYY-MM-DDThh:mm:ss\n").size() +
                               Trash::percentEncodePath(dir.path() + "/work/My Notes%.txt").size());

    // Same name again, then a folder of that name: each gets a name of its own.
    dir.file("work/My Notes%.txt", "second");
    EXPECT_EQ(FS::trash(dir.path() + "/work/My Notes%.txt"), trash + "/files/My Notes%.2.txt");
    dir.file("work/My Notes%.txt/inside", "third");
    EXPECT_EQ(FS::trash(dir.path() + "/work/My Notes%.txt/"), trash + "/files/My Notes%.3.txt");
    EXPECT_EQ(readText(trash + "/files/My Notes%.txt"), "first");
    EXPECT_EQ(readText(trash + "/files/My Notes%.2.txt"), "second");
    EXPECT_EQ(readText(trash + "/files/My Notes%.3.txt/inside"), "third");
    EXPECT_TRUE(FS::exists(trash + "/info/My Notes%.3.txt.trashinfo"));

    // A link goes to the trash itself, its target stays.
    const std::string target = dir.file("work/target", "t");
    ::symlink(target.c_str(), (dir.path() + "/work/link").c_str());
    FS::trash(dir.path() + "/work/link");
    EXPECT_EQ(readText(target), "t");
    struct stat st;
    EXPECT_EQ(::lstat((trash + "/files/link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    EXPECT_THROW(FS::trash(dir.path() + "/work/missing"), std::system_error);
}

TEST(FSTrash, FailsRatherThanDeletingWhenNoTrashCanTakeIt) {
    TempDir dir;
    const std::string blocked = dir.file("data/Trash", "a file where the trash folder should be");
    const std::string item = dir.file("work/keep.txt", "precious");
    EXPECT_THROW(Trash::moveToTrash(item, blocked), std::system_error);
    EXPECT_EQ(readText(item), "precious");
    EXPECT_THROW(Trash::moveToTrash(dir.path() + "/data/Trash", dir.path() + "/data/Trash"), std::system_error);
}

TEST(FSTrash, ItemOnAnotherFileSystemGoesToThatFileSystemsTrash) {
    struct stat tmp, shm;
    if (::stat("/tmp", &tmp) != 0 || ::stat("/dev/shm", &shm) != 0 || tmp.st_dev == shm.st_dev || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "needs /dev/shm on its own writable file system";
    TempDir home("/tmp");  // the home trash lives on /tmp's file system
    TempDir away("/dev/shm");
    const std::string item = away.path() + "/other-device.txt";
    std::ofstream(item) << "keep me";
    const std::string got = Trash::moveToTrash(item, home.path() + "/Trash");
    const std::string topTrash = "/dev/shm/.Trash-" + std::to_string(::getuid());
    EXPECT_EQ(got.rfind(topTrash + "/files/other-device", 0), 0u) << got;
    EXPECT_FALSE(FS::exists(item));
    EXPECT_EQ(readText(got), "keep me");
    EXPECT_FALSE(FS::exists(home.path() + "/Trash/files/other-device.txt"));
    const std::string name = got.substr(got.rfind('/') + 1);
    const std::string infoPath = topTrash + "/info/" + name + ".trashinfo";
    // Relative to the top directory, as top-directory trashes record it.
    EXPECT_NE(readText(infoPath).find("\nPath=" + away.path().substr(std::string("/dev/shm/").size()) + "/other-device.txt\n"),
              std::string::npos);
    ::unlink(got.c_str());
    ::unlink(infoPath.c_str());
}

TEST(FSTrash, PercentEncoding) {
    EXPECT_EQ(Trash::percentEncodePath("/home/u/a b/ü#?%.txt"), "/home/u/a%20b/%C3%BC%23%3F%25.txt");
    EXPECT_EQ(Trash::percentEncodePath("A-z_0.9~/"), "A-z_0.9~/");
}

// Either way of taking a folder's stats, from the top or from an open folder above the items, answers
// as a stat of each path does: a file, a link to one, a folder, an item the folder lacks, one in a
// folder that is gone, and a file made in the folder after it was first taken (seen once the folder
// is taken again).
TEST(FolderStamps, AnswerAsAStatOfThePath) {
    ludrel::testing::TempDir dir;
    const std::string f = dir.folder("f");
    dir.file("f/log", "abc");
    dir.file("f/side", "x");
    dir.folder("f/sub");
    ASSERT_EQ(::symlink((f + "/log").c_str(), (f + "/link").c_str()), 0);
    const OpenFolder top(dir.path()), self(f);
    int round = 0;
    for (const OpenFolder* base : {static_cast<const OpenFolder*>(nullptr), &top, &self}) {
        for (const FolderStamps::Listing listing : {FolderStamps::Listing::no, FolderStamps::Listing::yes}) {
            const std::string newerName = "f/newer" + std::to_string(round++);
            const std::string newer = dir.path() + "/" + newerName;
            for (bool made : {false, true}) {
                if (made) dir.file(newerName, "later");
                FolderStamps stamps(listing);
                stamps.under(base);
                for (const std::string& path : {f + "/log", f + "/side", f + "/link", f + "/sub", f + "/missing", newer,
                                                dir.path() + "/gone/log", f + "/log/below"}) {
                    struct stat st;
                    const bool exists = ::stat(path.c_str(), &st) == 0;
                    const std::optional<struct stat> got = stamps.status(path);
                    ASSERT_EQ(got.has_value(), exists) << path;
                    if (!exists) continue;
                    EXPECT_EQ(got->st_ino, st.st_ino) << path;
                    EXPECT_EQ(got->st_mode, st.st_mode) << path;
                    EXPECT_EQ(FileFingerprint::of(*got), FileFingerprint::of(st)) << path;
                }
                EXPECT_TRUE(stamps.enter(f));
                EXPECT_TRUE(stamps.enter(f + "/sub"));
                EXPECT_FALSE(stamps.enter(f + "/log"));
                EXPECT_FALSE(stamps.enter(dir.path() + "/gone"));
            }
        }
    }
}

}  // namespace fs_tests

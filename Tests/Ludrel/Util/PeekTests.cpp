/*
 * Pins down the edge cases of the Peek functions, which read the bytes ending at an offset, take
 * the newest modification time among paths, pick the type from a JSON line and test a prefix. The
 * file tests build real files in a temporary directory; the others run on literal strings. An
 * absent result means failure or no match and stays distinct from an empty string, a valid answer.
 */
#include "Ludrel/Util/Peek.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include "Ludrel/TestSupport.h"

namespace peek_tests {

using namespace ludrel;

namespace {
using ludrel::testing::TempDir;
void setMtime(const std::string& path, int64_t sec, long nsec) {
    // UTIME_OMIT leaves the access time as it is, so just the modification time is set.
    struct timespec t[2] = {{0, UTIME_OMIT}, {sec, nsec}};
    ::utimensat(AT_FDCWD, path.c_str(), t, 0);
}
}  // namespace

TEST(PeekBytesBefore, TailReads) {
    TempDir dir;
    const std::string p = dir.file("f", "0123456789abcdef");
    const std::string missing = dir.path() + "/missing";
    // An end offset of zero or less gives empty text even for a missing file, whereas a zero count
    // at a positive offset still needs the file to exist.
    EXPECT_EQ(Peek::bytesBefore(0, 64, missing), "");
    EXPECT_EQ(Peek::bytesBefore(-5, 64, missing), "");
    EXPECT_EQ(Peek::bytesBefore(10, 64, p), "0123456789");
    // The count is taken back from the end offset: 16 - 4 = 12, so bytes 12 to 15 are returned.
    EXPECT_EQ(Peek::bytesBefore(16, 4, p), "cdef");
    EXPECT_EQ(Peek::bytesBefore(5, 0, p), "");
    EXPECT_FALSE(Peek::bytesBefore(5, 0, missing));
    EXPECT_FALSE(Peek::bytesBefore(17, 4, p));
    EXPECT_FALSE(Peek::bytesBefore(5, 4, missing));
    // A FIFO at the path is not opened for reading (that would wait for a writer).
    const std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(Peek::bytesBefore(4, 4, fifo));
    EXPECT_FALSE(Peek::bytesBefore(4, 4, dir.path()));
}

TEST(PeekNewestMtime, SkipsMissingAndTruncatesToMillis) {
    TempDir dir;
    const std::string a = dir.file("a", "x"), b = dir.file("b", "y");
    setMtime(a, 100, 999999999);
    setMtime(b, 50, 0);
    EXPECT_FALSE(Peek::newestMtime({}));
    EXPECT_FALSE(Peek::newestMtime({dir.path() + "/none"}));
    // 100.999999999 s is cut to 100.999; rounding to milliseconds would give 101. The missing path
    // between the two files does not end the scan.
    EXPECT_DOUBLE_EQ(*Peek::newestMtime({b, dir.path() + "/none", a}), 100.999);
    EXPECT_DOUBLE_EQ(*Peek::newestMtime({b}), 50.0);
}

TEST(PeekRecordType, Table) {
    struct Case {
        std::string line;
        std::optional<std::string> type;
    };
    // These sit on either side of the length limit: 63 bytes are returned, 64 give no type.
    const std::string long63(63, 't'), long64(64, 't');
    const std::vector<Case> cases = {
        {R"({"type":"user","x":1})", "user"},
        {R"({"type":"","x":1})", ""},                      // 11 bytes or more, empty value
        {R"({"type":"u)", std::nullopt},                    // exactly 10 bytes
        {R"({ "type":"user"})", std::nullopt},               // space after the brace
        {R"({"id":1,"type":"user"})", std::nullopt},         // not the first key
        {"{\"type\":\"" + long63 + "\"}", long63},
        {"{\"type\":\"" + long64 + "\"}", std::nullopt},
        {R"({"type":"a\"b"})", "a\\"},                      // no escape handling: the first quote ends it
        {"{\"type\":\"\xff" "ok\"}", "\xEF\xBF\xBD" "ok"},  // invalid UTF-8 replaced
        {"{\"type\":\"caf\xc3\xa9\"}", "caf\xc3\xa9"},
    };
    for (const auto& c : cases) EXPECT_EQ(Peek::recordType(c.line), c.type) << c.line;
}

TEST(PeekHasPrefix, Table) {
    EXPECT_TRUE(Peek::hasPrefix("", ""));
    EXPECT_TRUE(Peek::hasPrefix("abc", ""));
    EXPECT_FALSE(Peek::hasPrefix("abc", "abcd"));
    EXPECT_TRUE(Peek::hasPrefix("abcd", "abc"));
    EXPECT_FALSE(Peek::hasPrefix("abd", "abc"));
}

}  // namespace peek_tests

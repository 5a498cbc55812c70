/*
 * Checks the mark that tells whether a file has only grown since an offset was recorded. A mark is
 * two FNV-1a hashes of the bytes before the offset: the head covers up to the first 4096, the tail
 * up to the last 256. The tests take a mark with of, change the file, then ask holds with the same
 * offset, and also check hashing from kept bytes and the stored forms.
 */
#include "Ludrel/Util/AppendMark.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <utility>

namespace append_mark_tests {

using namespace ludrel;

namespace {

// Owns one uniquely named file and deletes it when it goes out of scope; write replaces the
// content, append adds to it.
class TempFile {
public:
    explicit TempFile(const std::string& content) {
        char tmpl[] = "/tmp/ludrel-mark-XXXXXX";
        const int fd = ::mkstemp(tmpl);
        ::close(fd);
        path_ = tmpl;
        write(content);
    }
    ~TempFile() { std::filesystem::remove(path_); }
    void write(const std::string& content) const { std::ofstream(path_, std::ios::binary) << content; }
    void append(const std::string& content) const { std::ofstream(path_, std::ios::binary | std::ios::app) << content; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Steps of 7 through 26 letters give a, h, o, v, c and so on, repeating only every 26 bytes, so
// hashing a slightly shifted range gives a different value.
std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char('a' + (i * 7) % 26);
    return s;
}

}  // namespace

TEST(AppendMark, FNV1aKnownValues) {
    EXPECT_EQ(AppendMark::fnv(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(AppendMark::fnv("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(AppendMark::fnv("foobar"), 0x85944171f73967e8ull);
}

TEST(AppendMark, CoversHeadAndTailBytes) {
    const std::string content = pattern(10000);
    TempFile f(content);
    const auto at0 = AppendMark::of(f.path(), 0);
    ASSERT_TRUE(at0);
    // With no bytes before the offset, both parts keep the hash's starting value.
    EXPECT_EQ(at0->head, AppendMark::kOffsetBasis);
    EXPECT_EQ(at0->tail, AppendMark::kOffsetBasis);
    const auto at100 = AppendMark::of(f.path(), 100);
    EXPECT_EQ(at100->head, AppendMark::fnv(content.substr(0, 100)));
    // Below 256 bytes the head and tail cover the same range, so their hashes agree.
    EXPECT_EQ(at100->head, at100->tail);
    const auto at5000 = AppendMark::of(f.path(), 5000);
    EXPECT_EQ(at5000->head, AppendMark::fnv(content.substr(0, 4096)));
    // The tail ends at the offset: 5000 - 256 = 4744.
    EXPECT_EQ(at5000->tail, AppendMark::fnv(content.substr(4744, 256)));

    EXPECT_FALSE(AppendMark::of(f.path(), 10001));
    // An offset equal to the file's size is allowed; one byte more gives no mark.
    EXPECT_TRUE(AppendMark::of(f.path(), 10000));
    EXPECT_FALSE(AppendMark::of(f.path(), -1));
    EXPECT_FALSE(AppendMark::of("/nonexistent/x", 0));
    EXPECT_FALSE(AppendMark::holds(at0, "/nonexistent/x", 0));
    TempFile empty("");
    EXPECT_EQ(AppendMark::of(empty.path(), 0), at0);
}

// The kept bytes give each part's own hash whichever part is longer, the two hashed side by side.
TEST(AppendMark, KeptBytesHashEachPartAlone) {
    const std::string content = pattern(5000);
    const std::pair<size_t, size_t> sizes[] = {{0, 0}, {0, 3}, {3, 0}, {1, 1}, {100, 100}, {4096, 256}, {4096, 0}, {7, 256}, {255, 256}};
    for (const auto& [head, tail] : sizes) {
        AppendMark::Bytes kept;
        // The two parts lie back to back, and headSize alone says where the tail begins.
        kept.bytes = content.substr(0, head) + content.substr(4000, tail);
        kept.headSize = head;
        const AppendMark mark = kept.mark();
        EXPECT_EQ(mark.head, AppendMark::fnv(content.substr(0, head))) << head << "+" << tail;
        EXPECT_EQ(mark.tail, AppendMark::fnv(content.substr(4000, tail))) << head << "+" << tail;
    }
}

// Appending leaves a mark holding; a rewrite in the covered bytes breaks it.
TEST(AppendMark, TellsAppendedFromRewritten) {
    const std::string content = pattern(10000);
    TempFile f(content);
    // The last offset is the file's full size, so the appended text starts right at it.
    const int64_t offsets[] = {11, 300, 6100, 9000, 10000};
    std::vector<std::optional<AppendMark>> marks;
    for (int64_t o : offsets) marks.push_back(AppendMark::of(f.path(), o));

    f.append("{\"more\":1}\n");
    for (size_t i = 0; i < marks.size(); ++i) EXPECT_TRUE(AppendMark::holds(marks[i], f.path(), offsets[i])) << offsets[i];
    EXPECT_FALSE(AppendMark::holds(std::nullopt, f.path(), 100));

    struct Case {
        size_t changedByte;
        int64_t offset;
        bool holds;
    };
    // At offset 9000 the head covers bytes 0 to 4095 and the tail 8744 to 8999, so a change at
    // 6000 goes unnoticed and the mark holds. At 6100 the tail starts at 5844 and catches it; at
    // 300 the change lies past the offset.
    for (const Case& c : std::vector<Case>{{10, 11, false}, {10, 300, false}, {10, 9000, false},
                                           {6000, 9000, true}, {6000, 6100, false}, {6000, 300, true}}) {
        std::string changed = content;
        // The pattern has only lower-case letters, so '#' always differs from the byte it
        // replaces.
        changed[c.changedByte] = '#';
        f.write(content);
        const auto mark = AppendMark::of(f.path(), c.offset);
        f.write(changed);
        EXPECT_EQ(AppendMark::holds(mark, f.path(), c.offset), c.holds) << c.changedByte << " @ " << c.offset;
    }
    // Truncated below the offset: no mark can be taken, so it does not hold.
    f.write(content.substr(0, 5000));
    EXPECT_FALSE(AppendMark::holds(marks[3], f.path(), 9000));
}

TEST(AppendMark, StoredFormKeepsValuesAbove2To63) {
    // Both values have the top bit set, so a form that passed them through a signed integer or a
    // double must still return every bit.
    const AppendMark m{0xFEDCBA9876543210ull, 0x8000000000000001ull};
    EXPECT_EQ(decodeRecord<AppendMark>(Plist::fromBinary(Plist::toBinary(encodeRecord(m)))), m);
    EXPECT_EQ(decodeRecord<AppendMark>(CodedJSON::fromJSON(CodedJSON::toJSON(encodeRecord(m)))), m);
    // A missing tail, or one that is not a number, is refused instead of being read as zero.
    EXPECT_THROW(decodeRecord<AppendMark>(CodedJSON::fromJSON(R"({"head":1})")), CodingError);
    EXPECT_THROW(decodeRecord<AppendMark>(CodedJSON::fromJSON(R"({"head":1,"tail":"x"})")), CodingError);
}

}  // namespace append_mark_tests

/*
 * Checks when a transcript cursor lets a reader go on from where it stopped and when it makes the
 * reader start again. A cursor holds a path, an offset, an inode, a mark of the file's bytes up to
 * that offset and the parser state reached there. readLog plays the reader: it asks the previous
 * cursor for its state, feeds the complete lines that follow and makes the next cursor. The tests
 * then append to, rewrite, replace or shorten real files in a temporary folder and ask again. The
 * last two cover ownership of the state, which is copied by resumable and may be handed over by
 * take.
 */
#include "Ludrel/Model/TranscriptCursor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Ludrel/Util/FS.h"

#include "Ludrel/TestSupport.h"

namespace transcript_cursor_tests {

using ludrel::testing::readText;

using namespace ludrel;
namespace fs = std::filesystem;

namespace {

// A small line parser of the kind the readers keep in cursors: it counts what it was fed.
struct CountingParser {
    TranscriptBuilder builder;
    // Tests also set this by hand, to recognise a state without feeding any lines.
    int ingested = 0;

    void ingest(const JSONObject& object) {
        ++ingested;
        // An object without text still adds an item, with empty text, so items and ingested grow
        // together.
        builder.add(TranscriptItem::Kind::user, object.str("text").value_or(""));
    }
    Transcript transcript() const { return builder.build(); }
};
static_assert(LineTranscriptParser<CountingParser>);

// Meets the same interface as CountingParser, so a cursor that refuses it must be going by the
// type of the stored state.
struct OtherParser {
    void ingest(const JSONObject&) {}
    Transcript transcript() const { return {}; }
};
static_assert(LineTranscriptParser<OtherParser>);
static_assert(!LineTranscriptParser<int>);

void writeFile(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the next call reads it. An existing file is emptied and keeps its inode.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
void appendFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

std::string line(int n) { return "{\"text\":\"line " + std::to_string(n) + "\"}\n"; }

// What the resumable driver does, reduced to the cursor's part: resume or start afresh, feed the
// complete lines from the start offset, and make the next cursor.
struct Read {
    CountingParser parser;
    int fedNow = 0;
    bool resumed = false;
    std::optional<TranscriptCursor> next;
};
// Returns the state after reading, how many lines were parsed this time and the cursor for the
// next call. If the previous cursor refuses, its offset is ignored too and reading begins at 0
// with a fresh parser; mixing the two would lose or repeat lines.
Read readLog(const std::string& path, const std::optional<TranscriptCursor>& previous) {
    Read r;
    int64_t start = 0;
    if (previous) {
        if (auto state = previous->template resumable<CountingParser>(path)) {
            r.parser = *state;
            r.resumed = true;
            start = previous->offset();
        }
    }
    auto fingerprint = FileFingerprint::of(path);
    std::string bytes = readText(path);
    int64_t committed = start;
    for (std::size_t at = static_cast<std::size_t>(start);;) {
        auto lf = bytes.find('\n', at);
        // Text after the last line break is left for a later read, when the line may be complete.
        if (lf == std::string::npos) break;
        if (auto object = JSONText::parseObject(std::string_view(bytes).substr(at, lf - at))) {
            r.parser.ingest(*object);
            ++r.fedNow;
        }
        // Moves on even if the line was not valid JSON, so a bad line is skipped once and not
        // retried on each read.
        at = lf + 1;
        committed = static_cast<int64_t>(at);
    }
    r.next.emplace(path, committed, fingerprint ? fingerprint->inode : 0, r.parser);
    return r;
}

class TranscriptCursorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/ludrel-cursor-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        log = dir + "/session.jsonl";
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string dir;
    std::string log;
};

}  // namespace

TEST_F(TranscriptCursorTest, ResumesAfterAppendAndParsesOnlyTheNewLines) {
    std::string complete;
    for (int i = 1; i <= 5; ++i) complete += line(i);
    // The sixth line is cut off in the middle, with no line break, as if its writer had not
    // finished.
    writeFile(log, complete + "{\"text\":\"half");
    Read first = readLog(log, std::nullopt);
    EXPECT_FALSE(first.resumed);
    EXPECT_EQ(first.fedNow, 5);
    const auto afterFive = static_cast<int64_t>(complete.size());
    EXPECT_EQ(first.next->offset(), afterFive) << "just past the last complete line";
    EXPECT_EQ(first.next->mark(), AppendMark::of(log, afterFive));

    // Completes the half line and adds one more. The second read starts where the half line began,
    // so it parses 2 lines, and with the 5 carried over in the state makes 7.
    appendFile(log, " done\"}\n" + line(7));
    Read second = readLog(log, first.next);
    EXPECT_TRUE(second.resumed);
    EXPECT_EQ(second.fedNow, 2) << "only the finished line and the new one are parsed";
    EXPECT_EQ(second.parser.ingested, 7);
    ASSERT_EQ(second.parser.transcript().items.size(), 7u);
    EXPECT_EQ(second.parser.transcript().items[5].text, "half done");
    EXPECT_EQ(second.next->offset(), static_cast<int64_t>(fs::file_size(log)));

    // Nothing new: resumes and parses nothing.
    Read third = readLog(log, second.next);
    EXPECT_TRUE(third.resumed);
    EXPECT_EQ(third.fedNow, 0);
}

TEST_F(TranscriptCursorTest, RefusesWhenTheFileIsNoLongerTheOneRead) {
    std::string content;
    for (int i = 1; i <= 6; ++i) content += line(i);
    // Long enough that its head (the first 4096 bytes) and its tail (the last 256 before the
    // offset) are apart, with bytes between them that neither covers.
    while (content.size() < 8000) content += line(static_cast<int>(content.size()));
    struct Case {
        const char* name;
        std::function<void(const std::string& log, const std::string& dir)> change;
        bool resumes;
    };
    const Case cases[] = {
        {"unchanged", [](auto&, auto&) {}, true},
        {"grown", [](auto& log, auto&) { appendFile(log, line(4)); }, true},
        {"rewritten in place within the first bytes",
         [](auto& log, auto&) {
             // Opening for both reading and writing does not truncate, so one byte changes while
             // size and inode stay the same.
             std::fstream f(log, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(2);
             f.put('X');
         },
         false},
        {"replaced by a larger file (new inode)",
         [&content](auto& log, auto& dir) {
             // Both files exist until the rename, so they cannot share an inode. The new one
             // begins with the same bytes, which means the contents up to the offset cannot give
             // it away.
             writeFile(dir + "/new", content + line(9));
             fs::rename(dir + "/new", log);
         },
         false},
        {"replaced by an identical file (new inode)",
         [&content](auto& log, auto& dir) {
             writeFile(dir + "/new", content);
             fs::rename(dir + "/new", log);
         },
         false},
        {"truncated below the offset", [](auto& log, auto&) { fs::resize_file(log, 10); }, false},
        {"changed within the last bytes before the offset",
         [](auto& log, auto&) {
             std::fstream f(log, std::ios::in | std::ios::out | std::ios::binary);
             // The content ends in a line break, so the offset equals the file size and the fifth
             // byte from the end lies within the covered tail.
             f.seekp(static_cast<std::streamoff>(fs::file_size(log)) - 5);
             f.put('X');
         },
         false},
        {"removed", [](auto& log, auto&) { fs::remove(log); }, false},
    };
    for (const auto& c : cases) {
        // Each case starts from the full content and a new cursor, so damage done by one case does
        // not reach the next.
        writeFile(log, content);
        Read first = readLog(log, std::nullopt);
        c.change(log, dir);
        EXPECT_EQ(first.next->resumable<CountingParser>(log).has_value(), c.resumes) << c.name;
    }
}

TEST_F(TranscriptCursorTest, RefusesAnotherPathOrAnotherParserType) {
    writeFile(log, line(1) + line(2));
    Read first = readLog(log, std::nullopt);
    // A hard link is the same inode, size and bytes under another name: still another session's file.
    const std::string linked = dir + "/other.jsonl";
    fs::create_hard_link(log, linked);
    EXPECT_EQ(FileFingerprint::of(linked)->inode, first.next->inode());
    EXPECT_FALSE(first.next->resumable<CountingParser>(linked).has_value());
    // The path is compared as text, so even a trailing slash makes it a different one.
    EXPECT_FALSE(first.next->resumable<CountingParser>(log + "/").has_value());
    EXPECT_FALSE(first.next->resumable<OtherParser>(log).has_value());
    // The refusals above have used nothing up: the right path and type still get the state.
    EXPECT_TRUE(first.next->resumable<CountingParser>(log).has_value());
}

TEST_F(TranscriptCursorTest, MarkFollowsTheOffset) {
    writeFile(log, std::string(100, 'a'));
    const uint64_t inode = FileFingerprint::of(log)->inode;

    TranscriptCursor at40(log, 40, inode, CountingParser{});
    EXPECT_EQ(at40.mark(), AppendMark::of(log, 40));
    EXPECT_TRUE(at40.resumable<CountingParser>(log).has_value());
    // Bytes past the offset are not the cursor's concern.
    {
        std::fstream f(log, std::ios::in | std::ios::out | std::ios::binary);
        // Byte 60 lies beyond the offset of 40.
        f.seekp(60);
        f.put('X');
    }
    EXPECT_TRUE(at40.resumable<CountingParser>(log).has_value());

    // At offset 0 no bytes are covered: a database reader's cursor resumes while the path names the
    // same file, whatever its size.
    TranscriptCursor atZero(log, 0, inode, CountingParser{});
    // Emptying the file keeps its inode. The cursor at 0 still resumes, while the one at 40 now
    // points past the end and is refused.
    fs::resize_file(log, 0);
    EXPECT_TRUE(atZero.resumable<CountingParser>(log).has_value());
    EXPECT_FALSE(at40.resumable<CountingParser>(log).has_value());

    // A mark that could not be taken (the file was shorter than the offset) proves nothing: such a
    // cursor never resumes, even once the same file has grown that far.
    TranscriptCursor early(log, 40, inode, CountingParser{});
    EXPECT_FALSE(early.mark().has_value());
    // The first 40 bytes are again what they were at the start, and the inode is checked to be the
    // same, so the missing mark is what is left to cause the refusal.
    appendFile(log, std::string(100, 'a'));
    EXPECT_EQ(FileFingerprint::of(log)->inode, inode);
    EXPECT_FALSE(early.resumable<CountingParser>(log).has_value());
}

TEST_F(TranscriptCursorTest, StateIsACopyThatNoOneChanges) {
    writeFile(log, line(1));
    CountingParser parser;
    parser.ingested = 7;
    TranscriptCursor cursor(log, 0, FileFingerprint::of(log)->inode, parser);
    parser.ingested = 100;  // the reader's own copy goes on changing

    TranscriptCursor copy = cursor;
    auto taken = copy.resumable<CountingParser>(log);
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->ingested, 7);
    // Raises the count in the taken state to 8 and adds an item; the cursor still has to give 7
    // and no items.
    taken->ingest(JSONObject{{"text", "more"}});
    EXPECT_EQ(cursor.resumable<CountingParser>(log)->ingested, 7);
    EXPECT_EQ(cursor.resumable<CountingParser>(log)->transcript().items.size(), 0u);
}

TEST_F(TranscriptCursorTest, TheOnlyHolderHandsItsStateOverOnce) {
    writeFile(log, line(1));
    CountingParser parser;
    parser.ingested = 7;
    TranscriptCursor alone(log, 0, FileFingerprint::of(log)->inode, parser);
    TranscriptCursor shared(log, 0, FileFingerprint::of(log)->inode, parser);
    // A second holder of the same state, which makes take copy it instead of moving it out.
    const TranscriptCursor copy = shared;

    EXPECT_EQ(shared.take<CountingParser>(log)->ingested, 7);  // a copy: both stay usable
    EXPECT_EQ(copy.take<CountingParser>(log)->ingested, 7);
    EXPECT_FALSE(alone.take<OtherParser>(log).has_value());
    EXPECT_FALSE(alone.take<CountingParser>(log + "/").has_value());
    EXPECT_EQ(alone.resumable<CountingParser>(log)->ingested, 7);  // asking changes nothing

    // This cursor is the only holder, so the state leaves it. Later requests find nothing, though
    // the offset can still be read.
    EXPECT_EQ(alone.take<CountingParser>(log)->ingested, 7);
    EXPECT_FALSE(alone.take<CountingParser>(log).has_value());  // spent
    EXPECT_FALSE(alone.resumable<CountingParser>(log).has_value());
    EXPECT_EQ(alone.offset(), 0);
}

}  // namespace transcript_cursor_tests

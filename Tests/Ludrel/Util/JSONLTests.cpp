#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/FS.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include "Ludrel/TestSupport.h"

namespace jsonl_tests {

using namespace ludrel;

namespace {

using ludrel::testing::TempDir;

void append(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

struct Collected {
    std::vector<std::string> lines;
    JSONL::ReadResult result;
};

Collected readFrom(const std::string& path, int64_t from, int stopAfter = -1) {
    Collected c;
    c.result = JSONL::forEachLine(path, from, [&](std::string_view line) {
        c.lines.emplace_back(line);
        return stopAfter < 0 || int(c.lines.size()) < stopAfter;
    });
    return c;
}

int errnoOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::system_error& e) {
        return e.code().value();
    }
    return 0;
}

}  // namespace

TEST(JSONLForEachLine, OffsetsLinesAndTrailingBytes) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string content;
        int64_t from;
        int stopAfter;
        std::vector<std::string> lines;
        int64_t committed;
        std::optional<std::string> trailing;
    };
    const std::vector<Case> cases = {
        {"empty file", "", 0, -1, {}, 0, std::nullopt},
        {"offset at size", "a\n", 2, -1, {}, 2, std::nullopt},
        {"offset past size (file truncated)", "a\n", 9, -1, {}, 2, std::nullopt},
        {"blank line skipped", "{\"a\":1}\n\n{\"b\":2}\n", 0, -1, {"{\"a\":1}", "{\"b\":2}"}, 17, std::nullopt},
        {"unfinished last line kept aside", "x\ny", 0, -1, {"x"}, 2, std::string("y")},
        {"no newline at all", "abc", 1, -1, {}, 1, std::string("bc")},
        {"handler stops on line 2", "a\nb\nc\nd", 0, 2, {"a", "b"}, 4, std::nullopt},
        {"carriage return stays in the line", "a\r\nb\r\n", 0, -1, {"a\r", "b\r"}, 6, std::nullopt},
        {"spaces are a line", "  \n", 0, -1, {"  "}, 3, std::nullopt},
        {"offset inside a record", "abcd\nef\n", 2, -1, {"cd", "ef"}, 8, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string p = dir.file("f.jsonl", c.content);
        const Collected got = readFrom(p, c.from, c.stopAfter);
        EXPECT_EQ(got.lines, c.lines) << c.name;
        EXPECT_EQ(got.result.committedOffset, c.committed) << c.name;
        EXPECT_EQ(got.result.fileSize, int64_t(c.content.size())) << c.name;
        EXPECT_EQ(got.result.trailing, c.trailing) << c.name;
    }
}

TEST(JSONLForEachLine, Errors) {
    TempDir dir;
    const std::string p = dir.file("f.jsonl", "a\n");
    EXPECT_EQ(errnoOf([&] { readFrom(dir.path() + "/missing", 0); }), ENOENT);
    EXPECT_EQ(errnoOf([&] { readFrom(p, -1); }), ESPIPE);
    // A folder is no log: refused before any read, never a successful read of nothing.
    try {
        readFrom(dir.path(), 0);
        ADD_FAILURE() << "read a folder";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), FS::notARegularFile());
    }
}

TEST(JSONLForEachLine, LinesLongerThanAChunkArriveWhole) {
    TempDir dir;
    std::string big = "{\"t\":\"" + std::string(10 * 1024 * 1024, 'x') + "\"}";
    const std::string p = dir.file("big.jsonl", "{\"a\":1}\n" + big + "\n{\"b\":2}\n");
    int calls = 0;
    size_t bigSize = 0;
    std::optional<JSONObject> parsed;
    const auto r = JSONL::forEachLine(p, 0, [&](std::string_view line) {
        ++calls;
        if (line.size() > 1000) {
            bigSize = line.size();
            parsed = JSONText::parsePadded(line) ? JSONL::object(line) : std::nullopt;
        }
        return true;
    });
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(bigSize, big.size());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->strView("t")->size(), 10u * 1024 * 1024);
    EXPECT_EQ(r.committedOffset, r.fileSize);
}

// Lines cut by a chunk's end arrive whole and in order however long they are beside the chunk: ends
// on, before and after the edges of one, two and three chunks, runs of long lines whose cut parts
// are short, long and longer than a chunk, an unfinished last line of each of those lengths; read
// from byte 0, from an offset (its chunks' edges elsewhere) and compressed (chunks of any size).
TEST(JSONLForEachLine, LinesCutByChunksArriveAsTheFileSplitsThem) {
    TempDir dir;
    const size_t chunk = static_cast<size_t>(JSONL::kChunkBytes);
    // Lines of the given lengths, each of its own letter, and an unfinished last line.
    auto text = [](const std::vector<size_t>& lengths, size_t unfinished) {
        std::string out;
        char letter = 'a';
        for (size_t n : lengths) {
            out += std::string(n, letter) + "\n";
            letter = letter == 'z' ? 'a' : char(letter + 1);
        }
        return out + std::string(unfinished, '~');
    };
    auto repeat = [](size_t n, size_t times) { return std::vector<size_t>(times, n); };
    struct Case {
        std::string name;
        std::vector<size_t> lengths;
        size_t unfinished = 0;
    };
    const std::vector<Case> cases = {
        {"newline on the first chunk's end", {chunk - 1, 10, 10}},
        {"newline just before and after it", {chunk - 2, 1, chunk, 5}},
        {"newline on the second chunk's end", {chunk - 1, chunk, 7}},
        {"newline on the third chunk's end", {chunk - 1, chunk, chunk, 3}},
        {"a line cut by the second chunk's end", {chunk + 100, chunk, 50}},
        {"lines of 100 KiB", repeat(100 << 10, 12)},
        {"lines of 3 KiB", repeat(3 << 10, 400)},
        {"lines of 5 KiB", repeat(5 << 10, 300)},
        {"lines of 200 KiB", repeat(200 << 10, 8)},
        {"lines of a chunk and a little", repeat(chunk + 3000, 5)},
        {"lines of two chunks", repeat(2 * chunk + 1, 4)},
        {"a short line then one of three chunks", {10, 3 * chunk + 17, 10}},
        {"empty lines on the edges", {chunk - 1, 0, 0, chunk - 1, 0, 9}},
        {"unfinished, cut by the first chunk's end", {chunk - 100}, 300},
        {"unfinished, longer than a chunk", {1000}, chunk + 5},
        {"unfinished, longer than two chunks", repeat(70000, 5), 2 * chunk + 5},
        {"unfinished after a move", {100, chunk}, chunk},
        {"unfinished, set aside from the window", {100}, 3 * chunk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string content = text(c.lengths, c.unfinished);
        const std::string p = dir.file("cut.jsonl", content);
        for (const int64_t from : {int64_t(0), int64_t(777)}) {
            SCOPED_TRACE(from);
            std::vector<std::string> want;
            size_t at = static_cast<size_t>(from);
            for (size_t nl; (nl = content.find('\n', at)) != std::string::npos; at = nl + 1)
                if (nl > at) want.push_back(content.substr(at, nl - at));
            const Collected got = readFrom(p, from);
            ASSERT_EQ(got.lines.size(), want.size());
            for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got.lines[i], want[i]) << "line " << i;
            const size_t lastEnd = content.rfind('\n');
            EXPECT_EQ(got.result.committedOffset, lastEnd == std::string::npos || int64_t(lastEnd) < from ? from : int64_t(lastEnd + 1));
            EXPECT_EQ(got.result.trailing, c.unfinished ? std::optional(content.substr(at)) : std::nullopt);
            if (got.result.mark()) EXPECT_EQ(got.result.mark(), AppendMark::of(p, got.result.committedOffset));
            if (from > 0) continue;
            std::string compressed(ZSTD_compressBound(content.size()), '\0');
            compressed.resize(ZSTD_compress(compressed.data(), compressed.size(), content.data(), content.size(), 1));
            const std::string z = dir.file("cut.jsonl.zst", compressed);
            std::vector<std::string> unpacked;
            const auto r = JSONL::forEachCompressedLine(z, JSONL::kMaxDecompressedBytes, [&](std::string_view line) {
                unpacked.emplace_back(line);
                return true;
            });
            EXPECT_TRUE(unpacked == want);
            EXPECT_EQ(r.trailing, got.result.trailing);
        }
    }
}

// A read from byte 0 takes the append mark from the bytes it read, as AppendMark::of would read it
// from the file: ends of every kind on and around a chunk's edges, short files, a mark's head cut
// short, a read stopped by its handler; a resumed read leaves the mark to AppendMark::of.
TEST(JSONLForEachLine, TheMarkOfTheReadIsTheFilesMark) {
    TempDir dir;
    const size_t chunk = static_cast<size_t>(JSONL::kChunkBytes);
    auto lines = [](size_t total, size_t lineBytes) {
        std::string out;
        while (out.size() + lineBytes + 1 <= total) out += std::string(lineBytes, 'x') + "\n";
        return out;
    };
    struct Case {
        std::string name, text;
        int stopAfter = -1;
    };
    const std::vector<Case> cases = {
        {"empty line only", "\n"},
        {"no newline", "{\"a\":1}"},
        {"short", "{\"a\":1}\n{\"b\":2}\n"},
        {"short, unfinished last", "{\"a\":1}\n{\"b\":"},
        {"bom", "\xEF\xBB\xBF{\"a\":1}\n"},
        {"under the head's bytes", lines(3000, 99)},
        {"newline at the chunk's end", lines(chunk, 1023)},
        {"newline just past the chunk", std::string(chunk, 'x') + "\n" + lines(5000, 50)},
        {"tail across two chunks", lines(chunk - 100, 99) + std::string(300, 'y') + "\n"},
        {"long unfinished last line", lines(10000, 99) + std::string(3 * chunk, 'z')},
        {"many chunks", lines(5 * chunk + 12345, 777)},
        {"stopped", lines(3 * chunk, 500), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = dir.file("m.jsonl", c.text);
        const Collected read = readFrom(p, 0, c.stopAfter);
        const auto want = AppendMark::of(p, read.result.committedOffset);
        if (read.result.mark()) EXPECT_EQ(read.result.mark(), want);
        // Only a last line longer than a chunk leaves the bytes before the offset behind.
        EXPECT_EQ(read.result.markBytes.has_value(), c.name != "long unfinished last line");
        EXPECT_EQ(read.result.opened, FileFingerprint::of(p));
    }
    const std::string p = dir.file("m.jsonl", lines(2 * chunk, 100));
    EXPECT_FALSE(readFrom(p, 101).result.markBytes);
}

// A handler may read another log while its own read goes on (the thread's chunk buffer is not
// shared between them), and a later read on the thread starts clean.
TEST(JSONLForEachLine, AReadWithinAReadKeepsBothLogsApart) {
    TempDir dir;
    std::string outerText, innerText;
    for (int i = 0; i < 3000; ++i) outerText += "{\"outer\":" + std::to_string(i) + ",\"pad\":\"" + std::string(100, 'o') + "\"}\n";
    for (int i = 0; i < 3000; ++i) innerText += "{\"inner\":" + std::to_string(i) + ",\"pad\":\"" + std::string(90, 'i') + "\"}\n";
    const std::string outer = dir.file("outer.jsonl", outerText), inner = dir.file("inner.jsonl", innerText);
    std::vector<std::string> outerLines, innerLines;
    JSONL::forEachLine(outer, 0, [&](std::string_view line) {
        outerLines.emplace_back(line);
        if (outerLines.size() % 1000 == 1) innerLines = readFrom(inner, 0).lines;
        return true;
    });
    std::string joined;
    for (const auto& l : outerLines) joined += l + "\n";
    EXPECT_EQ(joined, outerText);
    EXPECT_EQ(innerLines.size(), 3000u);
    EXPECT_EQ(innerLines.back(), "{\"inner\":2999,\"pad\":\"" + std::string(90, 'i') + "\"}");
    EXPECT_EQ(readFrom(inner, 0).lines, innerLines);
}

TEST(JSONLForEachLine, OverlongLineIsSkippedButConsumed) {
    TempDir dir;
    const std::string p = dir.path() + "/huge.jsonl";
    {
        std::ofstream out(p, std::ios::binary);
        out << "{\"a\":1}\n";
        const std::string block(1 << 20, 'z');
        for (int64_t i = 0; i <= JSONL::kMaxLineBytes / (1 << 20); ++i) out << block;
        out << "\n{\"b\":2}\n";
    }
    const Collected got = readFrom(p, 0);
    ASSERT_EQ(got.lines.size(), 2u);
    EXPECT_EQ(got.lines[0], "{\"a\":1}");
    EXPECT_EQ(got.lines[1], "{\"b\":2}");
    EXPECT_EQ(got.result.committedOffset, got.result.fileSize);
    EXPECT_EQ(got.result.skippedLongLines, 1);  // counted, so the reader can report it
}

// A line of millions of values would cost the parser far more memory than its bytes: it is skipped
// and counted, while a line as long whose commas sit in a string, and lines just under the cap,
// arrive as they are.
TEST(JSONLForEachLine, LineOfTooManyValuesIsSkippedButConsumed) {
    const int64_t cap = JSONL::kMaxLineValues;
    auto array = [](int64_t values) {  // [1,1,…] holds `values` + 1 separators and openings
        std::string s = "{\"a\":[";
        for (int64_t i = 0; i < values; ++i) s += i ? ",1" : "1";
        return s + "]}";
    };
    struct Case {
        const char* name;
        std::string line;
        bool skipped;
    };
    const Case cases[] = {
        {"too many values", array(cap), true},
        {"just under the cap", array(cap - 2), false},  // two openings and a colon
        {"commas in a string", "{\"a\":\"" + std::string(3 * cap, ',') + "\"}", false},
        {"escaped quotes keep the string open", "{\"a\":\"\\\"" + std::string(3 * cap, ',') + "\"}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string p = dir.path() + "/dense.jsonl";
        append(p, "{\"a\":1}\n" + c.line + "\n{\"b\":2}\n" + c.line);
        const Collected got = readFrom(p, 0);
        ASSERT_EQ(got.lines.size(), c.skipped ? 2u : 3u);
        EXPECT_EQ(got.lines.front(), "{\"a\":1}");
        EXPECT_EQ(got.lines.back(), "{\"b\":2}");
        if (!c.skipped) EXPECT_EQ(got.lines[1], c.line);
        EXPECT_EQ(got.result.skippedDenseLines, c.skipped ? 1 : 0);
        EXPECT_EQ(got.result.committedOffset, got.result.fileSize - static_cast<int64_t>(c.line.size()));
        // The unfinished last line is left out the same way.
        EXPECT_EQ(got.result.trailing.has_value(), !c.skipped);
    }
}

TEST(JSONLForEachLine, ByteOrderMarkAtTheStartIsSkipped) {
    TempDir dir;
    const std::string p = dir.file("bom.jsonl", "\xEF\xBB\xBF{\"a\":1}\n\xEF\xBB\xBF{\"b\":2}\n");
    const Collected got = readFrom(p, 0);
    ASSERT_EQ(got.lines.size(), 2u);
    EXPECT_EQ(got.lines[0], "{\"a\":1}");
    EXPECT_EQ(got.lines[1], "\xEF\xBB\xBF{\"b\":2}");  // only the file's own mark is one
    EXPECT_EQ(readFrom(p, 3).lines.front(), "{\"a\":1}");
    JSONL::objects(p, [](JSONObject&& o) { EXPECT_EQ(o.int_("a"), 1); });
}

TEST(JSONLForEachLine, ResumingAcrossAppendsSeesEachRecordOnce) {
    TempDir dir;
    const std::string p = dir.file("s.jsonl", "{\"n\":1}\n{\"n\":2}\n{\"n\":");
    std::vector<int64_t> seen;
    int64_t offset = 0;
    const auto readOn = [&] {
        const auto r = JSONL::forEachLine(p, offset, [&](std::string_view line) {
            if (auto o = JSONL::object(line)) seen.push_back(*o->int_("n"));
            return true;
        });
        offset = r.committedOffset;
        return r;
    };
    auto r = readOn();
    EXPECT_EQ(r.trailing, "{\"n\":");
    append(p, "3");  // still unfinished
    r = readOn();
    EXPECT_EQ(r.trailing, "{\"n\":3");
    append(p, "}\n{\"n\":4}\n");
    r = readOn();
    EXPECT_FALSE(r.trailing);
    r = readOn();  // nothing new
    EXPECT_EQ(seen, (std::vector<int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(offset, r.fileSize);
}

TEST(JSONLObjects, SkipsMalformedAndReadsTheUnterminatedLast) {
    TempDir dir;
    const std::string p = dir.file("o.jsonl",
                                   "{\"type\":\"user\",\"n\":1}\r\n"
                                   "{\"type\":\"assistant\",\"n\":2\n"  // cut record
                                   "[1,2]\n"
                                   "   \n"
                                   "{\"n\":3}\n"
                                   "{\"n\":4}");
    std::vector<int64_t> ns;
    JSONL::objects(p, [&](JSONObject&& o) { ns.push_back(*o.int_("n")); });
    EXPECT_EQ(ns, (std::vector<int64_t>{1, 3, 4}));
    EXPECT_THROW(JSONL::objects(dir.path() + "/missing", [](JSONObject&&) {}), std::system_error);

    EXPECT_FALSE(JSONL::object(""));
    EXPECT_FALSE(JSONL::object("42"));
    EXPECT_TRUE(JSONL::object("{}\r"));
    // Bytes that are not UTF-8 cost only themselves, read as U+FFFD.
    EXPECT_EQ(JSONL::object("{\"t\":\"a\xFF" "b\",\"n\":1}")->str("t"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(JSONL::repairUTF8("\xC3\xA9\xC3\x28\xE2\x82"), "\xC3\xA9\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_FALSE(JSONL::object("{\"t\":\"a\xFF"));  // still no object when the JSON is broken too
}

TEST(JSONLTailObjects, ReadsOnlyTheEnd) {
    TempDir dir;
    const std::string content = "{\"n\":1}\n{\"n\":2}\n{\"n\":3}\n";
    const std::string p = dir.file("t.jsonl", content);
    const auto ns = [](const std::vector<JSONObject>& v) {
        std::vector<int64_t> out;
        for (const auto& o : v) out.push_back(*o.int_("n"));
        return out;
    };
    EXPECT_TRUE(JSONL::tailObjects(p, 0).empty());
    EXPECT_EQ(ns(JSONL::tailObjects(p, 1000)), (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(ns(JSONL::tailObjects(p, int64_t(content.size()))), (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(ns(JSONL::tailObjects(p, 12)), (std::vector<int64_t>{3}));  // cut "2}" is dropped
    EXPECT_TRUE(JSONL::tailObjects(dir.path() + "/missing", 100).empty());
    EXPECT_TRUE(JSONL::tailObjects(dir.path(), 100).empty());  // a folder cannot be read
}

}  // namespace jsonl_tests

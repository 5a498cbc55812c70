#include "Ludrel/Providers/Kit/ResumableJSONL.h"

#include "Ludrel/Providers/AgentProvider.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <utility>

namespace resumable_jsonl_tests {

using namespace ludrel;
namespace fs = std::filesystem;

namespace {

// Keeps every record's "n" as a user item; counts ingests across all copies, and the transcripts
// given by copying the items (a parser about to go away gives its items up).
struct NumberParser {
    std::shared_ptr<int> ingests = std::make_shared<int>(0);
    std::shared_ptr<int> copiedTranscripts = std::make_shared<int>(0);
    TranscriptBuilder builder;

    void ingest(const JSONObject& object) {
        ++*ingests;
        if (auto n = object.str("n")) builder.add(TranscriptItem::Kind::user, *n);
    }
    Transcript transcript() const& {
        ++*copiedTranscripts;
        return builder.build();
    }
    Transcript transcript() && { return std::move(builder).build(); }
};

// A NumberParser that counts the copies made of it (moves are not copies).
struct CopyCountingParser : NumberParser {
    std::shared_ptr<int> copies = std::make_shared<int>(0);
    CopyCountingParser() = default;
    CopyCountingParser(const CopyCountingParser& o) : NumberParser(o), copies(o.copies) { ++*copies; }
    CopyCountingParser(CopyCountingParser&&) = default;
    CopyCountingParser& operator=(const CopyCountingParser& o) {
        NumberParser::operator=(o);
        copies = o.copies;
        ++*copies;
        return *this;
    }
    CopyCountingParser& operator=(CopyCountingParser&&) = default;
};

// Another parser type, for a cursor that must not be taken by the first.
struct OtherParser {
    TranscriptBuilder builder;
    void ingest(const JSONObject&) {}
    Transcript transcript() const { return builder.build(); }
};

static_assert(LineTranscriptParser<NumberParser>);

class ResumableJSONLTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("h8-resumable-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = (dir / "log.jsonl").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    void write(const std::string& text) { std::ofstream(path, std::ios::binary | std::ios::trunc) << text; }
    void append(const std::string& text) { std::ofstream(path, std::ios::binary | std::ios::app) << text; }
    std::string content() const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static std::string line(const std::string& n) { return "{\"n\":\"" + n + "\"}\n"; }

    // Reads with a fresh parser; `made` counts calls of make.
    ResumableJSONL::Read read(const std::optional<TranscriptCursor>& cursor, int* made = nullptr,
                              std::shared_ptr<int> ingests = nullptr) {
        return ResumableJSONL::transcript(path, cursor, [&] {
            if (made) ++*made;
            NumberParser p;
            if (ingests) p.ingests = ingests;
            return p;
        });
    }
    static std::vector<std::string> texts(const Transcript& t) {
        std::vector<std::string> out;
        for (const auto& item : t.items) out.push_back(item.text);
        return out;
    }

    fs::path dir;
    std::string path;
};

}  // namespace

TEST_F(ResumableJSONLTest, ReadingInStepsAsTheLogGrowsEqualsOneRead) {
    // The log grows in pieces that cut lines anywhere, with junk lines between the records.
    const std::vector<std::string> steps = {
        "",
        line("1") + line("2"),
        "{\"n\":\"3\"",          // half of a line
        "}\n\n[1,2]\n",          // finished, then a blank line and a non-object
        line("4") + "{\"n\":",   // a record and the start of a cut one
        "\"5\"}",                // complete record still without its newline
        "\n" + line("6") + "not json\n",
    };
    auto ingests = std::make_shared<int>(0);
    std::optional<TranscriptCursor> cursor;
    int made = 0;
    write("");
    for (const auto& step : steps) {
        append(step);
        auto resumed = read(cursor, &made, ingests);
        auto once = read(std::nullopt);
        EXPECT_EQ(resumed.transcript, once.transcript) << "after appending " << step;
        EXPECT_EQ(resumed.cursor.offset(), once.cursor.offset());
        EXPECT_EQ(resumed.cursor.mark(), once.cursor.mark());
        cursor = resumed.cursor;
    }
    EXPECT_EQ(made, 1);  // every later read resumed
    EXPECT_EQ(texts(read(cursor).transcript), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
    // Each complete record was parsed once; "5", while it lacked its newline, went once more into a
    // throwaway copy.
    EXPECT_EQ(*ingests, 6 + 1);
}

// A caller that keeps its one cursor and hands it to the next read has the parser continue without
// a copy; a cursor still shared with a copy gives a copy and stays usable. Both read what one read
// of the whole log reads.
TEST_F(ResumableJSONLTest, TheOnlyCursorHandsItsParserOverWithoutACopy) {
    auto copies = std::make_shared<int>(0);
    auto make = [&] {
        CopyCountingParser p;
        p.copies = copies;
        return p;
    };
    write(line("1"));
    std::optional<TranscriptCursor> cursor = ResumableJSONL::transcript(path, std::nullopt, make).cursor;
    for (const char* n : {"2", "3", "4"}) {
        append(line(n));
        *copies = 0;
        ResumableJSONL::Read next = ResumableJSONL::transcript(path, cursor, make);
        EXPECT_EQ(*copies, 0) << "after " << n;
        EXPECT_EQ(next.transcript, read(std::nullopt).transcript);
        // The cursor given is spent: given again, its read starts afresh and reads the same.
        int made = 0;
        EXPECT_EQ(ResumableJSONL::transcript(path, cursor, [&] { ++made; return make(); }).transcript, next.transcript);
        EXPECT_EQ(made, 1);
        cursor = std::move(next.cursor);
    }

    append(line("5"));
    const std::optional<TranscriptCursor> kept = cursor;  // shared: the read gets a copy
    *copies = 0;
    ResumableJSONL::Read shared = ResumableJSONL::transcript(path, cursor, make);
    EXPECT_EQ(*copies, 1);
    EXPECT_EQ(texts(shared.transcript), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    int made = 0;
    EXPECT_EQ(ResumableJSONL::transcript(path, kept, [&] { ++made; return make(); }).transcript, shared.transcript);
    EXPECT_EQ(made, 0);  // still resumable
}

TEST_F(ResumableJSONLTest, UnfinishedLastLineIsShownButNotCommitted) {
    write(line("a") + "{\"n\":\"b\"}");
    auto first = read(std::nullopt);
    EXPECT_EQ(texts(first.transcript), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(first.cursor.offset(), static_cast<int64_t>(line("a").size()));
    EXPECT_EQ(first.cursor.mark(), AppendMark::of(path, first.cursor.offset()));

    append("\n");
    auto second = read(first.cursor);
    EXPECT_EQ(texts(second.transcript), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(second.cursor.offset(), static_cast<int64_t>(content().size()));

    // A half-written line that does not parse yet is neither shown nor an error.
    append("{\"n\":\"c");
    auto third = read(second.cursor);
    EXPECT_EQ(texts(third.transcript), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(third.cursor.offset(), second.cursor.offset());
}

// The items are copied once per read (the transcript handed out, or the parser kept for the cursor),
// whether the last line is whole or still being written.
TEST_F(ResumableJSONLTest, AnUnfinishedLastLineCostsNoSpareCopy) {
    auto copies = std::make_shared<int>(0);
    auto transcripts = std::make_shared<int>(0);
    auto make = [&] {
        CopyCountingParser p;
        p.copies = copies;
        p.copiedTranscripts = transcripts;
        return p;
    };
    // Each read is handed the one cursor of the read before, as the session document hands it.
    std::optional<TranscriptCursor> cursor;
    auto copiesOf = [&] {
        *copies = 0;
        *transcripts = 0;
        ResumableJSONL::Read r = ResumableJSONL::transcript(path, std::exchange(cursor, std::nullopt), make);
        cursor = std::move(r.cursor);
        return std::pair(*copies + *transcripts, texts(r.transcript));
    };
    write(line("1") + line("2"));
    EXPECT_EQ(copiesOf().first, 1);
    const int64_t committed = cursor->offset();
    append("{\"n\":\"3\"}");
    auto [unfinished, shown] = copiesOf();
    EXPECT_EQ(unfinished, 1);
    EXPECT_EQ(shown, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(cursor->offset(), committed);
    append("\n");
    auto [finished, again] = copiesOf();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(again, (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(ResumableJSONLTest, EmptyAndUnchangedFilesResume) {
    write("");
    int made = 0;
    auto first = read(std::nullopt, &made);
    EXPECT_TRUE(first.transcript.items.empty());
    EXPECT_EQ(first.cursor.offset(), 0);
    EXPECT_EQ(first.cursor.mark(), AppendMark::of(path, 0));

    append(line("x"));
    auto second = read(first.cursor, &made);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(texts(second.transcript), (std::vector<std::string>{"x"}));

    auto ingests = std::make_shared<int>(0);
    auto third = read(second.cursor, &made, ingests);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(third.transcript, second.transcript);
    EXPECT_EQ(third.cursor.offset(), second.cursor.offset());
    EXPECT_EQ(third.cursor.inode(), second.cursor.inode());
    EXPECT_EQ(third.cursor.mark(), second.cursor.mark());
}

TEST_F(ResumableJSONLTest, CursorThatNoLongerFitsStartsOver) {
    write(line("old1") + line("old2"));
    auto base = read(std::nullopt);

    struct Change {
        const char* what;
        std::function<void()> apply;
        std::vector<std::string> expected;
    };
    const std::vector<Change> changes = {
        {"replaced by a new file",
         [&] {
             std::string other = path + ".new";
             std::ofstream(other, std::ios::binary) << line("new1") + line("new2") + line("new3");
             fs::rename(other, path);
         },
         {"new1", "new2", "new3"}},
        {"truncated below the offset", [&] { fs::resize_file(path, line("old1").size()); }, {"old1"}},
        {"changed just before the offset",
         [&] {
             std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
             f.seekp(static_cast<std::streamoff>(line("old1").size() + 7));
             f << "X";  // {"n":"oXd2"}
             f.close();
             append(line("tail"));
         },
         {"old1", "oXd2", "tail"}},
    };
    for (const auto& change : changes) {
        write(line("old1") + line("old2"));
        auto cursor = read(std::nullopt).cursor;
        change.apply();
        int made = 0;
        auto again = read(cursor, &made);
        EXPECT_EQ(made, 1) << change.what;
        EXPECT_EQ(texts(again.transcript), change.expected) << change.what;
    }
}

// Random bytes or zeros where the log was are not a log without records: the read is refused, so
// the reader keeps the transcript it showed; a log rewritten as other text is read as it is.
TEST_F(ResumableJSONLTest, BytesThatAreNotTextAreRefused) {
    std::string random(4096, '\0');
    uint32_t state = 7;
    for (char& c : random) c = static_cast<char>((state = state * 1103515245 + 12345) >> 16);
    const struct {
        const char* what;
        std::string bytes;
        bool refused;
    } cases[] = {
        {"random bytes", random, true},
        {"zeros", std::string(8192, '\0'), true},
        {"text without a record", "not a log\nat all\n", false},
        {"nothing", "", false},
    };
    for (const auto& c : cases) {
        write(line("old1") + line("old2"));
        auto cursor = read(std::nullopt).cursor;
        write(c.bytes);
        if (c.refused) {
            try {
                read(cursor);
                ADD_FAILURE() << c.what << " read";
            } catch (const ProviderError& e) {
                EXPECT_NE(std::string(e.what()).find("log.jsonl: its bytes are not text."), std::string::npos) << e.what();
            }
            try {
                read(std::nullopt);
                ADD_FAILURE() << c.what << " read without a cursor";
            } catch (const ProviderError&) {
            }
        } else {
            EXPECT_TRUE(read(cursor).transcript.items.empty()) << c.what;
        }
    }
}

TEST_F(ResumableJSONLTest, CursorOfAnotherPathOrParserIsIgnored) {
    write(line("a"));
    std::string otherPath = (dir / "other.jsonl").string();
    std::ofstream(otherPath, std::ios::binary) << line("z");

    auto other = ResumableJSONL::transcript(otherPath, std::nullopt, [] { return NumberParser(); });
    int made = 0;
    EXPECT_EQ(texts(read(other.cursor, &made).transcript), (std::vector<std::string>{"a"}));
    EXPECT_EQ(made, 1);

    auto foreign = ResumableJSONL::transcript(path, std::nullopt, [] { return OtherParser(); });
    EXPECT_EQ(texts(read(foreign.cursor, &made).transcript), (std::vector<std::string>{"a"}));
    EXPECT_EQ(made, 2);
}

TEST_F(ResumableJSONLTest, MissingFileThrowsAndTheOldCursorStartsOverLater) {
    write(line("a") + line("b"));
    auto first = read(std::nullopt);
    fs::remove(path);
    EXPECT_THROW(read(first.cursor), std::system_error);

    write(line("c"));
    int made = 0;
    auto back = read(first.cursor, &made);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(texts(back.transcript), (std::vector<std::string>{"c"}));
}

TEST_F(ResumableJSONLTest, CustomDecodeSeesEveryLine) {
    write("{\"type\":\"model.delta\",\"n\":\"skip\"}\n" + line("keep") + "{\"type\":\"model.x\",\"n\":\"tail\"}");
    ResumableJSONL::Decode decode = [](std::string_view bytes) -> std::optional<JSONObject> {
        auto object = JSONL::object(bytes);
        if (object) {
            if (auto type = object->str("type"); type && type->starts_with("model.")) return std::nullopt;
        }
        return object;
    };
    auto result = ResumableJSONL::transcript(path, std::nullopt, decode, [] { return NumberParser(); });
    EXPECT_EQ(texts(result.transcript), (std::vector<std::string>{"keep"}));
}

}  // namespace resumable_jsonl_tests

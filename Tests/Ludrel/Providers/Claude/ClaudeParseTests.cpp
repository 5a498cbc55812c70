#include <gtest/gtest.h>

#include <set>

#include "Ludrel/Providers/Claude/ClaudeProvider.h"
#include "Ludrel/Providers/Claude/ClaudeTestSupport.h"

namespace claude_parse_tests {

using namespace ludrel;
using namespace claudetest;

// A resumed parse reads only what was appended; anything else about the file makes it start over.
TEST(ClaudeParse, ResumesOnlyWhileTheLogWasOnlyAppendedTo) {
    TempDir dir;
    const std::string log = dir.path() + "/projects/-w/s1.jsonl";
    const std::string first =
        R"({"type":"user","timestamp":"2025-07-01T10:00:00Z","message":{"role":"user","content":"first prompt"}})"
        "\n";
    const std::string second =
        R"({"type":"user","timestamp":"2025-07-01T10:05:00Z","message":{"role":"user","content":"second prompt"}})"
        "\n";
    writeFile(log, first);
    FileScanner::ParseOutcome a = ClaudeProvider::parse(log, "fp1", nullptr);
    ASSERT_TRUE(a.source && a.source->resume);
    auto resume = ResumeCodec::decode<ClaudeResume>(a.source->resume);
    ASSERT_TRUE(resume);
    EXPECT_EQ(resume->offset, static_cast<int64_t>(first.size()));

    // Appended: continues, and the summary equals a full parse.
    writeFile(log, second, true);
    auto resumed = parseOnce(log, &*a.source);
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->promptCount, 2);
    EXPECT_EQ(*resumed, *parseOnce(log));

    struct Case {
        const char* name;
        std::function<void()> change;
        int64_t prompts;
        const char* firstPrompt;
    };
    const std::vector<Case> cases = {
        {"replaced by a new file",
         [&] {
             const std::string tmp = log + ".new";
             writeFile(tmp, second + first + second);
             fs::rename(tmp, log);
         },
         3, "second prompt"},
        {"truncated", [&] { writeFile(log, second.substr(0, 40)); }, 0, nullptr},
        {"rewritten in place, same length",
         [&] {
             std::string bytes = first + second;
             bytes.replace(bytes.find("first prompt"), 5, "FIRST");
             std::fstream f(log, std::ios::in | std::ios::out | std::ios::binary);
             f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
         },
         2, "FIRST prompt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(log, first);
        FileScanner::ParseOutcome base = ClaudeProvider::parse(log, "fp", nullptr);
        ASSERT_TRUE(base.source);
        c.change();
        auto after = parseOnce(log, &*base.source);
        if (c.prompts == 0) {
            EXPECT_FALSE(after.has_value());
            continue;
        }
        ASSERT_TRUE(after);
        EXPECT_EQ(after->promptCount, c.prompts);
        EXPECT_EQ(after->firstPrompt, std::optional<std::string>(c.firstPrompt));
    }

    // Resume bytes that are not a resume record: a full parse.
    writeFile(log, first + second);
    CachedSource garbage(log, "fp", {}, CodedData{"not a property list"});
    auto fromGarbage = parseOnce(log, &garbage);
    ASSERT_TRUE(fromGarbage);
    EXPECT_EQ(fromGarbage->promptCount, 2);
}

// A log's resume record leaves its calls to the session the index stores beside it, and a resumed
// read takes them back from there; a record whose cached source no longer holds the session reads
// the log from its start, and a read whose unfinished last line added a call keeps its own.
TEST(ClaudeParse, ResumeRecordLeavesItsCallsToTheSession) {
    TempDir dir;
    const std::string log = dir.path() + "/projects/-w/s1.jsonl";
    auto reply = [](int n) {
        const std::string k = std::to_string(n);
        return R"({"type":"assistant","sessionId":"s1","timestamp":"2025-07-01T10:0)" + k + R"(:00Z","requestId":"req_)" + k +
               R"(","message":{"id":"msg_)" + k + R"(","role":"assistant","model":"claude-sonnet-4-5","content":[{"type":"text","text":"ok"}],"usage":{"input_tokens":)" +
               k + R"(00,"output_tokens":)" + k + "}}}";
    };
    auto storedKeys = [](const CachedSource& source) {
        std::set<std::string> keys;
        auto record = ResumeCodec::decode<ClaudeResume>(source.resume);
        if (!record) return keys;
        const Coded stored = encodeRecord(record->builder);
        for (const auto& [key, value] : *stored.dict())
            if (key == "calls" || key == "callsInSession") keys.insert(key);
        return keys;
    };
    writeFile(log, reply(1) + "\n" + reply(2) + "\n");
    FileScanner::ParseOutcome first = ClaudeProvider::parse(log, "fp1", nullptr);
    ASSERT_TRUE(first.source);
    EXPECT_EQ(storedKeys(*first.source), std::set<std::string>{"callsInSession"});

    writeFile(log, reply(3) + "\n", true);
    FileScanner::ParseOutcome resumed = ClaudeProvider::parse(log, "fp2", &*first.source);
    ASSERT_TRUE(resumed.source && resumed.source->summaries.size() == 1);
    const SessionSummary& grown = resumed.source->summaries.front();
    EXPECT_EQ(grown.requests, 3);
    EXPECT_EQ(grown.tokens.input, 600);
    EXPECT_EQ(grown, *parseOnce(log));
    EXPECT_EQ(storedKeys(*resumed.source), std::set<std::string>{"callsInSession"});

    CachedSource withoutSession(log, "fp2", {}, resumed.source->resume.value());
    writeFile(log, reply(4) + "\n", true);
    EXPECT_EQ(*parseOnce(log, &withoutSession), *parseOnce(log));

    writeFile(log, reply(5), true);
    FileScanner::ParseOutcome writing = ClaudeProvider::parse(log, "fp3", &*resumed.source);
    ASSERT_TRUE(writing.source);
    EXPECT_EQ(writing.source->summaries.front().requests, 5);
    EXPECT_EQ(storedKeys(*writing.source), std::set<std::string>{"calls"});
    writeFile(log, "\n", true);
    EXPECT_EQ(*parseOnce(log, &*writing.source), *parseOnce(log));
}

// A line still being written shows in the summary at once and is counted once when finished.
TEST(ClaudeParse, UnfinishedLastLineIsCountedOnce) {
    FixtureHome home;
    const std::string log = home.log(kSessionD);
    FileScanner::ParseOutcome a = ClaudeProvider::parse(log, "fp", nullptr);
    ASSERT_TRUE(a.source);
    EXPECT_EQ(a.source->summaries.at(0).messageCount, 1);  // the last line has no line feed
    auto resume = ResumeCodec::decode<ClaudeResume>(a.source->resume);
    ASSERT_TRUE(resume);
    EXPECT_LT(resume->offset, static_cast<int64_t>(fs::file_size(log)));

    writeFile(log, "\n", true);
    auto b = parseOnce(log, &*a.source);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->messageCount, 1);
    EXPECT_EQ(b->tokens.output, 14);
    EXPECT_EQ(*b, *parseOnce(log));
}

TEST(ClaudeParse, LogsWithoutSessionGiveNoSummaryButAResumeRecord) {
    TempDir dir;
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"not JSON objects", "garbage\n[1]\n\"x\"\n"},
        {"untimed system records", R"({"type":"system","subtype":"informational","content":"x"})" "\n"},
        {"summary without time", R"({"type":"summary","summary":"A title"})" "\n"},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const std::string log = dir.path() + "/s.jsonl";
        writeFile(log, bytes);
        FileScanner::ParseOutcome o = ClaudeProvider::parse(log, "fp", nullptr);
        ASSERT_TRUE(o.source);
        EXPECT_TRUE(o.source->summaries.empty());
        EXPECT_TRUE(o.source->resume);  // the log may still become a session: read on from here
    }
    // A log that vanished since it was listed: no source at all, and no failure.
    FileScanner::ParseOutcome gone = ClaudeProvider::parse(dir.path() + "/gone.jsonl", "fp", nullptr);
    EXPECT_FALSE(gone.source);
    EXPECT_FALSE(gone.failure);
}

}  // namespace claude_parse_tests

/*
 * Pins the stored JSON form of session summaries: the exact bytes that encode writes, what decode
 * takes back, and which dates are accepted. Entries go out and come back in one test, damaged
 * records are fed in beside a good one in another, and the date functions are called directly in
 * the last. Decoding forgives single entries but not the file: a bad record is dropped and counted
 * in skipped, while text that is no JSON object makes the whole result unreadable.
 */
#include "Ludrel/Summary/SummariesFile.h"

#include <gtest/gtest.h>

#include "Ludrel/Util/Dates.h"

using namespace ludrel;

TEST(SummariesFile, WritesSortedCompactKeysAndReadsThemBack) {
    SummaryEntry full;
    full.text = "G\n• A";
    full.brief = AIBrief{"G", {"A"}, ""};
    full.engine = SummaryEngine::claude;
    full.model = "claude-sonnet";
    full.at = 1714557600;
    full.messages = 12;
    full.stateKey = "3|abc";
    full.turns = 3;
    full.stretches = std::vector<StretchNote>{{0, 2, "k", {"asked"}, {"done"}}};
    SummaryEntry minimal;
    minimal.text = "t";
    minimal.at = 1714557601.75;  // the fraction is not stored
    minimal.messages = 1;
    // Listed out of order on purpose; the map sorts its keys, so "claude:a" is written before
    // "codex:b".
    const std::map<std::string, SummaryEntry> entries = {{"codex:b", minimal}, {"claude:a", full}};

    const std::string bytes = SummariesFile::encode(entries);
    // Fields the minimal entry leaves unset are absent from its object rather than written as
    // null, while the empty status of a brief is still written.
    EXPECT_EQ(bytes,
              R"({"claude:a":{"at":"2024-05-01T10:00:00Z","brief":{"done":["A"],"goal":"G","status":""},"engine":"claude",)"
              R"("messages":12,"model":"claude-sonnet","stateKey":"3|abc","stretches":[{"asked":["asked"],"done":["done"],)"
              R"("end":2,"key":"k","start":0}],"text":"G\n• A","turns":3},"codex:b":{"at":"2024-05-01T10:00:01Z","messages":1,"text":"t"}})");
    const auto back = SummariesFile::decode(bytes);
    ASSERT_TRUE(back.readable);
    EXPECT_EQ(back.skipped, 0);
    EXPECT_EQ(back.entries.at("claude:a"), full);
    // 1714557601.75 went out as 10:00:01Z, so it returns as 1714557601.0 and the whole entry would
    // not compare equal to minimal.
    EXPECT_EQ(back.entries.at("codex:b").at, 1714557601.0);
    EXPECT_EQ(SummariesFile::encode({}), "{}");
    // Bytes that are not UTF-8 in a model's text are written replaced, not refused.
    SummaryEntry odd = minimal;
    odd.text = "bad \xff byte";
    EXPECT_NE(SummariesFile::encode({{"x", odd}}).find("bad \xEF\xBF\xBD byte"), std::string::npos);
}

TEST(SummariesFile, BadEntriesAreSkippedOneByOne) {
    // A null model reads as no model and an unknown key is ignored, so this entry must survive
    // beside each bad one.
    const std::string good = R"("ok":{"text":"t","at":"2024-05-01T10:00:00Z","messages":3,"model":null,"extra":1})";
    // Each record breaks one rule: an unknown engine, a fraction in the date, no messages, a brief
    // without a goal, a count given as a string, a stretch without done, and an array in place of
    // an object.
    const char* bad[] = {
        R"("e1":{"text":"t","at":"2024-05-01T10:00:00Z","messages":3,"engine":"gpt"})",
        R"("e2":{"text":"t","at":"2024-05-01T10:00:00.5Z","messages":3})",
        R"("e3":{"text":"t","at":"2024-05-01T10:00:00Z"})",
        R"("e4":{"text":"t","at":"2024-05-01T10:00:00Z","messages":3,"brief":{"done":[],"status":""}})",
        R"("e5":{"text":"t","at":"2024-05-01T10:00:00Z","messages":"3"})",
        R"("e6":{"text":"t","at":"2024-05-01T10:00:00Z","messages":3,"stretches":[{"start":0,"end":1,"key":"k","asked":[]}]})",
        R"("e7":[1,2])",
    };
    for (const char* b : bad) {
        const auto d = SummariesFile::decode("{" + good + "," + b + "}");
        EXPECT_TRUE(d.readable);
        EXPECT_EQ(d.skipped, 1) << b;
        ASSERT_EQ(d.entries.size(), 1u) << b;
        EXPECT_FALSE(d.entries.at("ok").model);
    }
    for (const char* unreadable : {"", "[]", "{\"a\":", "null", "\xff\xfe"})
        EXPECT_FALSE(SummariesFile::decode(unreadable).readable) << unreadable;
}

TEST(SummariesFile, Dates) {
    // The fraction is cut, not rounded: rounding .9 up would give 10:00:01Z.
    EXPECT_EQ(isoSecondUTC(1714557600.9), "2024-05-01T10:00:00Z");
    EXPECT_EQ(SummariesFile::parseDate("2024-05-01T10:00:00Z"), 1714557600.0);
    // Every date that reads is written back the same way.
    for (const char* date : {"0224-05-01T10:00:00Z", "0001-01-01T00:00:00Z", "9999-12-31T23:59:59Z"})
        EXPECT_EQ(isoSecondUTC(*SummariesFile::parseDate(date)), date);
    for (const char* no : {"2024-05-01T10:00:00.1Z", "2024-05-01T10:00:00+00:00", "2024-13-01T10:00:00Z", "2024-05-01 10:00:00Z"})
        EXPECT_FALSE(SummariesFile::parseDate(no)) << no;
}

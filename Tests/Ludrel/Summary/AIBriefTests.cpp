/*
 * Checks the text rules around a model's answer: finding the brief in it, printing it, tidying its
 * goal, status and items, merging lists of items and reusing notes. The functions are called on
 * literal strings and keep no state between tests. Most rules reject or shorten, so the expected
 * values are often empty, nullopt or cut text.
 */
#include "Ludrel/Summary/AIBrief.h"

#include <gtest/gtest.h>

#include "Ludrel/Util/Text.h"

using namespace ludrel;

TEST(AIBrief, ReadFromAnAnswer) {
    struct Case {
        const char* answer;
        std::optional<AIBrief> brief;
    };
    // An object is found even inside prose and a code fence, but two objects in one answer give
    // none. The goal decides: a missing, blank or non-string goal loses the whole brief. The rest
    // is lenient: from "a", 3, "  ", "b" only the two usable strings stay, and a done that is not
    // a list becomes empty.
    const Case cases[] = {
        {"Sure! Here it is:\n```json\n{\"goal\": \" Fix the login \", \"done\": [\"a\", 3, \"  \", \"b\"], \"status\": \"ok\"}\n```",
         AIBrief{"Fix the login", {"a", "b"}, "ok"}},
        {"} before {", std::nullopt},
        {"{\"goal\": \"a\"} and {\"goal\": \"b\"}", std::nullopt},
        {"{\"goal\": 5, \"done\": [\"x\"], \"status\": \"y\"}", std::nullopt},
        {"{\"goal\": \"  \", \"done\": [\"x\"]}", std::nullopt},
        {"{\"goal\": \"g\", \"done\": \"one string\"}", AIBrief{"g", {}, ""}},
        {"[\"goal\"]", std::nullopt},
        {"no json at all", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(AIBrief::fromAnswer(c.answer), c.brief) << c.answer;

    const auto ten = AIBrief::fromAnswer(R"({"goal":"g","done":["1","2","3","4","5","6","7","8","9","10"]})");
    ASSERT_TRUE(ten);
    // Steps past the eighth are dropped, and the order is kept.
    EXPECT_EQ(ten->done.size(), 8u);
    EXPECT_EQ(ten->done.back(), "8");
}

TEST(AIBrief, PlainAndJSON) {
    // Empty parts leave no blank line behind.
    EXPECT_EQ((AIBrief{"G", {"A", "B"}, ""}).plain(), "G\n• A\n• B");
    EXPECT_EQ((AIBrief{"G", {}, "S"}).plain(), "G\nS");
    EXPECT_EQ((AIBrief{"", {}, ""}).plain(), "");
    // Keys come out in alphabetical order, so equal briefs give equal text.
    EXPECT_EQ((AIBrief{"G \"q\"", {"A"}, "S"}).json(), R"({"done":["A"],"goal":"G \"q\"","status":"S"})");
}

TEST(AIBrief, GoalAndStatus) {
    // Only the first two sentences are kept.
    EXPECT_EQ(AIBrief::cleanGoal("  You asked for a parser. It reads JSON. It also writes it.  "),
              "You asked for a parser. It reads JSON.");
    const std::string long400(400, 'w');
    const std::string cut = AIBrief::cleanGoal(long400);
    // 319 letters and the ellipsis make 320 characters.
    EXPECT_EQ(cut, std::string(319, 'w') + "…");

    EXPECT_EQ(AIBrief::cleanStatus("All tests pass"), "");  // three words
    // Restating the request is no status, and neither is saying that nothing is specified.
    EXPECT_EQ(AIBrief::cleanStatus("You asked to fix the tests and they pass."), "");
    EXPECT_EQ(AIBrief::cleanStatus("The notes do not say; not specified anywhere."), "");
    EXPECT_EQ(AIBrief::cleanStatus("The parser works now. Two tests still fail. Next: docs."),
              "The parser works now. Two tests still fail.");
}

TEST(AIBrief, Items) {
    EXPECT_EQ(AIBrief::cleanItem("- **Added** the **login** page"), "Added the login page");
    EXPECT_EQ(AIBrief::cleanItem("• Fixed tests •"), std::nullopt);  // two words
    for (const char* rejected : {"Here is what changed in the code", "I fixed the parser bug", "Let me explain the fix",
                                 "a · b · c · d", "You asked for more tests"})
        EXPECT_EQ(AIBrief::cleanItem(rejected), std::nullopt) << rejected;

    // The first sentence is 120 characters and the whole item 216, so the cut falls at the
    // sentence's end and needs no ellipsis.
    const std::string sentence = std::string(119, 's') + ".";
    const std::string item = sentence + " " + std::string(79, 't') + " more words here";
    EXPECT_EQ(AIBrief::cleanItem(item), sentence);
    // Forty times "word " is 200 characters with no sentence end, which forces a cut marked by an
    // ellipsis.
    const std::string words200 = [] {
        std::string s;
        while (s.size() < 200) s += "word ";
        return s;
    }();
    const auto longItem = AIBrief::cleanItem(words200);
    ASSERT_TRUE(longItem);
    EXPECT_TRUE(longItem->ends_with("…"));
    // Counted in characters, because the ellipsis alone takes three bytes in UTF-8.
    EXPECT_LE(TextClean::characterCount(*longItem), 158u);
}

TEST(AIBrief, MergeDone) {
    const std::vector<std::vector<std::string>> lists = {{"Added item one here", "Added item two here", "Added item three here"},
                                                         {"Bee item one here"}};
    // The second list keeps a place although the first could fill all three, and the result stays
    // in list order.
    EXPECT_EQ(AIBrief::mergeDone(lists, 3),
              (std::vector<std::string>{"Added item one here", "Added item two here", "Bee item one here"}));
    EXPECT_TRUE(AIBrief::mergeDone(lists, 0).empty());
    // Digits, punctuation and case do not make another fact.
    EXPECT_EQ(AIBrief::mergeDone({{"Fixed 3 failing tests."}, {"fixed 12 Failing tests!!"}, {"Wrote the new docs"}}, 5),
              (std::vector<std::string>{"Fixed 3 failing tests.", "Wrote the new docs"}));
}

TEST(StretchNote, KeyAndReuse) {
    // A literal key pins the hash, so a change to keyOf shows up here.
    EXPECT_EQ(StretchNote::keyOf("abc"), "3ij4032qvzk23");
    const std::vector<StretchNote> notes = {{0, 3, StretchNote::keyOf("text a"), {"asked"}, {"done"}},
                                            {3, 5, StretchNote::keyOf("text b"), {}, {}}};
    // Both the range and the key of the text must match; a changed letter case or end is enough to
    // refuse the note.
    EXPECT_EQ(StretchNote::reuse(notes, {3, 5}, "text b"), notes[1]);
    EXPECT_EQ(StretchNote::reuse(notes, {3, 5}, "text B"), std::nullopt);
    EXPECT_EQ(StretchNote::reuse(notes, {3, 6}, "text b"), std::nullopt);
}

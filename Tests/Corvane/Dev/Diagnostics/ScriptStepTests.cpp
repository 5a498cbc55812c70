// Reading a scripted run's step list: splitting, arguments, capture names and numbers.
#include <gtest/gtest.h>

#include "Corvane/Dev/Diagnostics/ScriptStep.h"

namespace script_step_tests {

using namespace corvane;

TEST(ScriptStep, ListsSplitIntoStepsWordsAndArguments) {
    struct Case {
        QString list;
        std::vector<QString> words;
        std::vector<QStringList> args;
    };
    // Empty pieces are dropped on both levels: "a,,b," gives two steps, and "search::abc" gives
    // the single argument "abc". A step of colons only is still a step, with an empty word and no
    // arguments.
    const std::vector<Case> cases = {
        {"a,,b,", {"a", "b"}, {{}, {}}},
        {"search::abc", {"search"}, {{"abc"}}},
        {"agent::list", {"agent"}, {{"list"}}},
        {"scroll:codex:100:list", {"scroll"}, {{"codex", "100", "list"}}},
        {" overview,Overview", {" overview", "Overview"}, {{}, {}}},  // nothing trimmed, case kept
        {":::", {""}, {{}}},                                         // a step of colons only has no word
        {"", {}, {}},
    };
    for (const Case& c : cases) {
        const auto steps = ScriptStep::split(c.list);
        // The loop below indexes the expected words by the steps' positions, so a different count
        // has to end the test here.
        ASSERT_EQ(steps.size(), c.words.size()) << c.list.toStdString();
        for (size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(steps[i].word, c.words[i]) << c.list.toStdString();
            EXPECT_EQ(steps[i].args, c.args[i]) << c.list.toStdString();
        }
    }
}

TEST(ScriptStep, CaptureNamesTurnColonsIntoHyphens) {
    EXPECT_EQ(ScriptStep::parse("search:claude:fix").captureName(), "search-claude-fix");
    // The name comes from the step's text and not from its arguments, so the empty place that
    // splitting drops still shows as a second hyphen.
    EXPECT_EQ(ScriptStep::parse("search::abc").captureName(), "search--abc");
    EXPECT_EQ(ScriptStep::parse("agent:codex:list").captureName(), "agent-codex-list");
    EXPECT_EQ(ScriptStep::parse("wait").captureName(), "wait");
}

TEST(ScriptStep, NumbersAreWholeDecimalTexts) {
    // The arguments count from 0 after the word: 12.5 is 0, " 50" is 1, "soon" is 2, 100 is 3, 1e3
    // is 4, "50 " is 5 and -3 is 6.
    const ScriptStep step = ScriptStep::parse("x:12.5: 50:soon:100:1e3:50 :-3");
    EXPECT_EQ(step.number(0), 12.5);
    EXPECT_EQ(step.number(1), std::nullopt);  // a space before
    EXPECT_EQ(step.number(2), std::nullopt);
    EXPECT_EQ(step.count(3), 100);
    EXPECT_EQ(step.count(0), std::nullopt);  // a count is an integer
    EXPECT_EQ(step.number(4), 1000.0);
    EXPECT_EQ(step.number(5), std::nullopt);  // a space after
    EXPECT_EQ(step.count(6), -3);
    EXPECT_EQ(step.number(7), std::nullopt);  // no such argument
    // Words for infinity and not-a-number are refused, so a number that was read is a finite one.
    EXPECT_EQ(readDecimal("inf"), std::nullopt);
    EXPECT_EQ(readDecimal("nan"), std::nullopt);
}

}  // namespace script_step_tests

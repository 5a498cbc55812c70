// The Prompts tab's list and texts over small transcripts.
#include <gtest/gtest.h>

#include "Corvane/Store/PromptList.h"

namespace prompt_list_tests {

using namespace corvane;
using Kind = ludrel::TranscriptItem::Kind;

namespace {

// Builds a transcript in which the items follow each other in the order given. That order is what
// the prompt numbers are based on.
ludrel::Transcript transcriptOf(const std::vector<std::pair<Kind, std::string>>& items) {
    ludrel::TranscriptBuilder b;
    for (const auto& [kind, text] : items) b.add(kind, text);
    return b.build();
}

// Reduces entries to their numbers, so one comparison covers both which prompts are shown and in
// what order.
std::vector<int> numbers(const std::vector<PromptList::Entry>& entries) {
    std::vector<int> out;
    for (const auto& e : entries) out.push_back(e.number);
    return out;
}

}  // namespace

TEST(PromptList, NumbersStayWithTheirPromptsUnderOrderAndFilter) {
    const auto t = transcriptOf({{Kind::user, "Fix the Parser"},
                                 {Kind::assistant, "parser fixed"},
                                 {Kind::user, "now the lexer"},
                                 {Kind::toolCall, "Read parser.c"},
                                 {Kind::user, "Café au lait "},
                                 {Kind::user, "and the PARSER tests"}});
    const PromptList list(t);
    // Only the four user items count as prompts. The assistant and tool items between them take no
    // number, so "now the lexer" is 2 although it is the third item.
    ASSERT_EQ(list.size(), 4u);
    struct Case {
        QString filter;
        bool newestFirst;
        std::vector<int> numbers;
    };
    const Case cases[] = {
        {"", false, {1, 2, 3, 4}},
        {"", true, {4, 3, 2, 1}},
        {"parser", false, {1, 4}},  // case folded both ways, assistant and tool text not searched
        {"PARSER", true, {4, 1}},
        {"lait ", false, {3}},      // not trimmed
        {" ", false, {1, 2, 3, 4}},
        {"cafe", false, {}},        // accents compared as they are
        {"xyz", true, {}},
    };
    // The number belongs to the prompt and not to its row: filtering for "parser" gives 1 and 4,
    // and newest first turns that into 4 and 1.
    for (const Case& c : cases) EXPECT_EQ(numbers(list.shown(c.filter, c.newestFirst)), c.numbers) << c.filter.toStdString();
    // The separator stands only between prompts, and each text is copied as typed, including the
    // space after "lait".
    EXPECT_EQ(list.copyAllText(), "Fix the Parser\n\n---\n\nnow the lexer\n\n---\n\nCafé au lait \n\n---\n\nand the PARSER tests");
    EXPECT_EQ(PromptList::copiedAllMessage(1), "Copied 1 prompts");

    const PromptList one(transcriptOf({{Kind::user, "alone"}}));
    EXPECT_EQ(one.copyAllText(), "alone");
    // A transcript with items but no user item gives an empty list.
    EXPECT_TRUE(PromptList(transcriptOf({{Kind::assistant, "hi"}})).empty());
}

TEST(PromptList, LongPromptsFoldAt700CharactersCountingGraphemes) {
    // A family emoji is one character of seven scalars; an e with a combining accent is one of two.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
    const std::string accented = "e\u0301";
    std::string exact = family;
    // One emoji plus 699 more characters makes 700. Counted in scalars the same text has 7 + 350 ×
    // 2 + 349 = 1056, so a count by scalars would already call it long.
    for (int i = 1; i < 700; ++i) exact += i % 2 ? accented : "x";
    ASSERT_EQ(PromptList::characters(exact), 700u);
    // Exactly 700 is not yet long, and the text is shown whole without an ellipsis.
    EXPECT_FALSE(PromptList::isLong(exact));
    EXPECT_EQ(PromptList::displayText(exact, false), exact);

    const std::string over = exact + family;
    EXPECT_EQ(PromptList::characters(over), 701u);
    EXPECT_TRUE(PromptList::isLong(over));
    // The cut falls between characters: the final emoji is left out as a whole, never split into
    // its parts.
    EXPECT_EQ(PromptList::displayText(over, false), exact + "…");
    EXPECT_EQ(PromptList::displayText(over, true), over);
    // The locale is passed in so that the digit grouping does not depend on the machine running
    // the test. The label gives the full count, not the number of hidden characters.
    EXPECT_EQ(PromptList::foldLabel(over, false, QLocale(QLocale::English, QLocale::UnitedStates)), "Show all 701 characters");
    EXPECT_EQ(PromptList::foldLabel(std::string(12345, 'a'), false, QLocale(QLocale::English, QLocale::UnitedStates)),
              "Show all 12,345 characters");
    EXPECT_EQ(PromptList::foldLabel(std::string(12345, 'a'), false, QLocale(QLocale::German, QLocale::Germany)),
              "Show all 12.345 characters");
    EXPECT_EQ(PromptList::foldLabel(over, true), "Show less");
}

TEST(PromptList, EmptyMessagesKeepTheFilterAsTyped) {
    EXPECT_EQ(PromptList::emptyMessage(""), "This session has no typed prompts.");
    // The trailing spaces stay inside the quotes. They take part in the search, so showing them
    // explains why nothing matched.
    EXPECT_EQ(PromptList::emptyMessage("Parser  "), "No prompt matches “Parser  ”.");
}

}  // namespace prompt_list_tests

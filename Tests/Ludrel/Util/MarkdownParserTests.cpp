/*
 * Pins down the Markdown dialect by parsing short inputs and comparing the whole list of blocks
 * with an expected one. A table of named cases feeds one loop, and new rules are added there as
 * rows. Two more tests cover what a table shows poorly: very large or deeply nested input, and
 * repeated calls on two threads at once.
 */
#include "Ludrel/Util/MarkdownParser.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace ludrel {
namespace {

using B = MDBlock;
using Items = std::vector<MDItem>;

// One row of the table; `name` is printed on a mismatch, since every row fails at the same line.
struct Case {
    const char* name;
    std::string input;
    std::vector<MDBlock> expected;
};

// A std::string rather than a literal, so that rows can join it to literals with +. It is ready
// before cases() first runs, because that happens inside a test body.
std::string fence3 = "```";

// Builds the rows on the first call and returns the same vector afterwards. An item lists its
// indent level, its text, its task state (absent when it is no task) and whether its marker is a
// number. Two spaces make one level, so four spaces give level 2, while a leading tab gives level
// 0.
const std::vector<Case>& cases() {
    // Some rows only make sense in pairs. "Text\n---" is a paragraph and a rule, but "a | b\n---"
    // is a table, because its first line has a pipe. "--- -" is a rule, but "- - - -" is a list
    // item with the text "- - -". Four backticks open a three-backtick fence whose language is the
    // fourth, so three close it. Four digits can number a list and five cannot; an Arabic-Indic
    // three is accepted as a marker, yet the list starts at 1.
    static const std::vector<Case> all = {
        {"empty", "", {}},
        {"blank lines", "  \n\t\n", {}},
        {"crlf joins", "a\r\nb", {B::paragraph("a\nb")}},
        {"lone carriage return stays", "a\rb", {B::paragraph("a\rb")}},
        {"four blocks",
         "Intro\nmore\n\n## Steps\n1. first\n2. second\n   continued\n- [x] done",
         {B::paragraph("Intro\nmore"), B::heading(2, "Steps"),
          B::list(true, 1, Items{{0, "first", {}, true}, {0, "second continued", {}, true}}),
          B::list(false, 1, Items{{0, "done", true}})}},
        {"nested other kind keeps its marker", "3) a\n  - b\nc",
         {B::list(true, 3, Items{{0, "a", {}, true}, {1, "b", {}, false}}), B::paragraph("c")}},
        {"nested numbers under bullets", "- a\n  1. b",
         {B::list(false, 1, Items{{0, "a", {}, false}, {1, "b", {}, true}})}},
        {"blank splits lists", "- a\n\n- b",
         {B::list(false, 1, Items{{0, "a", {}}}), B::list(false, 1, Items{{0, "b", {}}})}},
        {"open task", "- [ ] todo", {B::list(false, 1, Items{{0, "todo", false}})}},
        {"capital X task", "- [X] done", {B::list(false, 1, Items{{0, "done", true}})}},
        {"task needs space", "- [x]done", {B::list(false, 1, Items{{0, "[x]done", {}}})}},
        {"ragged table", "| a | b |\n|---|:-:|\n| 1 | 2 |\n| 3 |\nafter",
         {B::table({"a", "b"}, {{"1", "2"}, {"3"}}), B::paragraph("after")}},
        {"table without rows", "a | b\n---", {B::table({"a", "b"}, {})}},
        {"empty cell kept", "a||b\n---|---|---\nx||y", {B::table({"a", "", "b"}, {{"x", "", "y"}})}},
        {"no setext heading", "Text\n---", {B::paragraph("Text"), B::rule()}},
        {"fenced code", fence3 + "sh\nx = 1\n  y\n" + fence3 + "\ntext",
         {B::code("sh", "x = 1\n  y"), B::paragraph("text")}},
        {"unclosed tilde fence", "~~~\na\nb", {B::code(std::nullopt, "a\nb")}},
        {"tilde not closed by backticks", "~~~\na\n" + fence3 + "\nb", {B::code(std::nullopt, "a\n" + fence3 + "\nb")}},
        {"backticks not closed by tildes", fence3 + "\na\n~~~", {B::code(std::nullopt, "a\n~~~")}},
        {"four backticks", "````\nx\n```", {B::code("`", "x")}},
        {"closing fence rest ignored", fence3 + "\nx\n" + fence3 + " trailing\ny", {B::code(std::nullopt, "x"), B::paragraph("y")}},
        {"heading needs space", "#Title", {B::paragraph("#Title")}},
        {"seven hashes", "####### seven", {B::paragraph("####### seven")}},
        {"bare hash", "#", {B::heading(1, "")}},
        {"closing hashes stay", "## Title ##", {B::heading(2, "Title ##")}},
        {"tab after hashes is no heading", "#\tx", {B::paragraph("#\tx")}},
        {"combining mark on hash", "#\xCC\x81 x", {B::paragraph("#\xCC\x81 x")}},
        {"stars rule", "***", {B::rule()}},
        {"dashes rule", "----", {B::rule()}},
        {"underscores rule", "___", {B::rule()}},
        {"rule with spaces", "--- -", {B::rule()}},
        {"dash word", "---x", {B::paragraph("---x")}},
        {"spaced stars are a list", "* * *", {B::list(false, 1, Items{{0, "* *", {}}})}},
        {"spaced dashes are a list", "- - - -", {B::list(false, 1, Items{{0, "- - -", {}}})}},
        {"quote", "> one\n>two\n>\nnext", {B::quote("one\ntwo\n"), B::paragraph("next")}},
        {"nested quote is literal", "> > a", {B::quote("> a")}},
        {"indented paragraph", "    indented", {B::paragraph("    indented")}},
        {"paragraph keeps whitespace", " a \nb\t", {B::paragraph(" a \nb\t")}},
        {"fence under item continues it", "- item\n  " + fence3 + "\n  code\n  " + fence3,
         {B::list(false, 1, Items{{0, "item " + fence3 + " code " + fence3, {}}})}},
        {"tab indent", "\t- x", {B::list(false, 1, Items{{0, "x", {}}})}},
        {"four space indent", "    - x", {B::list(false, 1, Items{{2, "x", {}}})}},
        {"tab continuation ends list", "- a\n\tb", {B::list(false, 1, Items{{0, "a", {}}}), B::paragraph("\tb")}},
        {"five digits", "12345. x", {B::paragraph("12345. x")}},
        {"four digits", "1234. x", {B::list(true, 1234, Items{{0, "x", {}, true}})}},
        {"paren marker", "1) x", {B::list(true, 1, Items{{0, "x", {}, true}})}},
        {"leading zeros", "007. x", {B::list(true, 7, Items{{0, "x", {}, true}})}},
        {"lone markers", "-\n1.\n-x\n1.x", {B::paragraph("-\n1.\n-x\n1.x")}},
        {"arabic-indic digits", "\xD9\xA3. x", {B::list(true, 1, Items{{0, "x", {}, true}})}},
        {"plus bullet", "+ p", {B::list(false, 1, Items{{0, "p", {}}})}},
        {"unicode spaces trimmed", "\xE2\x80\x83# T\xE2\x80\x83", {B::heading(1, "T")}},
        {"invalid utf-8 kept", "a\xFF\nb", {B::paragraph("a\xFF\nb")}},
    };
    return all;
}

TEST(MarkdownParser, EveryCase) {
    for (const Case& c : cases()) {
        // Whole vectors are compared, so an extra or missing block fails as well as a wrong one.
        EXPECT_EQ(MarkdownParser::parse(c.input), c.expected) << c.name;
    }
}

// Deep nesting, wide tables and long literals are plain line work: no recursion, nothing quadratic.
TEST(MarkdownParser, HostileShapesStayFlat) {
    std::string nested;
    // Line i is indented by 2 * i spaces, so the last one has 1998 and lands on level 999. The
    // input comes to about a megabyte.
    for (int i = 0; i < 1000; ++i) nested += std::string(static_cast<std::size_t>(i) * 2, ' ') + "- x\n";
    auto lists = MarkdownParser::parse(nested);
    ASSERT_EQ(lists.size(), 1u);
    // Nesting is a number on each item, not lists inside lists: one block holds all the items.
    EXPECT_EQ(lists[0].items.size(), 1000u);
    EXPECT_EQ(lists[0].items.back().indent, 999);

    std::string quotes(1000, '>');
    auto q = MarkdownParser::parse(quotes + " deep");
    ASSERT_EQ(q.size(), 1u);
    // One marker is taken off and the other 999 stay as text. The space before "deep" survives
    // because it does not follow the first marker.
    EXPECT_EQ(q[0].text, std::string(999, '>') + " deep");

    std::string header, sep;
    for (int i = 0; i < 10000; ++i) {
        header += "|c";
        sep += "|-";
    }
    // The header line serves again as the only row. The outer pipes add no empty cells, so 10001
    // pipes enclose 10000 cells.
    auto table = MarkdownParser::parse(header + "|\n" + sep + "|\n" + header + "|");
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].header.size(), 10000u);
    EXPECT_EQ(table[0].rows.at(0).size(), 10000u);
}

// The parser's lists are kept per thread between calls: a call sees none of the one before, whether
// that one was long (its list handed over) or short, and threads do not share them.
TEST(MarkdownParser, CallsShareNothing) {
    std::string many;
    for (int i = 0; i < 5000; ++i) many += "p" + std::to_string(i) + "\n\n";
    const auto check = [&] {
        // Repeating the round puts a long parse after short ones as well as before them, so
        // leftovers in either direction would show.
        for (int round = 0; round < 3; ++round) {
            auto big = MarkdownParser::parse(many);
            // On failure this leaves only the lambda, so the join at the end of the test is still
            // reached.
            ASSERT_EQ(big.size(), 5000u);
            EXPECT_EQ(big.back().text, "p4999");
            EXPECT_EQ(MarkdownParser::parse("# a\n\nb"), (std::vector<MDBlock>{B::heading(1, "a"), B::paragraph("b")}));
            EXPECT_EQ(MarkdownParser::parse("c"), (std::vector<MDBlock>{B::paragraph("c")}));
            EXPECT_TRUE(MarkdownParser::parse("").empty());
        }
    };
    // Started before the call on this thread so that the two can overlap. Both only read `many`,
    // and the join must come before it and the thread object go out of scope.
    std::thread other(check);
    check();
    other.join();
}

}  // namespace
}  // namespace ludrel

// Inline rendering, search marks, syntax colours and the Markdown cache.
#include <gtest/gtest.h>

#include <QString>
#include <atomic>
#include <thread>
#include <vector>

#include "CorvaneTheme/AgentTheme.h"
#include "Corvane/Views/Markdown/InlineMD.h"
#include "Corvane/Views/Markdown/MarkdownCache.h"
#include "Corvane/Views/Markdown/SyntaxHighlighter.h"

namespace markdown_text_tests {

using namespace corvane;

namespace {

// The style at a UTF-16 offset.
TextStyle styleAt(const StyledText& s, int offset) {
    // A run covers start up to but not including start + length. When no run matches, the failure
    // is recorded and a default style returned, so the calling test carries on.
    for (const StyledRun& r : s.runs)
        if (offset >= r.start && offset < r.start + r.length) return r.style;
    ADD_FAILURE() << "no run at " << offset;
    return {};
}

// Only the needle's first character is looked at, at its first occurrence from `from` on. Needles
// must therefore be unambiguous: a short one such as "x" is taken wherever it first appears.
Tone colourOf(const StyledText& s, const QString& needle, int from = 0) {
    int at = int(s.text.indexOf(needle, from));
    EXPECT_GE(at, 0) << needle.toStdString();
    return styleAt(s, at).foreground;
}

// Counts stretches of marked runs, not runs, because one mark is split where the style beneath it
// changes. Marks that touch count as one.
int markCount(const StyledText& s) {
    int n = 0;
    Tone prev = Tone::inherit;
    for (const StyledRun& r : s.runs) {
        if (r.style.background == Tone::markFill && prev != Tone::markFill) ++n;
        prev = r.style.background;
    }
    return n;
}

}  // namespace

TEST(InlineMD, StylesCodeStrongAndLinks) {
    // Heading and list syntax is left as it stands, leading spaces included. Text without inline
    // markup gives one run in the default style.
    StyledText plain = InlineMD::render("# not a heading\n  - kept", 13.5, std::nullopt);
    EXPECT_EQ(plain.text, "# not a heading\n  - kept");
    ASSERT_EQ(plain.runs.size(), 1u);
    EXPECT_EQ(plain.runs[0].style, TextStyle{});

    // The offsets below are looked up in the shown text, "use x and bold y see docs it", where the
    // markup is gone.
    StyledText s = InlineMD::render("use `x` and **bold `y`** see [docs](https://e.com) *it*", 13.5, std::nullopt);
    TextStyle code = styleAt(s, int(s.text.indexOf('x')));
    EXPECT_EQ(code.face, TextStyle::Face::mono);
    EXPECT_EQ(code.size, 12.5);
    EXPECT_EQ(code.foreground, Tone::accent);
    EXPECT_EQ(code.background, Tone::inset);
    TextStyle codeInStrong = styleAt(s, int(s.text.indexOf('y')));
    // Inside strong text a code span keeps its inset background but takes the surrounding face and
    // size, not mono at 12.5.
    EXPECT_EQ(codeInStrong.face, TextStyle::Face::semibold);
    EXPECT_EQ(codeInStrong.size, 13.5);
    EXPECT_EQ(codeInStrong.background, Tone::inset);
    TextStyle link = styleAt(s, int(s.text.indexOf("docs")));
    EXPECT_TRUE(link.underline);
    EXPECT_EQ(link.foreground, Tone::accent);
    EXPECT_EQ(link.link, "https://e.com");
    TextStyle em = styleAt(s, int(s.text.indexOf("it")));
    EXPECT_TRUE(em.emphasis);
    // Emphasis sets no colour of its own, unlike code and links.
    EXPECT_EQ(em.foreground, Tone::inherit);
}

TEST(InlineMD, MarksFoldCaseAndDiacriticsWithinLimits) {
    // Expected pairs are start and length in the original text, not in its folded form. Matches
    // don't overlap: "aa" in "aaaa" is found at 0 and 2, not at 1. An empty term matches nothing.
    struct Case {
        QString text, term;
        std::vector<std::pair<int, int>> expected;
    } cases[] = {
        {"CAF\u00C9 au lait", "cafe", {{0, 4}}},
        {"Cafe\u0301!", "cafe", {{0, 5}}},  // the combining accent goes with its letter
        {"aaaa", "aa", {{0, 2}, {2, 2}}},
        {"x", "", {}},
        {"nothing here", "zz", {}},
        {"\U0001F600 smile", "smile", {{3, 5}}},  // offsets in UTF-16 units
    };
    for (const Case& c : cases) EXPECT_EQ(InlineMD::occurrences(c.text, c.term), c.expected) << c.text.toStdString();

    StyledText many = InlineMD::render(QString(600, 'a'), 13, QStringLiteral("a"));
    // Matches stop at 500, so offsets 0 to 499 are marked and 500 is not. The marks touch, so
    // markCount would give 1 here; the two offsets either side of the limit are checked instead.
    EXPECT_EQ(InlineMD::occurrences(many.text, "a").size(), 500u);
    EXPECT_EQ(styleAt(many, 499).background, Tone::markFill);
    EXPECT_EQ(styleAt(many, 500).background, Tone::inherit);

    // Marks match the shown text: markup the reader removed cannot be matched, and a code span's
    // colours give way to the mark.
    StyledText strong = InlineMD::render("**foo** bar `code`", 13, QStringLiteral("foo bar"));
    // The match runs from the bold "foo" into the plain " bar", so it spans runs of different
    // styles and must still count as one mark.
    EXPECT_EQ(markCount(strong), 1);
    StyledText inCode = InlineMD::render("see `code`", 13, QStringLiteral("cod"));
    EXPECT_EQ(styleAt(inCode, 4).foreground, Tone::markText);
    // "cod" covers offsets 4 to 6 of "see code"; the "e" at 7 is outside the mark and keeps the
    // code colour.
    EXPECT_EQ(styleAt(inCode, 7).foreground, Tone::accent);
}

// Where patterns overlap, the expected colours show which one wins, so reordering the
// highlighter's passes can break these checks.
TEST(SyntaxHighlighter, ColoursByPassOrder) {
    auto hl = [](const QString& code) { return SyntaxHighlighter::highlight(code, std::nullopt); };
    StyledText a = hl("let x = 42 // answer");
    EXPECT_EQ(colourOf(a, "let"), Tone::accent);
    EXPECT_EQ(colourOf(a, "x"), Tone::text);
    EXPECT_EQ(colourOf(a, "42"), Tone::accent2);
    EXPECT_EQ(colourOf(a, "// answer"), Tone::muted);
    EXPECT_EQ(styleAt(a, 0).face, TextStyle::Face::mono);
    EXPECT_EQ(styleAt(a, 0).size, 12);

    StyledText sql = hl("SELECT name FROM t Select URL A");
    EXPECT_EQ(colourOf(sql, "SELECT"), Tone::accent);
    EXPECT_EQ(colourOf(sql, "FROM"), Tone::accent);
    // A keyword counts in capitals but not capitalised: "Select" is coloured as a type name, like
    // other words that start with a capital. A lone capital such as "A" stays plain.
    EXPECT_EQ(colourOf(sql, "Select"), Tone::typeName);
    EXPECT_EQ(colourOf(sql, "URL"), Tone::typeName);
    EXPECT_EQ(colourOf(sql, "A"), Tone::text);

    StyledText nums = hl("3.14 v2 0x1F");
    EXPECT_EQ(colourOf(nums, "3.14"), Tone::accent2);
    EXPECT_EQ(colourOf(nums, ".14"), Tone::accent2);
    // The first "2" in the text is the one in "v2": a digit that follows a letter is not coloured
    // as a number.
    EXPECT_EQ(colourOf(nums, "2"), Tone::text);
    EXPECT_EQ(colourOf(nums, "1F"), Tone::text);

    StyledText url = hl("u = \"https://x.org\" + y");
    EXPECT_EQ(colourOf(url, "\"https"), Tone::success);
    // The comment colour wins over the string colour: from the // inside the quotes, the rest of
    // the line is muted, the "y" after the closing quote included.
    EXPECT_EQ(colourOf(url, "//x.org"), Tone::muted);
    EXPECT_EQ(colourOf(url, "y"), Tone::muted);

    StyledText hashes = hl("#include <x>\n#!/bin/sh\ni--");
    EXPECT_EQ(colourOf(hashes, "#include"), Tone::muted);
    // A # followed by a word is muted, but #! is not.
    EXPECT_EQ(colourOf(hashes, "#!"), Tone::text);
    EXPECT_EQ(colourOf(hashes, "--"), Tone::muted);

    StyledText spans = hl("/* a\nlet b */ \"open\nlet\" `t\nu` let");
    EXPECT_EQ(colourOf(spans, "let b"), Tone::muted);
    EXPECT_EQ(colourOf(spans, "\"open"), Tone::text);  // a double-quoted string ends with its line
    EXPECT_EQ(colourOf(spans, "u`"), Tone::success);    // a backtick string spans lines
    // The search starts at the closing part of the backtick string, so it finds the last "let" and
    // not the ones in the comment or after the open quote.
    EXPECT_EQ(colourOf(spans, "let", int(spans.text.indexOf("u`"))), Tone::accent);
}

TEST(SyntaxHighlighter, LongTextsStayPlainButMarked) {
    QString below = QStringLiteral("let ") + QString(39995, 'x');
    QString at = QStringLiteral("let ") + QString(39996, 'x');
    // The two lengths sit either side of the limit: 39999 characters are still coloured, 40000 are
    // not.
    ASSERT_EQ(below.size(), 39999);
    ASSERT_EQ(at.size(), 40000);
    EXPECT_EQ(styleAt(SyntaxHighlighter::highlight(below, std::nullopt), 0).foreground, Tone::accent);
    // The term is in capitals and the text in lower case, so this also shows that marks ignore
    // case in the plain path.
    StyledText plain = SyntaxHighlighter::highlight(at, QStringLiteral("LET"));
    EXPECT_EQ(styleAt(plain, 0).foreground, Tone::markText);
    EXPECT_EQ(styleAt(plain, 5).foreground, Tone::text);
    EXPECT_EQ(markCount(SyntaxHighlighter::highlight("let", QString())), 0);
}

TEST(MarkdownCache, KeysAndBounds) {
    MarkdownCache cache;
    const AgentTheme& corv = Themes::corv();
    const AgentTheme& other = *Themes::all().at(1);
    cache.blocks("a");
    cache.blocks("a");
    EXPECT_EQ(cache.blockCount(), 1u);
    cache.code("x", corv, std::nullopt);
    cache.code("x", corv, QString());
    cache.code("x", other, std::nullopt);
    cache.code("x", corv, std::nullopt);
    // Text, theme and term make up the key, and a missing term differs from an empty one. The
    // fourth call repeats the first and adds nothing.
    EXPECT_EQ(cache.codeCount(), 3u);
    EXPECT_TRUE(cache.cachedCode("x", corv, QString()).has_value());
    EXPECT_FALSE(cache.cachedCode("y", corv, QString()).has_value());


    // Each map holds its limit + 1, then empties when the next new entry arrives.
    MarkdownCache bounded;
    for (int i = 0; i < 4001; ++i) bounded.blocks("text " + std::to_string(i));
    // The limit is 4000: the 4001st text still goes in, and the next new one clears the map before
    // it is stored, leaving 1.
    EXPECT_EQ(bounded.blockCount(), 4001u);
    bounded.blocks("text 7");  // a hit stores nothing
    EXPECT_EQ(bounded.blockCount(), 4001u);
    bounded.blocks("one more");
    EXPECT_EQ(bounded.blockCount(), 1u);
    for (int i = 0; i < 1501; ++i) bounded.code(QString::number(i), corv, std::nullopt);
    EXPECT_EQ(bounded.codeCount(), 1501u);
    bounded.code("new", corv, std::nullopt);
    EXPECT_EQ(bounded.codeCount(), 1u);
    for (int i = 0; i < 6001; ++i) bounded.inlineText(QString::number(i), corv, std::nullopt, 13);
    EXPECT_EQ(bounded.inlineCount(), 6001u);
    bounded.inlineText("x", corv, std::nullopt, 13);
    EXPECT_EQ(bounded.inlineCount(), 1u);
    bounded.inlineText("x", corv, std::nullopt, 14);
    bounded.inlineText("x", corv, QString("x"), 13);
    bounded.inlineText("x", corv, QString(), 13);
    // Size and term are part of the inline key, so the same text is held four times: at 13 and 14
    // without a term, with the term "x", and with an empty one.
    EXPECT_EQ(bounded.inlineCount(), 4u);
}

// Many threads over many texts, across the emptying point: each gets its own text's blocks.
TEST(MarkdownCache, ConcurrentCallersGetTheirOwnBlocks) {
    MarkdownCache cache;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while threads run. The rest is shared
        // by reference, which holds because every thread is joined before those locals go away.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 1500; ++i) {
                // Together the threads use all 5000 texts, more than the 4001 the map can hold, so
                // it must empty at least once. Thread 7 at step i asks for the same text as thread
                // 0 at step i + 1, so keys are shared too.
                std::string text = "# H" + std::to_string((i * 7 + t) % 5000);
                auto blocks = cache.blocks(text);
                // substr(2) drops the "# ", leaving the heading's text. The size is tested first
                // so that blocks[0] is not read from an empty result.
                if (blocks.size() != 1 || blocks[0].text != text.substr(2)) ++wrong;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_LE(cache.blockCount(), 4001u);
}

}  // namespace markdown_text_tests

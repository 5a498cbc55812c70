// Inline Markdown: inline syntax only, block syntax kept as typed, links opened only for web and mail.
#include "Corvane/Views/Components/InlineText.h"

#include <gtest/gtest.h>

namespace inline_text_tests {

using namespace corvane;
using InlineMarkdown::parse;

TEST(InlineText, EmphasisStrongCodeAndStrike) {
    auto runs = parse("an *italic* and **bold** word, `x < y` and ~~gone~~");
    // The plain stretches count as runs too: "an ", italic, " and ", bold, " word, ", code, " and
    // ", gone. Styled runs therefore sit at the odd indexes, and the assert guards that indexing.
    ASSERT_EQ(runs.size(), 8u);
    EXPECT_EQ(runs[1].text, "italic");
    EXPECT_TRUE(runs[1].emphasis);
    EXPECT_EQ(runs[3].text, "bold");
    EXPECT_TRUE(runs[3].strong);
    EXPECT_EQ(runs[5].text, "x < y");
    EXPECT_TRUE(runs[5].code);
    EXPECT_EQ(runs[7].text, "gone");
    EXPECT_TRUE(runs[7].strike);
    // Code content is escaped on its way to HTML, so a typed tag shows as text instead of becoming
    // markup.
    EXPECT_TRUE(InlineMarkdown::toHtml("`<b>`").contains("&lt;b&gt;"));
}

TEST(InlineText, BlockSyntaxAndWhitespaceStayAsTyped) {
    QString s = "# Heading\n- item one\n> quote\n```\ncode\n```\n1. first   spaced";
    auto runs = parse(s);
    QString joined;
    for (const auto& r : runs) joined += r.text;
    // Only the inline fence pair is read as a (multi-line) code span; every block marker stays.
    EXPECT_TRUE(joined.startsWith("# Heading\n- item one\n> quote\n"));
    EXPECT_TRUE(joined.endsWith("\n1. first   spaced"));
    // The first run equals the whole input, so neither the marker nor the line break split it.
    EXPECT_EQ(parse("# Title\n- dash").front().text, "# Title\n- dash");
    EXPECT_TRUE(InlineMarkdown::toHtml("a\n  b").contains("white-space: pre-wrap"));
}

TEST(InlineText, UnmatchedMarkupIsLiteral) {
    // A star with spaces around it and underscores inside a word open no emphasis, so the text
    // stays in one piece.
    EXPECT_EQ(parse("2 * 3 = 6 and a_b_c").front().text, "2 * 3 = 6 and a_b_c");
    EXPECT_EQ(parse("**open").front().text, "**open");
    EXPECT_EQ(parse("[text](no close").front().text, "[text](no close");
}

TEST(InlineText, OnlyWebAndMailLinksOpen) {
    auto web = parse("see [the docs](https://example.com/a?b=1) now");
    ASSERT_EQ(web.size(), 3u);
    EXPECT_EQ(web[1].text, "the docs");
    EXPECT_EQ(web[1].link, "https://example.com/a?b=1");
    // The targets cover other schemes, a path with no scheme, and a web scheme with no host after
    // it.
    for (const char* target : {"file:///etc/passwd", "tovarin://open?x", "javascript:alert(1)", "x-scheme-handler:run",
                               "relative/path", "http://"}) {
        auto runs = parse(QString("[click](%1)").arg(target));
        // A refused link keeps its label as one plain run; the brackets and the target vanish from
        // the text.
        ASSERT_EQ(runs.size(), 1u) << target;
        EXPECT_EQ(runs[0].text, "click");
        EXPECT_TRUE(runs[0].link.isEmpty()) << target;
        EXPECT_FALSE(InlineMarkdown::toHtml(QString("[click](%1)").arg(target)).contains("href")) << target;
    }
    EXPECT_TRUE(InlineMarkdown::isOpenable("mailto:someone@example.com"));
    // The scheme is matched whatever its case.
    EXPECT_TRUE(InlineMarkdown::isOpenable("HTTP://EXAMPLE.COM"));

    InlineText label("[a](https://example.com) [b](file:///tmp/x)");
    QStringList opened;
    QObject::connect(&label, &InlineText::linkOpened, [&](const QString& t) { opened << t; });
    // Emitting the signal directly bypasses the rendered HTML, which has no href for the file
    // target. This exercises the second check, made when a link is activated.
    Q_EMIT label.linkActivated("https://example.com");
    Q_EMIT label.linkActivated("file:///tmp/x");  // never reaches the desktop, even if asked
    EXPECT_EQ(opened, QStringList{"https://example.com"});
}

}  // namespace inline_text_tests

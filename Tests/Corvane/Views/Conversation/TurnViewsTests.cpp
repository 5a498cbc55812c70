// Tool cards, notes, code blocks, Markdown blocks, links and image thumbnails.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <sys/stat.h>
#include <sys/types.h>

#include "Corvane/Views/Conversation/ConvRowView.h"
#include "Corvane/Views/Components/ImageThumb.h"
#include "Corvane/Views/Conversation/ToolTurn.h"
#include "Corvane/Views/Markdown/CodeBlock.h"
#include "Corvane/Views/Markdown/MarkdownLabel.h"
#include "Corvane/Views/Markdown/MarkdownCache.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "Corvane/Views/Markdown/MarkdownBlockView.h"
#include "Corvane/Views/Markdown/MarkdownView.h"

namespace turn_views_tests {

using namespace corvane;
using Kind = ludrel::TranscriptItem::Kind;

namespace {

// Fills an item by hand instead of going through the builder, so fields not passed here, such as
// the error flag and the summary, keep their defaults; tests that need them set them afterwards. A
// missing input stays nullopt, which is not the same as an input with no text.
ludrel::TranscriptItem tool(Kind kind, std::optional<std::string> name, std::string text = {},
                            std::optional<std::string> input = std::nullopt) {
    ludrel::TranscriptItem i;
    i.kind = kind;
    i.toolName = std::move(name);
    i.text = std::move(text);
    i.toolInput = std::move(input);
    return i;
}

// Numbers the lines from 0 and puts breaks between them, not after the last: lines(3) is
// "0\n1\n2". The line count is therefore the number of breaks plus one, which the fold checks
// below rely on.
std::string lines(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? "\n" : "") + std::to_string(i);
    return s;
}

// Encodes in memory: a QBuffer given no array writes to one of its own. The Base64 comes out as
// one unbroken line, so a test that wants line breaks has to insert them.
QByteArray pngBase64(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::red);
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return buf.data().toBase64();
}

}  // namespace

TEST(ToolTurn, IconsTitlesAndStatus) {
    struct Case {
        std::optional<std::string> name;
        const char* icon;
    } cases[] = {{"TodoWrite", "pencil.line"}, {"WebSearch", "magnifyingglass"}, {"WebFetch", "globe"},
                 {"Bash", "terminal"},         {"apply_patch", "pencil.line"},   {"Task", "person.2"},
                 {"update_plan", "wrench.and.screwdriver"}, {"thread", "doc.text"}, {"todo", "checklist"},
                 {std::nullopt, "wrench.and.screwdriver"}};
    for (const Case& c : cases) EXPECT_EQ(ToolTurn::icon(c.name), c.icon) << c.name.value_or("none");

    // The title is picked in steps: no call gives "Tool output", a call gives its tool's name, and
    // a summary, once set, replaces the name.
    EXPECT_EQ(ToolTurn::title(std::nullopt), "Tool output");
    auto call = tool(Kind::toolCall, "Bash", "", "npm test");
    EXPECT_EQ(ToolTurn::title(call), "Bash");
    call.toolSummary = "Ran tests";
    EXPECT_EQ(ToolTurn::title(call), "Ran tests");

    // A call without a result counts as still running, even though its input is known.
    ToolTurn pending(call, std::nullopt, std::nullopt);
    EXPECT_EQ(pending.statusSymbol(), "circle.dotted");
    auto failed = tool(Kind::toolResult, std::nullopt, "boom");
    failed.isError = true;
    // A result can stand on a card without its call. The status then comes from the result's error
    // flag, and a failure does not unfold the card by itself.
    ToolTurn bad(std::nullopt, failed, std::nullopt);
    EXPECT_EQ(bad.statusSymbol(), "xmark.circle.fill");
    EXPECT_TRUE(bad.failed());
    EXPECT_FALSE(bad.isOpen());
}

TEST(ToolTurn, OpensOnASearchHitInInputOrOutputOnly) {
    auto call = tool(Kind::toolCall, "npm-runner", "", "run build");
    auto result = tool(Kind::toolResult, std::nullopt, "NPM ERR! missing");
    // The term is lower case and the output says "NPM", so the match ignores case. The input "run
    // build" does not hold the term; the output alone opens this card, which is why the next line,
    // without the result, stays closed.
    EXPECT_TRUE(ToolTurn(call, result, QStringLiteral("npm")).isOpen());
    EXPECT_FALSE(ToolTurn(call, std::nullopt, QStringLiteral("npm")).isOpen());  // only in the name
    EXPECT_FALSE(ToolTurn(call, result, std::nullopt).isOpen());
    // Beyond the part a row's search text keeps, the input still opens its card.
    auto longCall = tool(Kind::toolCall, "Bash", "", std::string(5000, 'x') + " needle");
    EXPECT_TRUE(ToolTurn(longCall, std::nullopt, QStringLiteral("needle")).isOpen());
}

TEST(ConvRowView, NotesOpenWheneverTheirPreviewCannotShowThemWhole) {
    // The limit is inclusive: 120 characters fit and 121 do not. A line break makes even a short
    // note expand, while extra spaces at the ends or between words do not count as something the
    // preview loses.
    struct Case {
        std::string text;
        bool expands;
    } cases[] = {
        {"short note", false},
        {std::string(120, 'a'), false},
        {std::string(121, 'a'), true},  // cut to 120 + "…": must be readable whole
        {std::string(160, 'a'), true},
        {std::string(161, 'a'), true},
        {"two\nlines", true},
        {"  spaced   out  ", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ConvRowView::noteExpands(c.text), c.expands) << c.text;
    // The bytes C3 89 are a capital E with an acute accent in UTF-8, so a plain "cafe" must match
    // across both case and accent. They end the literal because a hex escape takes in every hex
    // digit that follows it.
    EXPECT_TRUE(ConvRowView::termOpens("Thinking about CAF\xC3\x89", QStringLiteral("cafe")));
    EXPECT_FALSE(ConvRowView::termOpens("nothing", QStringLiteral("cafe")));
    // A thinking preview is cut earlier than a note: 90 characters are kept and the ellipsis comes
    // on top, 91 in all.
    EXPECT_EQ(ConvRowView::thinkingPreview(std::string(100, 'x')), QString(90, 'x') + QString::fromUtf8("\u2026"));
}

TEST(CodeBlock, FoldsOnlyWhenFiveLinesWouldHide) {
    // Each pair sits on both sides of a limit. At 280 a folded block shows 17 lines, so 21 lines
    // would hide just 4 and stay whole, while 22 hide 5 and fold. The first three folded counts
    // equal maxHeight / 16 rounded down, 460 giving 28; 100 would give 6 that way yet still shows
    // 8.
    struct Case {
        double maxHeight;
        int lines;
        bool folded;
        int shown;
    } cases[] = {{280, 21, false, 21}, {280, 22, true, 17}, {320, 24, false, 24}, {320, 25, true, 20},
                 {460, 32, false, 32}, {460, 33, true, 28}, {100, 12, false, 12}, {100, 13, true, 8}};
    for (const Case& c : cases) {
        CodeBlock block(lines(c.lines), std::nullopt, std::nullopt, c.maxHeight);
        EXPECT_EQ(block.folded(), c.folded) << c.maxHeight << " " << c.lines;
        EXPECT_EQ(block.shownText().count('\n') + 1, c.shown) << c.maxHeight << " " << c.lines;
    }
    // Without a maximum height a block does not fold, however many lines it has.
    CodeBlock whole(lines(500), std::nullopt, std::nullopt, std::nullopt);
    EXPECT_FALSE(whole.folded());

    CodeBlock folded(lines(40), QStringLiteral("JSON"), std::nullopt, 280.0);
    EXPECT_EQ(folded.label(), "json");
    // Copied while still folded, so the clipboard check proves that all 40 lines are taken and not
    // just the 17 on show. Expanding first would hide that difference.
    folded.copy();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), lines(40));
    EXPECT_TRUE(folded.copied());
    folded.expand();
    EXPECT_FALSE(folded.folded());
    EXPECT_EQ(CodeBlock(std::string("x"), std::nullopt, std::nullopt, std::nullopt).label(), "code");

    // The boundary is 110 characters in a line: that many still fit, one more makes the block
    // scroll.
    EXPECT_FALSE(CodeBlock(std::string(110, 'w'), std::nullopt, std::nullopt, std::nullopt).scrollsSideways());
    EXPECT_TRUE(CodeBlock(std::string(111, 'w'), std::nullopt, std::nullopt, std::nullopt).scrollsSideways());
    // Long texts show at once, plain, and are coloured on a worker.
    CodeBlock big(std::string(40000, '/') + "*", std::nullopt, std::nullopt, std::nullopt);
    // Read straight after construction, before any event is processed: 40,000 slashes and the star
    // must be there without waiting for the colouring.
    EXPECT_EQ(big.shownText().size(), 40001);
}

// The label names the text and nothing more: one set of rules colours every block, whatever its
// language says, and marks show on top.
TEST(CodeBlock, TheLabelDoesNotChangeTheColouring) {
    const std::string text = "from the list # a remark";
    // Gives the foreground of the run that covers the first character of the needle's first
    // occurrence; a run's end is exclusive. A needle that is absent is at -1 and lies in no run,
    // so it reports a failure and returns a tone none of the checks expect.
    const auto toneOf = [](const CodeBlock& b, const QString& needle) {
        const StyledText& s = b.shownStyled();
        const int at = int(s.text.indexOf(needle));
        for (const StyledRun& r : s.runs)
            if (at >= r.start && at < r.start + r.length) return r.style.foreground;
        ADD_FAILURE() << needle.toStdString();
        return Tone::inherit;
    };
    // No language, two names for plain text, an unknown one and a real one: the expected tones are
    // the same for all five, and just the label differs.
    for (const std::optional<QString>& language :
         {std::optional<QString>(), std::optional<QString>("text"), std::optional<QString>("output"), std::optional<QString>("Zorblang"),
          std::optional<QString>("Python")}) {
        // The third argument is the search term. "list" occurs once in the text, so there is a
        // mark to find.
        CodeBlock block(text, language, QStringLiteral("list"), std::nullopt);
        const std::string name = language.value_or("none").toStdString();
        EXPECT_EQ(block.label(), language ? language->toLower() : QStringLiteral("code")) << name;
        EXPECT_EQ(toneOf(block, "from"), Tone::accent) << name;
        EXPECT_EQ(toneOf(block, "# a"), Tone::muted) << name;
        EXPECT_EQ(toneOf(block, "the"), Tone::text) << name;
        bool marked = false;
        // A mark changes a run's background, which is why the foreground tones above can be
        // checked on a block that has one.
        for (const StyledRun& r : block.shownStyled().runs) marked = marked || r.style.background == Tone::markFill;
        EXPECT_TRUE(marked) << name;
    }

    // A tool's card colours its input and its output alike.
    auto call = tool(Kind::toolCall, "Bash", "", R"({"command": "ls"})");
    auto result = tool(Kind::toolResult, std::nullopt, "from.txt\nimport.log");
    // The term "ls" is found in the input, which opens the card; its code blocks are then there to
    // be looked up.
    ToolTurn card(call, result, QStringLiteral("ls"));
    ASSERT_TRUE(card.isOpen());
    const QList<CodeBlock*> blocks = card.findChildren<CodeBlock*>();
    // Stops the test on a wrong count, since the lines below index into the list: the input block
    // comes first, the output block second.
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_EQ(toneOf(*blocks[0], "\"command\""), Tone::success);
    EXPECT_EQ(toneOf(*blocks[1], "import"), Tone::accent);
}

TEST(MarkdownView, BlocksMarkersAndSizes) {
    EXPECT_EQ(MarkdownView("", std::nullopt, 13.5).blockCount(), 0);
    EXPECT_EQ(MarkdownView("plain words", std::nullopt, 13.5).blockCount(), 1);
    EXPECT_EQ(MarkdownBlockView::headingSize(1), 19);
    // Markdown headings stop at level 6; a level beyond that gets 13.5, the size this test passes
    // for body text, and does not run past the known sizes.
    EXPECT_EQ(MarkdownBlockView::headingSize(7), 13.5);
    // Numbering starts from the first item's number and then counts on, ignoring the numbers
    // written later: "a" is 3, the task uses up 4 without showing it, and "d" becomes 5 although
    // its source says 4. The closing parenthesis is shown as a dot.
    auto list = ludrel::MarkdownParser::parse("3) a\n  - b\n5) [x] c\n4) d").front();
    ASSERT_EQ(list.items.size(), 4u);
    EXPECT_EQ(MarkdownBlockView::listMarkers(list)[0], "3.");
    EXPECT_EQ(MarkdownBlockView::listMarkers(list)[1], QString::fromUtf8("\u25E6"));  // a bullet stays a bullet
    EXPECT_EQ(MarkdownBlockView::listMarkers(list)[2], "");  // a task shows its box, no number
    EXPECT_EQ(MarkdownBlockView::listMarkers(list)[3], "5.");  // the task counts, the bullet does not
    auto numbered = ludrel::MarkdownParser::parse("3. a\n   4. b\n5. c").front();
    EXPECT_EQ(MarkdownBlockView::listMarkers(numbered)[1], "4.");  // nested numbers count in the same sequence
    EXPECT_EQ(MarkdownBlockView::listMarkers(numbered)[2], "5.");
    // The second outer bullet restarts the numbers beneath it: "x" and "y" are 1 and 2, and "z",
    // at index 4, is 1 again and not 3.
    auto numbersUnderBullets = ludrel::MarkdownParser::parse("- a\n  1. x\n  2. y\n- b\n  1. z").front();
    EXPECT_EQ(MarkdownBlockView::listMarkers(numbersUnderBullets)[0], QString::fromUtf8("\u2022"));
    EXPECT_EQ(MarkdownBlockView::listMarkers(numbersUnderBullets)[1], "1.");
    EXPECT_EQ(MarkdownBlockView::listMarkers(numbersUnderBullets)[2], "2.");
    EXPECT_EQ(MarkdownBlockView::listMarkers(numbersUnderBullets)[4], "1.");
    // The hollow bullet serves the third level as well as the second; there is no further glyph
    // for deeper items.
    auto bullets = ludrel::MarkdownParser::parse("- a\n  - b\n      - c").front();
    EXPECT_EQ(MarkdownBlockView::listMarkers(bullets)[0], QString::fromUtf8("\u2022"));
    EXPECT_EQ(MarkdownBlockView::listMarkers(bullets)[2], QString::fromUtf8("\u25E6"));

    // Blocks of fixed-height parts (tables, rules) take their room in a list that asks by width.
    EXPECT_GT(MarkdownView("| a | b |\n|---|---|\n| 1 | 2 |", std::nullopt, 13.5).heightForWidth(400), 40);
    EXPECT_GE(MarkdownView("---", std::nullopt, 13.5).heightForWidth(400), 9);

        // Hostile shapes build without hanging: a 10,000-column table and lists nested 1,000 deep.
    std::string header, sep;
    for (int i = 0; i < 10000; ++i) {
        header += "|c";
        sep += "|-";
    }
    QElapsedTimer timer;
    timer.start();
    // A header, a separator and one body row, each 10,000 cells wide. The block count of 1 checked
    // below shows that they were read as a single table and not as loose text.
    MarkdownView wide(header + "|\n" + sep + "|\n" + header + "|", std::nullopt, 13.5);
    std::string nested;
    // Every item is indented two spaces more than the one before, the last by 1,998, which makes
    // about a million characters of input.
    for (int i = 0; i < 1000; ++i) nested += std::string(std::size_t(i) * 2, ' ') + "- x\n";
    MarkdownView deep(nested, std::nullopt, 13.5);
    EXPECT_EQ(wide.blockCount(), 1);
    // Covers both views, as the timer started before the first. The bound is wide on purpose of
    // catching a hang, not of measuring speed.
    EXPECT_LT(timer.elapsed(), 20000);
}

TEST(MarkdownLabel, LinksOpenOnlyForWebMailAndTheAppItself) {
    using A = MarkdownLabel::LinkAction;
    struct Case {
        const char* target;
        A action;
    } cases[] = {{"https://example.com/x", A::openExternally}, {"http://example.com", A::openExternally},
                 {"mailto:a@example.com", A::openExternally},  {"tovarin://open?session=1", A::dispatchInApp},
                 {"file:///etc/passwd", A::refuse},             {"javascript:alert(1)", A::refuse},
                 {"x-scheme-handler:run", A::refuse},           {"relative/path", A::refuse}};
    // Three web and mail schemes go outside and the application's own scheme stays inside. The
    // rest is refused, including a relative path, which has no scheme to go by.
    for (const Case& c : cases) EXPECT_EQ(MarkdownLabel::actionFor(c.target), c.action) << c.target;

    // Being the label's parent is the one tie between the two: the label is given no handler, so
    // it has to find this one through the widgets above it.
    struct Dispatcher : QWidget, LinkHandler {
        QList<QUrl> opened;
        void openAppLink(const QUrl& url) override { opened << url; }
    } host;
    auto* label = new MarkdownLabel(&host);
    // Emitting the signal stands in for a click. Both links go the same way, and the count of one
    // shows that the refused link did not reach the handler.
    Q_EMIT label->linkActivated("tovarin://open?session=1");
    Q_EMIT label->linkActivated("file:///etc/passwd");
    ASSERT_EQ(host.opened.size(), 1);
    EXPECT_EQ(host.opened.front().scheme(), "tovarin");
}

// A wrapping label is as tall as QLabel at every width and draws the same pixels, while it wants its
// text's natural width: a short prompt stays on one line.
TEST(MarkdownLabel, MeasuresAndDrawsAsQLabelDoes) {
    const char* texts[] = {"Fix the **login** bug and add a cart total",
                           ("The **parser** keeps `state` between reads; see [the docs](https://example.com/docs). "
                            "A second sentence makes the paragraph wrap at every width below a wide window."),
                           "first line\nsecond line with `code`", ""};
    for (const char* text : texts) {
        MarkdownLabel label;
        label.setFont(Fonts::font(13.5));
        label.setStyled(MarkdownCache::shared().inlineText(QString::fromUtf8(text), themeOf(&label), QStringLiteral("line"), 13.5));
        // The reference label takes its text, font, palette and alignment from the label under
        // test, so a difference in height or pixels can come only from how the two lay out and
        // draw.
        QLabel plain;
        plain.setTextFormat(Qt::RichText);
        plain.setWordWrap(true);
        plain.setAlignment(label.alignment());
        plain.setFont(label.font());
        plain.setPalette(label.palette());
        plain.setText(label.text());

        // At the largest width a widget may have, just the breaks in the text itself make new
        // lines, so this is the height of the unwrapped text.
        EXPECT_EQ(label.sizeHint().height(), plain.heightForWidth(QWIDGETSIZE_MAX)) << text;
        // The natural width must be enough for the text it was measured from: one pixel too few
        // would wrap the last word and make the label taller than its own hint.
        EXPECT_EQ(label.heightForWidth(label.sizeHint().width()), label.sizeHint().height()) << text;
        for (int width : {60, 140, 333, 600, 2000}) {
            EXPECT_EQ(label.heightForWidth(width), plain.heightForWidth(width)) << text << " at " << width;
            const QSize size(width, plain.heightForWidth(width));
            label.resize(size);
            plain.resize(size);
            // A new QImage holds undefined pixels. Both are filled first, or the comparison would
            // depend on leftover memory.
            QImage mine(size, QImage::Format_ARGB32_Premultiplied), qt(size, QImage::Format_ARGB32_Premultiplied);
            mine.fill(Qt::white);
            qt.fill(Qt::white);
            // DrawChildren without DrawWindowBackground leaves the white fill as the ground, so
            // the comparison is about the text.
            static_cast<QWidget&>(label).render(&mine, QPoint(), QRegion(), QWidget::DrawChildren);
            plain.render(&qt, QPoint(), QRegion(), QWidget::DrawChildren);
            EXPECT_TRUE(mine == qt) << text << " at " << width;
        }
    }
}

TEST(ImageThumb, DecodesOffTheGuiThreadAndOpensOnlyCheckedImages) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ludrel::TranscriptImage png;
    png.id = "img-1";
    png.mediaType = "image/png";
    QByteArray b64 = pngBase64(300, 60);
    // The step is 41 because each inserted break takes a place itself: breaks land at 40, 81, 122
    // and so on, leaving lines of 40 characters. The size is read again on every pass, as the
    // array grows.
    for (int i = 40; i < b64.size(); i += 41) b64.insert(i, '\n');  // line breaks are skipped
    png.base64 = b64.toStdString();
    QImage decoded = ImageSource::load(png);
    EXPECT_EQ(decoded.size(), QSize(300, 60));

    // Allowed type that decodes: written 0600 into the private folder, the same name on a second click.
    std::optional<QString> path = ImageSource::fileToOpen(png, dir.path());
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->endsWith(".png"));
    // Masks out the owner's bits and requires that none of the group's or others' read and write
    // bits is set.
    EXPECT_EQ(QFile::permissions(*path) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
    EXPECT_EQ(ImageSource::fileToOpen(png, dir.path()), path);

    // A refused type, or bytes that are not an image, write nothing.
    for (auto [type, data] : {std::pair<std::string, std::string>{"text/html", png.base64.value()},
                              {"image/svg+xml", png.base64.value()},
                              {"image/png", QByteArray("<html>").toBase64().toStdString()}}) {
        // The first two cases carry valid PNG bytes under a refused type, the third an allowed
        // type over bytes that are no image, so each check has to refuse without help from the
        // other. The new id keeps the file written for "img-1" out of the answer.
        ludrel::TranscriptImage bad = png;
        bad.id = "bad";
        bad.mediaType = type;
        bad.base64 = data;
        // The folder already holds the PNG written above, so the check compares counts and does
        // not expect an empty folder.
        const int before = int(QDir(dir.path()).entryList(QDir::Files).size());
        EXPECT_FALSE(ImageSource::fileToOpen(bad, dir.path())) << type;
        EXPECT_EQ(int(QDir(dir.path()).entryList(QDir::Files).size()), before) << type;
    }
    EXPECT_EQ(ImageSource::allowedExtension(""), "png");
    EXPECT_EQ(ImageSource::allowedExtension("image/jpeg"), "jpeg");

    // A FIFO or a device as the agent's file path: refused at once, never read.
    const QString fifo = dir.path() + "/pipe.png";
    // Nothing has the pipe open for writing, so a plain blocking open for reading would wait
    // forever, and /dev/zero never comes to an end. The pipe's name ends in .png, so a check of
    // the extension alone would let it through.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& p : {fifo, QStringLiteral("/dev/zero")}) {
        ludrel::TranscriptImage agentPath;
        agentPath.id = "f";
        agentPath.mediaType = "image/png";
        agentPath.filePath = p.toStdString();
        EXPECT_TRUE(ImageSource::load(agentPath).isNull()) << p.toStdString();
        EXPECT_FALSE(ImageSource::fileToOpen(agentPath, dir.path())) << p.toStdString();
    }

    ludrel::TranscriptImage noted;
    noted.id = "n";
    noted.note = "too large";
    ImageThumb thumb(noted);
    EXPECT_TRUE(thumb.showsNote());
    EXPECT_EQ(thumb.noteText(), QString::fromUtf8("Image not stored \u00B7 too large"));
    // The braces matter: with parentheses in their place this line would declare a function and
    // not build a thumbnail.
    ImageThumb empty(ludrel::TranscriptImage{});
    EXPECT_EQ(empty.sizeHint(), QSize(150, 100));
}

// Blocks that scroll sideways show every line: a table's grid is as tall as its rows and wide code as
// tall as its lines, each inside a scroller as tall as its content, once shown as a conversation
// shows them.
TEST(MarkdownView, SidewaysScrollingBlocksShowEveryLine) {
    // The first line is 218 characters long, well past the 110 that fit, and the second is short:
    // the block has to scroll sideways and still show two lines.
    const std::string wide = "const routes = [" + std::string(200, 'x') + "];\nexport default routes;";
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* view = new MarkdownView("| file | lines |\n|---|---:|\n| a.cpp | 120 |\n| b.cpp | 80 |\n| c.cpp | 7 |\n\n```js\n" +
                                      wide + "\n```",
                                  std::nullopt, 13.5, &host);
    layout->addWidget(view);
    // A call without a result, so the card brings one code block, that of its input.
    auto* card = new ToolTurn(tool(Kind::toolCall, "Write", {}, wide), std::nullopt, std::nullopt, &host);
    layout->addWidget(card);
    card->setOpen(true);
    host.resize(600, 700);
    host.show();
    // Showing the host queues layout work. The heights below mean something only once those events
    // have run.
    QApplication::processEvents();
    const QList<QScrollArea*> scrollers = host.findChildren<QScrollArea*>();
    // One scroller each for the table, the fenced code and the card's input.
    ASSERT_EQ(scrollers.size(), 3);
    for (QScrollArea* scroller : scrollers) {
        QWidget* content = scroller->widget();
        ASSERT_TRUE(content);
        const QList<MarkdownLabel*> labels = content->findChildren<MarkdownLabel*>();
        std::vector<MarkdownLabel*> texts(labels.begin(), labels.end());
        // findChildren looks below a widget and leaves out the widget itself, so a label that is
        // the scroller's whole content has to be added here.
        if (auto* label = qobject_cast<MarkdownLabel*>(content)) texts.push_back(label);
        ASSERT_FALSE(texts.empty());
        for (MarkdownLabel* text : texts) {
            // The first check catches a label squeezed below the height it asks for, the second
            // one whose lower edge falls outside the content.
            EXPECT_GE(text->height(), text->sizeHint().height()) << text->text().toStdString();
            EXPECT_LE(text->mapTo(content, QPoint(0, text->height())).y(), content->height());
        }
        // The viewport excludes the horizontal scroll bar, so this also fails when the bar takes
        // its room from the last line.
        EXPECT_GE(scroller->viewport()->height(), content->height());
    }
    for (CodeBlock* code : host.findChildren<CodeBlock*>()) {
        ASSERT_TRUE(code->scrollsSideways());
        auto* text = code->findChild<MarkdownLabel*>();
        QFontMetrics mono(text->font());
        // Measured from the font and not from the label's size hint, so a hint that is itself too
        // small is caught as well.
        EXPECT_GE(text->contentsRect().height(), 2 * mono.lineSpacing()) << "both lines";
    }
}

}  // namespace turn_views_tests

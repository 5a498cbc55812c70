// The widget kit: palette colours, tones, the stale-figures line, deep links, link areas, glyph and
// backdrop.
#include "CorvWidgetsUI/Kit/WidgetBackdrop.h"
#include "CorvWidgetsUI/Kit/WidgetColors.h"
#include "CorvWidgetsUI/Kit/WidgetFormat.h"
#include "CorvWidgetsUI/Kit/WidgetGlyph.h"
#include "CorvWidgetsUI/Kit/WidgetInk.h"
#include "CorvWidgetsUI/Kit/WidgetLink.h"
#include "CorvWidgetsUI/Kit/WidgetText.h"
#include "CorvWidgetsUI/WidgetSnapshot/WidgetStore.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace widget_kit_tests {

using namespace corvwidgets;
using Palette = WidgetSnapshot::Palette;

TEST(WidgetColours, GradientAndAccentPerAppearance) {
    // The dark list is empty, so the brand colour stands in for the gradient and, through it, for
    // the accent. The light list is complete and hides the brand.
    const Palette brandOnly{.light = {"#111111", "#222222"}, .dark = {}, .brand = "#8B8CFF", .accent = std::nullopt};
    EXPECT_EQ(gradient(brandOnly, true), std::vector<QColor>{QColor("#8B8CFF")});
    EXPECT_EQ(accentColor(brandOnly, true), QColor("#8B8CFF"));
    EXPECT_EQ(gradient(brandOnly, false), (std::vector<QColor>{QColor("#111111"), QColor("#222222")}));

    struct Case {
        // An accent counts only as a pair, light first and dark second. Any other length is
        // ignored and the first gradient colour of the appearance is used: #333333 for dark,
        // #111111 for light.
        std::optional<std::vector<std::string>> accent;
        bool dark;
        const char* want;
    };
    const Case cases[] = {
        {std::vector<std::string>{"#AA0000", "#00AA00"}, false, "#AA0000"},
        {std::vector<std::string>{"#AA0000", "#00AA00"}, true, "#00AA00"},
        {std::vector<std::string>{"#AA0000"}, true, "#333333"},                        // one entry: ignored
        {std::vector<std::string>{"#AA0000", "#00AA00", "#0000AA"}, false, "#111111"},  // three: ignored
        {std::nullopt, false, "#111111"},
    };
    for (const auto& c : cases) {
        const Palette p{.light = {"#111111", "#222222"}, .dark = {"#333333"}, .brand = "#8B8CFF", .accent = c.accent};
        EXPECT_EQ(accentColor(p, c.dark), QColor(c.want)) << c.want << " dark " << c.dark;
    }
}

TEST(WidgetColours, TonesFollowUnroundedPercent) {
    EXPECT_FALSE(Tone::forPercent(74.6).has_value());  // reads "75%" yet stays plain
    // Both limits are inclusive: exactly 75 already warns and exactly 90 is already danger.
    EXPECT_EQ(Tone::forPercent(75), Tone::warning());
    EXPECT_EQ(Tone::forPercent(89.5), Tone::warning());  // reads "90%" yet is not danger
    EXPECT_EQ(Tone::forPercent(90), Tone::danger());
    EXPECT_EQ(Tone::running(), QColor("#34C759"));
    EXPECT_EQ(Tone::open(), QColor("#0A84FF"));
}

TEST(WidgetFormatAsOf, SameDayShowsTimeOtherDayShowsDate) {
    // Fixed offsets keep the test free of the machine's zone and of summer time. The offset
    // decides on which day each of the two instants falls.
    const auto berlin = ludrel::Calendar::fixed(3600);
    const QLocale uk(QLocale::English, QLocale::UnitedKingdom);
    const double at = 1709472600;  // 2024-03-03 13:30 UTC, 14:30 at +1
    EXPECT_EQ(WidgetFormat::asOf(at, at + 3 * 3600, berlin, uk), "As of 14:30");
    // Twelve hours after 14:30 is 02:30 the next day, so a time alone would mislead and the date
    // is shown. At nine hours east, below, 22:30 plus three hours crosses midnight in the same
    // way.
    EXPECT_EQ(WidgetFormat::asOf(at, at + 12 * 3600, berlin, uk), "As of 3 Mar");  // past midnight at +1
    // The same pair across midnight in a zone further east is another day there.
    EXPECT_EQ(WidgetFormat::asOf(at, at + 3 * 3600, ludrel::Calendar::fixed(9 * 3600), uk), "As of 3 Mar");
    EXPECT_EQ(WidgetFormat::tokens(1'234'567), "1.23M");  // the app's formats, not a copy
}

TEST(WidgetDeepLinks, TableOfLinks) {
    WidgetSnapshot::Agent plain{.id = "claude", .name = "Claude Code"};
    // An account's record has its own id and names its agent separately. The agent link uses the
    // agent, and the limit block's link adds the record's id as a query, so the two differ for
    // accounts only.
    WidgetSnapshot::Agent account{.id = "claude~work", .name = "Claude Code", .agent = "claude", .account = "Work"};
    EXPECT_EQ(DeepLink::agent(plain), "tovarin://agent/claude");
    EXPECT_EQ(DeepLink::limitBlock(plain), "tovarin://agent/claude");
    EXPECT_EQ(DeepLink::agent(account), "tovarin://agent/claude");
    EXPECT_EQ(DeepLink::limitBlock(account), "tovarin://agent/claude?account=claude~work");
    // "#" and "?" would end the path and a bare "%" would start an escape, so they are encoded
    // along with spaces. The colon, tilde and slash may stand in a path and stay readable.
    EXPECT_EQ(DeepLink::session("a b#c:d~e/f?g%"), "tovarin://session/a%20b%23c:d~e/f%3Fg%25");
    EXPECT_EQ(DeepLink::overview(), "tovarin://overview");
}

TEST(WidgetLinkAreas, InnerLinkElseWidgetUrlAndNothingWhenOff) {
    WidgetLink links;
    links.setWidgetUrl("tovarin://overview");
    links.add(QRectF(0, 0, 100, 100), "tovarin://agent/codex");
    links.add(QRectF(10, 10, 20, 20), "tovarin://session/1");
    // An empty link must not be kept as an area. It would cover the agent's link beneath it and
    // make that spot dead, where the lookup below still finds the agent.
    links.add(QRectF(50, 50, 10, 10), "");  // no link could be formed
    // Both areas contain this point; the inner one, added later, wins.
    EXPECT_EQ(links.at({15, 15}), "tovarin://session/1");
    EXPECT_EQ(links.at({55, 55}), "tovarin://agent/codex");
    EXPECT_EQ(links.at({150, 15}), "tovarin://overview");

    // Built with false, the object takes no areas and answers no lookups, not even with the
    // widget's own link.
    WidgetLink off(false);
    off.setWidgetUrl("tovarin://overview");
    off.add(QRectF(0, 0, 100, 100), "tovarin://agent/codex");
    EXPECT_TRUE(off.areas().empty());
    EXPECT_TRUE(off.at({15, 15}).isEmpty());
}

namespace {
// The widgets' folder under a private XDG_DATA_HOME for one test.
struct PrivateWidgetsFolder {
    QTemporaryDir dir;
    std::string before;
    // Tells a variable that was unset from one that was set but empty, as `before` is an empty
    // string in both cases.
    bool had = false;
    PrivateWidgetsFolder() {
        // The value is copied into a string at once, since the pointer from getenv may not survive
        // the setenv that follows.
        if (const char* v = std::getenv("XDG_DATA_HOME")) had = true, before = v;
        setenv("XDG_DATA_HOME", dir.path().toUtf8().constData(), 1);
        // Must come after setenv: the store's folder is looked up through the variable, and would
        // otherwise be created in the user's real data folder.
        std::filesystem::create_directories(WidgetStore::directory());
    }
    // The body runs before the members are destroyed, so the variable no longer points at the
    // temporary folder when that is deleted.
    ~PrivateWidgetsFolder() {
        if (had) setenv("XDG_DATA_HOME", before.c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
    }
};
QColor centre(const QImage& image) { return image.pixelColor(image.width() / 2, image.height() / 2); }
}  // namespace

TEST(WidgetGlyphs, FileForTheAppearanceElseLetterTile) {
    // Comes first, so that each glyph path below leads into the private folder. It lasts to the
    // end of the test.
    PrivateWidgetsFolder folder;
    QImage green(8, 8, QImage::Format_ARGB32);
    green.fill(QColor("#00FF00"));
    ASSERT_TRUE(green.save(QString::fromStdString(WidgetStore::glyphPath("codex", false)), "PNG"));
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // glyph is painted.
    std::ofstream(WidgetStore::glyphPath("codex", true)) << "not a png";  // unreadable: the tile

    const Palette palette{.light = {}, .dark = {}, .brand = "#FF0000", .accent = std::nullopt};
    for (bool dark : {false, true}) {
        QImage canvas(40, 40, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        // Returns whether the image file was used. The light file loads; the dark one exists but
        // cannot be decoded, which must end in the tile and not in a blank spot.
        const bool used = WidgetGlyph::paint(painter, {0, 0}, 40, "codex", "", palette, dark);
        // Ends drawing before the pixels are read.
        painter.end();
        EXPECT_EQ(used, !dark);
        EXPECT_EQ(centre(canvas), dark ? QColor("#FF0000") : QColor("#00FF00")) << "dark " << dark;
        EXPECT_EQ(canvas.pixelColor(0, 0).alpha(), dark ? 0 : 255);  // the tile's corner is rounded
    }
}

TEST(WidgetBackdrops, BaseAloneOrWashedWithBrandWhenTheListIsEmpty) {
    auto paint = [](const std::optional<Palette>& palette, bool dark) {
        QImage canvas(100, 100, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&canvas);
        WidgetBackdrop::paint(painter, canvas.rect(), palette, dark);
        return canvas;
    };
    // Without a palette the base colour reaches the edges unchanged, so a pixel near a corner is
    // enough to show that nothing was washed over it.
    EXPECT_EQ(paint(std::nullopt, true).pixelColor(2, 2), QColor("#0E0E10"));
    EXPECT_EQ(paint(std::nullopt, false).pixelColor(97, 97), QColor("#F6F6F8"));
    // The light colour is blue and the brand red, so a dark backdrop that borrowed the light list
    // would show up as blue in the corner.
    const Palette red{.light = {"#0000FF"}, .dark = {}, .brand = "#FF0000", .accent = std::nullopt};
    const QColor corner = paint(red, true).pixelColor(0, 0);
    EXPECT_GT(corner.red(), 40);  // the brand colour washes the dark backdrop
    EXPECT_LT(corner.blue(), 30);
    EXPECT_EQ(paint(red, true).pixelColor(50, 50), QColor("#0E0E10"));  // clear in the middle
}

TEST(WidgetText, ALineLimitEndsItsLastLineInAnEllipsisNotMidSentence) {
    const QFont font = corvwidgets::WidgetInk::font(10.5);
    const QString hint = QStringLiteral("Sign in to Claude Code in a terminal once, then Tovarin reads the limits of your "
                                        "plan live from Anthropic and shows them here with their reset times.");
    const double width = 160;
    const QStringList all = corvwidgets::WidgetText::wrapped(hint, font, width, 100);
    // Makes sure the text really needs more than two lines; otherwise the limit of 2 below would
    // cut nothing and prove nothing.
    ASSERT_GT(all.size(), 2);
    // Joining the lines with spaces gives back the text, so wrapping neither loses nor repeats a
    // word.
    EXPECT_EQ(all.join(' ').simplified(), hint.simplified()) << "without a limit every word is there";
    const QStringList two = corvwidgets::WidgetText::wrapped(hint, font, width, 2);
    ASSERT_EQ(two.size(), 2);
    // The limit changes only where the text ends: the first line breaks at the same word as
    // without it.
    EXPECT_EQ(two[0], all[0]);
    EXPECT_TRUE(two[1].endsWith(QChar(0x2026))) << two[1].toStdString();
    // The ellipsis has to fit in the width as well, so words make way for it when the last line is
    // already full.
    EXPECT_LE(QFontMetricsF(font).horizontalAdvance(two[1]), width);
    // A text that fits keeps its end.
    const QStringList fits = corvwidgets::WidgetText::wrapped(QStringLiteral("No limits yet."), font, width, 2);
    EXPECT_EQ(fits, QStringList{QStringLiteral("No limits yet.")});
    // A limit of zero gives no lines, not a lone ellipsis.
    EXPECT_TRUE(corvwidgets::WidgetText::wrapped(hint, font, width, 0).isEmpty());
}

}  // namespace widget_kit_tests

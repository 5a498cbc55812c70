// Hex colours by the app's own rule, the theme table and the bundled fonts.
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/HexColor.h"
#include "CorvaneTheme/Symbols.h"

#include <QFontInfo>
#include <gtest/gtest.h>

namespace theme_tests {

using namespace corvane;
using ludrel::AgentID;

namespace {
// The channels expected for a text, each from 0 to 255, with alpha last as in RRGGBBAA.
struct HexCase {
    const char* text;
    int r, g, b, a;
};
}  // namespace

TEST(HexColor, ReadsByTheAppsRuleNotQts) {
    // Surrounding blanks and one "#" are dropped, then the length decides the form: exactly eight
    // characters carry alpha, any other length is read as RRGGBB and is opaque. "#FFF" is thus
    // 0x000FFF, which is red 0, green 15, blue 255.
    const HexCase cases[] = {
        {"#0EA5E9", 14, 165, 233, 255},
        {"0EA5E9", 14, 165, 233, 255},
        {" #0ea5e9\n", 14, 165, 233, 255},
        {"#0EA5E980", 14, 165, 233, 128},      // eight characters: RRGGBBAA
        {"#FFF", 0, 15, 255, 255},             // the number 0xFFF, not white
        {"##FFFFFF", 0, 0, 0, 255},            // one "#" dropped, then no digit
        {"", 0, 0, 0, 255},
        {"zz", 0, 0, 0, 255},
        {"zzzzzzzz", 0, 0, 0, 0},              // eight characters without digits: transparent black
        {"0x0EA5E9", 14, 165, 233, 255},       // the scanner's optional 0x; 8 characters though
        {"#12345g", 0x01, 0x23, 0x45, 255},    // the digits up to the first non-digit: 0x12345
        {"FFFFFFFFFFFFFFFFFF", 255, 255, 255, 255},  // beyond 64 bits saturates
    };
    for (const HexCase& c : cases) {
        QColor col = hexColor(c.text);
        SCOPED_TRACE(c.text);
        // This row is checked against the colour below instead of its own numbers: 0x0EA5E9 filled
        // up to eight digits is 000EA5E9, so red is 00, green 0E, blue A5 and alpha E9.
        if (std::string_view(c.text) == "0x0EA5E9") {
            // "0x0EA5E9" has 8 characters, so it is read as RRGGBBAA of 0x0EA5E9.
            EXPECT_EQ(col, QColor(0x00, 0x0E, 0xA5, 0xE9));
            continue;
        }
        EXPECT_EQ(col.red(), c.r);
        EXPECT_EQ(col.green(), c.g);
        EXPECT_EQ(col.blue(), c.b);
        EXPECT_EQ(col.alpha(), c.a);
    }
}

TEST(Themes, TableBuildsAllThemesWithDerivedColours) {
    auto all = Themes::all();
    // The exact size is pinned, so adding or removing a theme means changing this number too.
    ASSERT_EQ(all.size(), 27u);
    for (const AgentTheme* t : all) {
        EXPECT_EQ(t->chart.size(), 7u) << t->id;
        EXPECT_EQ(t->gradientColors.size(), 3u) << t->id;
    }
    // Looks every agent up in the table, so an agent without a theme of its own id fails here. The
    // id is the agent's raw value, which can differ from the enumerator, as "continue" does from
    // continueDev.
    for (AgentID a : ludrel::allAgentIDs()) EXPECT_EQ(Themes::of(a).id, std::string(ludrel::rawValue(a)));
    EXPECT_EQ(Themes::corv().id, "corvane");
    EXPECT_EQ(Themes::of(AgentID::codex).brand, hexColor("34D399"));   // dark accent ECECF1 replaced
    EXPECT_EQ(Themes::of(AgentID::cursor).brand, hexColor("EDEDED"));  // kept
    EXPECT_EQ(Themes::corv().brand, hexColor("8B8CFF"));
    // The surface is translucent white in light, with alpha B0 (176 of 255), and a translucent
    // near-black in dark, with alpha 7A (122 of 255).
    EXPECT_EQ(Themes::corv().surface.light, QColor(255, 255, 255, 0xB0));
    EXPECT_EQ(Themes::corv().surface.dark, QColor(0x15, 0x17, 0x1C, 0x7A));
    EXPECT_EQ(Themes::of(AgentID::codex).displayFont, FontDesign::standard);
    EXPECT_EQ(Themes::of(AgentID::pi).backdrop, AgentTheme::Backdrop::plain);
    EXPECT_EQ(Themes::of(AgentID::continueDev).id, "continue");
}

TEST(Themes, GradientPairsUnequalLengthsAndKeepsExplicitAlpha) {
    // These are copies, so the changes below leave the shared theme as it is.
    PaletteSpec light = Themes::corv().lightSpec, dark = Themes::corv().darkSpec;
    // One dark colour faces a longer light gradient. The result keeps the full length, and the
    // single dark colour is repeated for each stop.
    dark.gradient = {"#112233"};
    light.surface = "#FFFFFF80";  // already carries alpha: nothing appended
    AgentTheme t("test", FontDesign::standard, "cube", AgentTheme::Backdrop::plain, light, dark);
    ASSERT_EQ(t.gradientColors.size(), 3u);
    for (const auto& c : t.gradientColors) EXPECT_EQ(c.dark, hexColor("#112233"));
    EXPECT_EQ(t.surface.light.alpha(), 0x80);
    // Alpha is appended only to a full "#RRGGBB"; the short "#ABC" comes back unchanged.
    EXPECT_EQ(withAlpha("#ABCDEF", "B0"), "#ABCDEFB0");
    EXPECT_EQ(withAlpha("#ABC", "B0"), "#ABC");
    // Equality goes by the id: these two differ in font, glyph, backdrop and dark palette and
    // still compare equal.
    EXPECT_TRUE(t == AgentTheme("test", FontDesign::serif, "x", AgentTheme::Backdrop::grid, light, light));
}

TEST(Fonts, BundledFacesLoadSoMetricsArePinned) {
    // Stops the test here if the faces did not load, since the families below could then only come
    // from the system's fonts.
    ASSERT_TRUE(Fonts::bundledLoaded());
    // QFontInfo names the face that is really used, where QFont would only repeat the family asked
    // for.
    EXPECT_EQ(QFontInfo(Fonts::font(13)).family(), "Inter");
    EXPECT_EQ(QFontInfo(Fonts::mono(11)).family(), "JetBrains Mono");
}

TEST(Symbols, EveryThemeGlyphAndTableNameResolves) {
    for (const AgentTheme* t : Themes::all()) EXPECT_TRUE(Symbols::has(t->glyph)) << t->glyph;
    auto names = Symbols::names();
    // Guards the loop below, which would pass without checking anything if the table were empty.
    EXPECT_GT(names.size(), 100u);
    for (const std::string& n : names) {
        QImage m = Symbols::mask(n, 16, Weight::regular, 2);
        ASSERT_FALSE(m.isNull()) << n;
        // An image can be valid and still fully transparent, so at least one pixel with some alpha
        // is looked for; both loops stop at the first.
        bool ink = false;
        for (int y = 0; y < m.height() && !ink; ++y)
            for (int x = 0; x < m.width() && !ink; ++x) ink = m.pixelColor(x, y).alpha() > 0;
        EXPECT_TRUE(ink) << n << " draws nothing";
    }
    // An unknown name gives a null image but still has a width, 9.5 rounded up to 10, so layout
    // code gets a usable number for it.
    EXPECT_TRUE(Symbols::mask("no.such.symbol", 16, Weight::regular, 1).isNull());
    EXPECT_EQ(Symbols::width("no.such.symbol", 9.5), 10);
}

}  // namespace theme_tests

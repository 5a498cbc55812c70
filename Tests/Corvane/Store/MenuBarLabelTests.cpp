// The tray item's label, figures, tooltips and the panel's placement, over a table of state.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "Corvane/Store/MenuBarLabel.h"
#include "Corvane/Store/MenuBarPair.h"
#include "Store/MenuBarFakeSource.h"

namespace menu_bar_label_tests {

using corvane::MenuBarMetric;
using corvane::testing::FakeMenuBarSource;
using ludrel::AgentID;
namespace Label = corvane::MenuBarLabel;
namespace Pair = corvane::MenuBarPair;

namespace {

// Claude Code at 42 % and 80 %, Codex at 10 %, Gemini followed but without a reading.
FakeMenuBarSource readings() {
    // The figures are chosen so that the source of a result can be told from its number: 80 is the
    // tightest of all and of Claude, 10 the tightest of Codex.
    FakeMenuBarSource s;
    s.readings["claude"] = {FakeMenuBarSource::window(AgentID::claude, "Session", 42),
                            FakeMenuBarSource::window(AgentID::claude, "Weekly", 80)};
    s.readings["codex"] = {FakeMenuBarSource::window(AgentID::codex, "Session", 10)};
    return s;
}

// Signed-in is a parameter because a signed-out account does not count as live, even with remote
// reads on.
ludrel::AgentAccount account(AgentID agent, const std::string& root, bool primary, bool signedIn) {
    ludrel::AgentAccount a;
    a.agent = agent;
    a.root = root;
    a.isPrimary = primary;
    a.signedIn = signedIn;
    return a;
}

}  // namespace

TEST(MenuBarLabel, GlyphAndTextForEveryMetric) {
    // Each case starts from the shared readings, and setup changes only what that case is about.
    // Percent and text are kept apart because they can differ: a working count has text and no
    // percent, and the icon-only metric has a percent and no text.
    struct Case {
        const char* what;
        MenuBarMetric metric;
        std::function<void(FakeMenuBarSource&)> setup;
        std::optional<double> percent;
        QString text;
    };
    const Case cases[] = {
        {"tightest of the followed agent", MenuBarMetric::tightestLimit,
         [](auto& s) { s.followed = AgentID::codex; }, 10, "10%"},
        {"tightest of everything without a followed agent", MenuBarMetric::tightestLimit, [](auto&) {}, 80, "80%"},
        {"no reading, no agent: the working count", MenuBarMetric::tightestLimit,
         [](auto& s) { s.readings.clear(), s.working = 3; }, std::nullopt, "3"},
        {"no reading of the followed agent: nothing", MenuBarMetric::tightestLimit,
         [](auto& s) { s.followed = AgentID::gemini, s.working = 3; }, std::nullopt, ""},
        {"every account with one account follows the focused limit", MenuBarMetric::everyAccount,
         [](auto& s) { s.followed = AgentID::claude; }, 80, "80%"},
        {"two limits: the tighter of the pair", MenuBarMetric::twoLimits,
         [](auto& s) { s.pair = {"codex", "gemini"}; }, 10, "10%"},
        {"two limits without windows", MenuBarMetric::twoLimits,
         [](auto& s) { s.pair = {"gemini", "copilot"}; }, std::nullopt, ""},
        {"working", MenuBarMetric::working, [](auto& s) { s.working = 3; }, std::nullopt, "3"},
        {"working, none", MenuBarMetric::working, [](auto&) {}, std::nullopt, ""},
        {"today's cost before totals", MenuBarMetric::todayCost, [](auto&) {}, std::nullopt, "$0"},
        {"today's cost", MenuBarMetric::todayCost, [](auto& s) { s.cost = 3.456; }, std::nullopt, "$3.46"},
        {"icon only keeps the gauge", MenuBarMetric::iconOnly, [](auto&) {}, 80, ""},
    };
    for (const auto& c : cases) {
        FakeMenuBarSource s = readings();
        s.shownMetric = c.metric;
        c.setup(s);
        const auto [gauge, text] = Label::label(s);
        EXPECT_EQ(gauge.percent, c.percent) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
        // The working mark on the gauge follows the count whatever the metric, also where the text
        // shows a limit or a cost.
        EXPECT_EQ(gauge.working, s.working > 0) << c.what;
        // Separate figures belong to the two-limits metric here. The case for every account has
        // none, as it tracks no accounts and so falls back to a single label.
        EXPECT_TRUE(Label::figures(s).empty() || c.metric == MenuBarMetric::twoLimits) << c.what;
    }
}

TEST(MenuBarLabel, TheFollowedAccountDecidesTheFocusedLimit) {
    FakeMenuBarSource s = readings();
    const auto work = account(AgentID::claude, "/h/.claude-work", false, true);
    // Stored under the account's own id, beside the readings under "claude". The tag is
    // dereferenced without a check, which works because a root that is not the primary one has a
    // tag.
    s.readings[work.id()] = {FakeMenuBarSource::window(AgentID::claude, "Session", 55, *work.tag())};
    s.followed = AgentID::claude;
    s.chosen[AgentID::claude] = work;
    // Claude's entry still holds an 80, but that is the primary account's. The chosen account's 55
    // shows that the focus does not look across accounts.
    EXPECT_EQ(Label::focused(s)->usedPercent, 55);
    // A tie goes to the earlier window.
    s.readings[work.id()].push_back(FakeMenuBarSource::window(AgentID::claude, "Weekly", 55, *work.tag()));
    EXPECT_EQ(Label::focused(s)->label, "Session");
}

TEST(MenuBarLabel, PairFiguresShowADashForALimitWithoutReading) {
    FakeMenuBarSource s = readings();
    s.shownMetric = MenuBarMetric::twoLimits;
    s.pair = {"codex", "gemini"};
    // The figures keep the order of the pair. The label as a whole shows the tighter one, but here
    // each id has its own text, colour and detail.
    const auto figures = Label::figures(s);
    ASSERT_EQ(figures.size(), 2u);
    EXPECT_EQ(figures[0].figure.text, "10%");
    EXPECT_EQ(figures[0].figure.color, s.limitColor("codex"));
    EXPECT_EQ(figures[0].detail, "Name of codex: Session 10%");
    EXPECT_EQ(figures[1].figure.text, QString::fromUtf8("\u2013"));
    EXPECT_EQ(figures[1].detail, "Name of gemini: no reading right now");

    // With no reading in the whole pair there is nothing to set side by side, so the list is empty
    // instead of holding a lone dash.
    s.pair = {"gemini"};
    EXPECT_TRUE(Label::figures(s).empty()) << "no id with a window: no figures";
}

TEST(MenuBarLabel, EveryAccountShowsTheAccountsWithAReadingOrALiveRead) {
    FakeMenuBarSource s;
    s.shownMetric = MenuBarMetric::everyAccount;
    s.followed = AgentID::codex;
    const auto home = account(AgentID::codex, "/h/.codex", true, true);
    const auto work = account(AgentID::codex, "/h/.codex-work", false, true);
    const auto old = account(AgentID::codex, "/h/.codex-old", false, false);
    s.tracked[AgentID::codex] = {home, work, old};
    // Remote reads are on for work and old but not for home, and old is signed out. That leaves
    // work as the only live account, since being live takes both.
    s.remote = {work.id(), old.id()};
    EXPECT_TRUE(Label::figures(s).empty()) << "no account has a reading, though one is live";

    // One reading is enough to bring the row up. Home then counts for its reading and work for
    // being live, so work appears with a dash.
    s.readings[home.id()] = {FakeMenuBarSource::window(AgentID::codex, "Session", 30)};
    const auto figures = Label::figures(s);
    ASSERT_EQ(figures.size(), 2u) << "the signed-out account is not live";
    EXPECT_EQ(figures[0].id, home.id());
    EXPECT_EQ(figures[0].figure.text, "30%");
    EXPECT_EQ(figures[1].id, work.id());
    EXPECT_EQ(figures[1].figure.text, QString::fromUtf8("\u2013"));

    // A row with a single account would say no more than the plain label, which takes over with
    // the same 30%.
    s.tracked[AgentID::codex] = {home};
    EXPECT_TRUE(Label::figures(s).empty()) << "one tracked account: the glyph, as for the tightest limit";
    EXPECT_EQ(Label::label(s).second, "30%");
}

TEST(MenuBarLabel, StaleReadingsNoteTheirAgeInTheTipAndTheDetails) {
    FakeMenuBarSource s = readings();
    s.followed = AgentID::claude;
    ludrel::LimitsSnapshot snap;
    snap.stale = true;
    // Five minutes before the fake clock: 300 seconds divided by 60 gives the "5m" in the texts
    // below.
    snap.remoteAt = s.clock - 300;
    s.snapshots["claude"] = snap;
    EXPECT_EQ(Label::staleNote(s, "claude"), " · updated 5m ago");
    // The tip speaks about the limit in focus, here Claude's weekly 80%, and adds the age to it.
    EXPECT_EQ(Label::staleTip(s), "Name of claude: Weekly 80% · updated 5m ago");

    s.shownMetric = MenuBarMetric::twoLimits;
    s.pair = {"claude", "codex"};
    EXPECT_EQ(Label::figures(s)[0].detail, "Name of claude: Weekly 80% · updated 5m ago");
    // Codex has no stale snapshot and adds nothing, so the tip has one line although the pair has
    // two limits.
    EXPECT_EQ(Label::staleTip(s), "Name of claude: Weekly 80% · updated 5m ago");

    s.shownMetric = MenuBarMetric::working;
    EXPECT_EQ(Label::staleTip(s), std::nullopt) << "only the limit metrics have the tip";
    s.shownMetric = MenuBarMetric::tightestLimit;
    s.snapshots["claude"].stale = false;
    EXPECT_EQ(Label::staleTip(s), std::nullopt);
    // Replaces the snapshot with an empty one, which drops the vendor time. Without that time no
    // age can be worked out, so the stale flag alone gives no tip.
    s.snapshots["claude"] = {};
    s.snapshots["claude"].stale = true;
    EXPECT_EQ(Label::staleTip(s), std::nullopt) << "stale without a vendor time";
}

TEST(MenuBarLabel, TooltipSaysWhatTheTrayCannotShowBesideTheIcon) {
    FakeMenuBarSource s = readings();
    s.followed = AgentID::claude;
    s.working = 2;
    // The tooltip is built from the content and not from the source: name, then detail, then what
    // the number in the icon means, then the working count.
    EXPECT_EQ(Label::tooltip(Label::content(s), s.shownMetric), "Tovarin\nName of claude: Weekly 80%\nIn the icon: percent used of the tightest limit\n2 working");

    s.shownMetric = MenuBarMetric::twoLimits;
    s.pair = {"codex", "gemini"};
    // Both limits are listed, but the icon has room for one number, so the line about the icon
    // names the tighter of them.
    EXPECT_EQ(Label::tooltip(Label::content(s), s.shownMetric),
              "Tovarin\nName of codex: Session 10%\nName of gemini: no reading right now\n"
              "In the icon: percent used of the tightest limit\n2 working");

    s.shownMetric = MenuBarMetric::todayCost;
    // With nothing working the last line goes away. The cost has no line about the icon either, as
    // that line explains a limit's percentage.
    s.working = 0;
    EXPECT_EQ(Label::tooltip(Label::content(s), s.shownMetric), "Tovarin\nToday: $0");
    s.shownMetric = MenuBarMetric::working;
    EXPECT_EQ(Label::tooltip(Label::content(s), s.shownMetric), "Tovarin\nNothing working right now");
    // Icon only still has a gauge to explain, so without any reading the tooltip says that there
    // is none.
    s.readings.clear();
    s.shownMetric = MenuBarMetric::iconOnly;
    EXPECT_EQ(Label::tooltip(Label::content(s), s.shownMetric), "Tovarin\nNo limit reading right now");
}

TEST(MenuBarLabel, OddReadingsAndNamesNeverBreakTheLabel) {
    FakeMenuBarSource s;
    // NaN compares false with every number, so it could slip through a check of ranges. It must
    // come out as no percent in the gauge and as a plain zero in the text.
    s.readings["claude"] = {FakeMenuBarSource::window(AgentID::claude, "Session", std::nan(""))};
    auto [gauge, text] = Label::label(s);
    EXPECT_EQ(gauge.percent, std::nullopt) << "not a number reads as no reading";
    EXPECT_EQ(text, "0%");

    s.readings["claude"] = {FakeMenuBarSource::window(AgentID::claude, std::string(1000, 'x'), 1e9)};
    const Label::Content c = Label::content(s);
    EXPECT_EQ(c.gauge.percent, 1e9);
    // Written out in full with no exponent and no cap at 100. The long text is left to the
    // tooltip, while the short figure gives way to an empty one.
    EXPECT_EQ(c.text, "1000000000%");
    EXPECT_TRUE(c.gauge.hot());
    EXPECT_EQ(Label::shortFigure(c, MenuBarMetric::tightestLimit), "") << "too wide for the ring";
    EXPECT_TRUE(Label::tooltip(c, MenuBarMetric::tightestLimit).contains(QString(1000, 'x')));

    s.readings["claude"][0].usedPercent = 42;
    // The short figure leaves out the percent sign, so 42% takes two characters.
    EXPECT_EQ(Label::shortFigure(Label::content(s), MenuBarMetric::tightestLimit), "42");
    s.shownMetric = MenuBarMetric::working;
    s.working = 10000;
    EXPECT_EQ(Label::shortFigure(Label::content(s), MenuBarMetric::working), "") << "five digits";
    s.working = 7;
    EXPECT_EQ(Label::shortFigure(Label::content(s), MenuBarMetric::working), "7");
    // Icon only gives no figure, even though the content it gets here has a 7 to show.
    EXPECT_EQ(Label::shortFigure(Label::content(s), MenuBarMetric::iconOnly), "");
}

TEST(MenuBarPair, ToggledResolvedAndEveryAccount) {
    using V = std::vector<std::string>;
    // A new id joins at the end and, as the pair is full, the oldest leaves: a and b with c added
    // become b and c.
    EXPECT_EQ(Pair::toggled("c", {"a", "b"}), (V{"b", "c"}));
    EXPECT_EQ(Pair::toggled("a", {"a"}), V{"a"}) << "the last pin stays";
    EXPECT_EQ(Pair::toggled("a", {"a", "b"}), V{"b"});
    EXPECT_EQ(Pair::toggled("a", {}), V{"a"});

    // The arguments are the chosen ids, the available ids and the fallback. At most two ids come
    // out, in the order in which they were chosen.
    EXPECT_EQ(Pair::resolved({"x", "y", "z"}, {"x", "y", "z"}, {}), (V{"x", "y"}));
    EXPECT_EQ(Pair::resolved({"x", "x", "y"}, {"x", "y"}, {}), (V{"x", "y"})) << "each once";
    // The fallback is not used to fill a gap: y is available and would fit, but one remaining
    // choice is enough to keep it out.
    EXPECT_EQ(Pair::resolved({"x", "gone"}, {"x", "y"}, {"y"}), V{"x"}) << "half available";
    // Neither choice is available, so the fallback is used under the same rules: f counts once
    // although it is listed twice, and g follows.
    EXPECT_EQ(Pair::resolved({"p", "q"}, {"f", "g"}, {"f", "f", "g"}), (V{"f", "g"}));
    // The fallback must be available as well. With nothing available the result is empty.
    EXPECT_EQ(Pair::resolved({"p"}, {}, {"f"}), V{});

    // The two flags stand for having a reading and being live. Two live accounts without any
    // reading give nothing; once b has a reading, a comes along for being live, and c with neither
    // stays out.
    EXPECT_EQ(Pair::everyAccount({{"a", false, true}, {"b", false, true}}), V{});
    EXPECT_EQ(Pair::everyAccount({{"a", false, true}, {"b", true, false}, {"c", false, false}}), (V{"a", "b"}));
}

TEST(MenuBarPlacement, CardStaysInsideTheScreenUnderThePointer) {
    // The first rectangle is the whole screen and the second the part left free by panels, so this
    // one has a bar 32 px high at the top.
    const Label::ScreenArea wide{QRect(0, 0, 1920, 1080), QRect(0, 32, 1920, 1048)};
    struct Case {
        const char* what;
        std::optional<QPoint> pointer;
        std::vector<Label::ScreenArea> screens;
        QRect window;
        int cardX;  // the card's left edge on the screen
        bool upward;
    };
    // Here the free part ends at 1168 of 1200, a bar of 32 px at the bottom. The next screen has a
    // panel 48 px wide at the left, so its free part starts at x 48.
    const Label::ScreenArea bottomBar{QRect(0, 0, 1600, 1200), QRect(0, 0, 1600, 1168)};
    const Label::ScreenArea leftBar{QRect(0, 0, 1600, 1200), QRect(48, 0, 1552, 1200)};
    // The window is 432 px wide: the 380 of the card and a margin of 26 on both sides. Its near
    // edge lies 5 px beyond the pointer or the bar, whichever reaches further into the screen: a
    // pointer at y 10 gives 15 without a bar and 37 under one that ends at 32. With the tray at
    // the left and the pointer at y 900 it opens upward from 895 to 4, which is 891 high. On the
    // short screen the gap of 4 px at the far end is given up, so 150 - 15 leaves 135.
    const Case cases[] = {
        // Card centred under the pointer, 5 px below the top bar, down to 4 px above the bottom.
        {"middle of a top bar", QPoint(1000, 10), {wide}, QRect(1000 - 190 - 26, 37, 432, 1080 - 4 - 37), 1000 - 190, false},
        // At an edge the card stays 6 px inside and the window's margin on that side shrinks.
        {"right edge", QPoint(1915, 10), {wide}, QRect(1920 - 432, 37, 432, 1039), 1920 - 6 - 380, false},
        {"left edge", QPoint(3, 10), {wide}, QRect(0, 37, 432, 1039), 6, false},
        {"tray at the bottom right", QPoint(1590, 1190), {bottomBar}, QRect(1600 - 432, 4, 432, 1168 - 5 - 4), 1600 - 6 - 380,
         true},
        {"tray at the bottom left", QPoint(8, 1190), {bottomBar}, QRect(0, 4, 432, 1159), 6, true},
        {"tray in a panel at the left", QPoint(20, 900), {leftBar}, QRect(48, 4, 432, 891), 48 + 6, true},
        {"narrow screen: the right clamp wins", QPoint(100, 10), {{QRect(0, 0, 300, 800), QRect(0, 0, 300, 800)}},
         QRect(0, 15, 300, 800 - 4 - 15), 300 - 6 - 380, false},
        {"short screen: as high as it has room for", QPoint(500, 10), {{QRect(0, 0, 1000, 150), QRect(0, 0, 1000, 150)}},
         QRect(500 - 190 - 26, 15, 432, 135), 500 - 190, false},
        {"second screen", QPoint(2500, 5), {wide, {QRect(1920, 0, 1280, 1024), QRect(1920, 28, 1280, 996)}},
         QRect(2500 - 190 - 26, 33, 432, 1024 - 4 - 33), 2500 - 190, false},
        {"tray at the bottom opens upward", QPoint(1000, 1070), {{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)}},
         QRect(1000 - 190 - 26, 4, 432, 1040 - 5 - 4), 1000 - 190, true},
        {"no pointer: top right of the first screen", std::nullopt, {wide},
         QRect(1920 - 240 - 190 - 26, 37, 432, 1039), 1920 - 240 - 190, false},
        {"pointer on no screen: the first", QPoint(-500, -500), {wide}, QRect(1920 - 240 - 190 - 26, 37, 432, 1039),
         1920 - 240 - 190, false},
    };
    for (const auto& c : cases) {
        const Label::Placement p = Label::place(c.pointer, c.screens);
        EXPECT_EQ(p.window, c.window) << c.what;
        // The card's position is relative to the window, so the two are added to get its place on
        // the screen. At the right edge the window starts at 1488 and the card at 1534, which
        // leaves 46 px on one side and 6 on the other.
        EXPECT_EQ(p.card.x() + p.window.x(), c.cardX) << c.what;
        EXPECT_EQ(p.upward, c.upward) << c.what;
        // One margin of 26 px comes off the height: a window 1039 high leaves 1013 for the
        // content.
        EXPECT_EQ(p.maxHeight, c.window.height() - 26) << c.what;
        EXPECT_EQ(p.card.width(), 380) << c.what;
    }
    // No screen, or one of zero size: a usable panel all the same.
    for (const auto& screens : {std::vector<Label::ScreenArea>{}, std::vector<Label::ScreenArea>{{QRect(), QRect()}}}) {
        // The pointer at y 10 puts the top at 15, and 200 - 15 leaves the height of 185. The
        // margin of 26 then brings the content to 159.
        const Label::Placement p = Label::place(QPoint(10, 10), screens);
        EXPECT_EQ(p.window, QRect(0, 15, 432, 185)) << "inside a made-up screen of 432 x 200";
        EXPECT_EQ(p.maxHeight, 159);
    }
}

}  // namespace menu_bar_label_tests

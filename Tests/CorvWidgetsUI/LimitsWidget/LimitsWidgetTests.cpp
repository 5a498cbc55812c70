// The limits widget: bar geometry, the window row's texts, which records show, the large plans in
// trial order, the widget's link, backdrop and empty sentences, and what a painted widget links.
#include "CorvWidgetsUI/LimitsWidget/LimitBlocks.h"
#include "CorvWidgetsUI/LimitsWidget/LimitsLayout.h"
#include "CorvWidgetsUI/LimitsWidget/LimitsWidgetView.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLocale>
#include <QPainter>

namespace limits_widget_tests {

using namespace corvwidgets;
using Agent = WidgetSnapshot::Agent;
using Window = WidgetSnapshot::Window;

namespace {
// Builds an agent with the given number of windows: the first is "Session" at 40 %, later ones are
// "Weekly" at 41 % and up. With 0 windows it becomes a record that has just a note, or nothing to
// say.
Agent record(std::string id, int windows, std::optional<std::string> note = std::nullopt) {
    Agent a{.id = id, .name = "Agent " + id};
    a.palette.brand = "#8B8CFF";
    for (int i = 0; i < windows; ++i)
        a.windows.push_back(Window{.id = "w" + std::to_string(i), .label = i ? "Weekly" : "Session", .percent = 40.0 + i});
    a.note = note;
    return a;
}
WidgetSnapshot withRecords(std::vector<Agent> agents) {
    WidgetSnapshot s;
    s.agents = std::move(agents);
    return s;
}
struct EnglishLocale {
    // Initialised before the constructor's body runs, so it holds the old default and not the
    // English one. The destructor puts it back for the tests that follow.
    QLocale before;
    EnglishLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~EnglishLocale() { QLocale::setDefault(before); }
};
}  // namespace

TEST(LimitBars, FillGeometryAcrossPercents) {
    // A bar 104 wide (100 inside the insets), 4 thick.
    struct Case {
        double percent, x, length;
        bool visible;
    };
    const Case cases[] = {
        {0, -2, 4, false}, {-5, -2, 4, false}, {1, -1, 4, true},  // 1 %: a full capsule slid toward the leading edge
        {50, 2, 50, true}, {150, 2, 100, true},                   // over 100 % fills, never overflows
    };
    for (const auto& c : cases) {
        const auto f = WidgetBar::fill(c.percent, 104, 4);
        EXPECT_EQ(f.visible, c.visible) << c.percent;
        // Position and length do not matter for a bar that is not drawn, so just its visibility is
        // compared.
        if (!c.visible) continue;
        EXPECT_DOUBLE_EQ(f.x, c.x) << c.percent;
        EXPECT_DOUBLE_EQ(f.length, c.length) << c.percent;
    }
}

TEST(LimitRows, PercentAndResetTexts) {
    EXPECT_EQ(WidgetWindowRow::percentText(74.6), "75%");
    EXPECT_EQ(WidgetWindowRow::percentText(89.5), "90%");
    // The text tells the true figure above 100 %, whereas the bar stops at its full length.
    EXPECT_EQ(WidgetWindowRow::percentText(150), "150%");
    // A percentage that is not a number reads as zero instead of reaching the user as "nan".
    EXPECT_EQ(WidgetWindowRow::percentText(std::nan("")), "0%");
    const double now = 1'700'000'000;
    EXPECT_EQ(WidgetWindowRow::resetLine(std::nullopt, now), " ");  // keeps the line's height
    EXPECT_EQ(WidgetWindowRow::resetLine(now + 2 * 3600 + 15 * 60, now), "Resets in 2h 15m");
    EXPECT_EQ(WidgetWindowRow::resetLine(now - 1, now), "Resetting\u2026");
    // The moment of the reset already counts as resetting, so the line never reads as zero time
    // left.
    EXPECT_EQ(WidgetWindowRow::resetLine(now, now), "Resetting\u2026");
    EXPECT_EQ(WidgetAgentLimits::noteText(record("a", 0)), "No limits reported yet.");
    EXPECT_EQ(WidgetAgentLimits::noteText(record("a", 0, "Sign in to read limits.")), "Sign in to read limits.");
}

TEST(LimitBlocks, HeightFollowsDetailAndWindowCount) {
    const Agent three = record("claude", 3);
    const double two = WidgetAgentLimits::height(three, {2, true}, false, 150);
    // Less detail must mean less height, step by step: two windows with reset lines, two without,
    // one with. Choosing a plan by trial only helps if later details really take less room.
    EXPECT_GT(two, WidgetAgentLimits::height(three, {2, false}, false, 150));
    EXPECT_GT(WidgetAgentLimits::height(three, {2, false}, false, 150), WidgetAgentLimits::height(three, {1, true}, false, 150));
    EXPECT_EQ(WidgetAgentLimits::height(record("one", 1), {2, true}, false, 150),
              WidgetAgentLimits::height(record("one", 1), {1, true}, false, 150));  // never more rows than windows
    Agent stale = three;
    // Figures with a time of their own get an extra line, which the height must count or the block
    // would run out of its cell.
    stale.asOf = 1'700'000'000;
    EXPECT_GT(WidgetAgentLimits::height(stale, {2, true}, false, 150), two);
}

TEST(LimitsRecords, ShownRuleAndGridAndNotes) {
    EXPECT_TRUE(LimitsLayout::recordsShown(nullptr).empty());
    // Records with windows and without are mixed, to show that both filters keep the snapshot's
    // order.
    const auto s = withRecords({record("a", 0, "note a"), record("b", 2), record("c", 0), record("d", 1)});
    auto ids = [](const std::vector<Agent>& v) {
        std::vector<std::string> out;
        for (const auto& a : v) out.push_back(a.id);
        return out;
    };
    EXPECT_EQ(ids(LimitsLayout::recordsShown(&s)), (std::vector<std::string>{"b", "d"}));
    EXPECT_EQ(ids(LimitsLayout::noteRecords(s)), (std::vector<std::string>{"a", "c"}));
    // When no record has windows, the note records move into the grid themselves. The list of
    // notes is then empty, so nothing is shown twice.
    const auto notesOnly = withRecords({record("a", 0), record("b", 0, "n")});
    EXPECT_EQ(ids(LimitsLayout::recordsShown(&notesOnly)), (std::vector<std::string>{"a", "b"}));  // all shown
    EXPECT_TRUE(LimitsLayout::noteRecords(notesOnly).empty());                                     // they fill the grid

    std::vector<Agent> seven;
    for (int i = 0; i < 7; ++i) seven.push_back(record(std::to_string(i), 2));
    // The grid cuts the list by size: six records at extra large, four at large.
    EXPECT_EQ(LimitsLayout::gridRecords(withRecords(seven), WidgetFamily::extraLarge).size(), 6u);
    EXPECT_EQ(LimitsLayout::gridRecords(withRecords(seven), WidgetFamily::large).size(), 4u);
}

TEST(LimitsPlans, EnumeratedRowsThenDetailThenNoteLines) {
    using Plan = LimitsLayout::Plan;
    // Five records with windows and one note record, large: two rows of two at most.
    std::vector<Agent> agents;
    // The large grid holds four records, so the fifth is cut and two rows are the most it can
    // start with.
    for (int i = 0; i < 5; ++i) agents.push_back(record(std::to_string(i), 2));
    agents.push_back(record("n", 0, "A note"));
    const auto plans = LimitsLayout::plans(withRecords(agents), WidgetFamily::large);
    ASSERT_EQ(plans.size(), 18u);  // 2 rows × 3 details × 3 note-line counts
    EXPECT_EQ(plans[0], (Plan{2, {2, true}, 2}));
    EXPECT_EQ(plans[1], (Plan{2, {2, true}, 1}));
    EXPECT_EQ(plans[2], (Plan{2, {2, true}, 0}));  // notes go before the detail does
    EXPECT_EQ(plans[3], (Plan{2, {2, false}, 2}));
    // The first nine plans have two rows, three details with three note-line counts each. This is
    // the last of them, so the row count drops at index 9, when nothing else is left to give up.
    EXPECT_EQ(plans[8], (Plan{2, {1, true}, 0}));
    EXPECT_EQ(plans[9], (Plan{1, {2, true}, 2}));
    EXPECT_EQ(plans.back(), (Plan{1, {1, true}, 0}));

    // No note record: one note-line count; one record: one row.
    const auto single = LimitsLayout::plans(withRecords({record("a", 1)}), WidgetFamily::extraLarge);
    EXPECT_EQ(single, (std::vector<Plan>{{1, {2, true}, 0}, {1, {2, false}, 0}, {1, {1, true}, 0}}));
}

TEST(LimitsWidgetStates, LinksBackdropsAndEmptySentences) {
    // The sentence that joins the focus names with "and" depends on the default locale, so it is
    // fixed before the first text is made.
    EnglishLocale english;
    EXPECT_EQ(LimitsLayout::emptyText(nullptr), "Open Tovarin to show your limits.");
    EXPECT_EQ(LimitsLayout::widgetUrl(nullptr), "tovarin://overview");
    EXPECT_FALSE(LimitsLayout::backdrop(nullptr).has_value());

    WidgetSnapshot none;
    EXPECT_EQ(LimitsLayout::emptyText(&none), "No agent reports usage limits yet.");
    EXPECT_EQ(LimitsLayout::widgetUrl(&none), "tovarin://overview");

    WidgetSnapshot narrowed;
    // Has a focus but no records. The empty sentence then names the accounts in focus, and the
    // link goes to the focus agent instead of the overview.
    narrowed.focus = WidgetSnapshot::Focus{.names = {"Work", "Personal"}, .palette = std::nullopt, .agent = "claude"};
    EXPECT_EQ(LimitsLayout::emptyText(&narrowed), "No limits from Work and Personal yet.");
    EXPECT_EQ(LimitsLayout::widgetUrl(&narrowed), "tovarin://agent/claude");

    Agent account = record("claude~work", 2);
    account.agent = "claude";
    account.account = "Work";
    // The first record has no windows and is not shown, so the link comes from the second one.
    auto s = withRecords({record("codex", 0), account});
    EXPECT_EQ(LimitsLayout::widgetUrl(&s), "tovarin://agent/claude");  // no query on the widget's own link
    EXPECT_EQ(LimitsLayout::backdrop(&s), account.palette);
}

TEST(LimitsWidgetPaint, LargeGridLinksEachBlockWithItsAccount) {
    Agent account = record("claude~work", 2);
    account.agent = "claude";
    account.account = "Work";
    auto s = withRecords({record("codex", 2), account});
    QImage canvas(familySize(WidgetFamily::large).toSize(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    WidgetLink links;
    LimitsWidgetView::paint(painter, canvas.rect(), &s, WidgetFamily::large, {false, 1'700'000'000}, links);
    painter.end();
    std::vector<QString> urls;
    for (const auto& a : links.areas()) urls.push_back(a.url);
    EXPECT_EQ(urls, (std::vector<QString>{"tovarin://agent/codex", "tovarin://agent/claude?account=claude~work"}));
    // The widget's own link follows the first record shown and applies outside the blocks.
    EXPECT_EQ(links.widgetUrl(), "tovarin://agent/codex");
    // Two blocks side by side: the second block's link lies right of the first.
    EXPECT_GT(links.areas()[1].rect.left(), links.areas()[0].rect.right());
}

TEST(LimitsWidgetPaint, FitsLessDetailInLessRoom) {
    auto s = withRecords({record("a", 2), record("b", 2)});
    // Just the first window of each record has a reset time, so the reset lines have something
    // real to show.
    for (auto& a : s.agents) a.windows[0].resetsAt = 1'700'003'600;
    const auto roomy = LimitsWidgetView::chosenDetail(s, WidgetFamily::small, {142, 400});
    const auto tight = LimitsWidgetView::chosenDetail(s, WidgetFamily::small, {142, 60});
    EXPECT_EQ(roomy, (LimitsDetail{2, true}));
    // At the small size the details go down to one window without reset lines, a step below the
    // last of the large plans. It is used even if 60 points are too few for it.
    EXPECT_EQ(tight, (LimitsDetail{1, false}));  // the last when none fits
    std::vector<Agent> four;
    for (int i = 0; i < 4; ++i) four.push_back(record(std::to_string(i), 2));
    const auto plan = LimitsWidgetView::chosenPlan(withRecords(four), WidgetFamily::large, {336, 80});
    EXPECT_EQ(plan.rows, 1);  // two rows fit at no detail level
}

}  // namespace limits_widget_tests

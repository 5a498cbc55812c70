// The Usage screen: its rules as tables (month pace, model colours, the two-card row, the heat map's
// and punch card's geometry and read-outs), its state over the usage cache, and screenshots of the
// screen over a fake model in both appearances.
#include <gtest/gtest.h>

#include <QApplication>

#include "Corvane/Store/UsageModel.h"
#include "Corvane/Store/UsageState.h"
#include "CorvaneTheme/AgentTheme.h"
#include "Corvane/Views/Components/BigStat.h"
#include "Corvane/Views/Components/Spinner.h"
#include "Corvane/Views/Components/StackedBarHover.h"
#include "Corvane/Views/Usage/HeatmapView.h"
#include "Corvane/Views/Usage/PunchcardView.h"
#include "Corvane/Views/Usage/SplitRow.h"
#include "Corvane/Views/Usage/UsageDailyChart.h"
#include "Corvane/Views/Usage/UsageModelsCard.h"
#include "Corvane/Views/Usage/UsageProjectsCard.h"
#include "Corvane/Views/Usage/UsageView.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Usage/Pricing.h"
#include "Support/AppFakes.h"
#include "Support/ShotBaseline.h"

namespace usage_view_tests {

using namespace corvane;
using ludrel::AgentID;
using ludrel::UsageAggregates::UsageData;

namespace {

// Checks the Usage screen at three levels: the pure rules behind its cards and charts, the state
// that asks for figures, and the painted view against stored baselines. The rule tests feed small
// hand-made values to static functions. The state test drives a real model with a held clock, so
// it can look between a request and its result. The screenshots replace that state with a fake
// model over a generated corpus, figured once per period at one fixed moment, so the data behind
// the pictures does not depend on the day of the run.
constexpr double kNow = 1'750'000'000;  // Sunday 2025-06-15 15:06:40 UTC

// A month of three agents' sessions, a few models each, busy on weekdays around midday.
std::vector<ludrel::SessionSummary> corpus() {
    std::vector<ludrel::SessionSummary> out;
    const AgentID agents[] = {AgentID::claude, AgentID::codex, AgentID::gemini};
    const char* models[] = {"claude-sonnet-4-5-20250929", "gpt-5-codex", "gemini-2.5-pro", "claude-opus-4-1", "o4-mini",
                            "mystery-model-1", "gpt-5", "claude-haiku-4-5", "deepseek-chat"};
    // Everything varies by remainders of i, not by random numbers, so each run builds the same
    // sessions. Sessions i and i + 30 fall on the same day but two or five hours apart, which
    // gives every one of the 30 days two sessions.
    for (int i = 0; i < 60; ++i) {
        ludrel::SessionSummary s(agents[i % 3], "s" + std::to_string(i), ludrel::StorageRef{});
        s.cwd = ludrel::Interned("/work/" + std::string(i % 4 == 0 ? "tovarin" : i % 4 == 1 ? "ledger" : i % 4 == 2 ? "atlas" : "site"));
        // Starts run from 15:06 back to 09:06 UTC. Session 0 starts at kNow itself, so its later
        // buckets lie after it.
        const double start = kNow - 86400.0 * (i % 30) - 3600.0 * (i % 7);
        for (int b = 0; b < 6; ++b) {
            ludrel::UsageBucket u;
            u.slot = ludrel::Slot::of(start + 900.0 * b);
            // The model moves on with each bucket and ignores the agent: session 5 uses entries 5,
            // 6, 7, 8, 0 and 1. Grouping by model therefore cuts across grouping by agent.
            u.model = models[(i + b) % 9];
            // For i = 2 and b = 3 this gives 24000, 4200, 100000, 4000 and 0. The differing
            // remainders keep the bars from all being the same height.
            u.tokens = {20000 + 1000 * ((i * 7 + b) % 13), 3000 + 400 * (b % 5), 90000 + 5000 * (i % 11), 4000, 0};
            u.requests = 3;
            s.usage.push_back(u);
            s.activity.push_back(ludrel::ActivitySlot{u.slot, 200 + 60 * (b % 4), b % 3});
        }
        s.promptCount = 3;
        s.updatedAt = start;
        out.push_back(std::move(s));
    }
    return out;
}

// Computes a period's figures on first request and keeps them for the rest of the run. The fake
// model stores the address of the result; that stays valid because inserting another period into a
// std::map does not move the entries already there.
const UsageData& figures(UsageModel::RangeOption range) {
    static std::map<UsageModel::RangeOption, UsageData> cache;
    auto it = cache.find(range);
    if (it != cache.end()) return it->second;
    // The sessions and prices are built on the first miss only and shared by every period, so all
    // periods are cut from the same data.
    static const auto all = corpus();
    static const ludrel::PricingTable prices(ludrel::PricingTable::bundledRows());
    std::vector<const ludrel::SessionSummary*> list;
    for (const auto& s : all) list.push_back(&s);
    return cache[range] = ludrel::UsageAggregates::usage({list}, UsageModel::analyticsRange(range), kNow,
                                                         ludrel::Calendar::utc(), prices);
}

// Stands in for the usage state with a snapshot the tests write directly. It computes nothing in
// the background and announces no change, so a test must call the view's refresh() after altering
// it.
class FakeUsageModel final : public UsageModel {
public:
    FakeUsageModel() {
        snap.agents = {AgentID::claude, AgentID::codex, AgentID::gemini};
        snap.now = kNow;
        empty.heat.values.clear();
        show(RangeOption::d30);
    }
    // Switches period and figures together and ends any loading. setRange() below changes the
    // chosen period alone and leaves the old figures in place.
    void show(RangeOption range) {
        snap.range = range;
        snap.shown = &figures(range);
        snap.loading = false;
        // kNow is the 15th of a 30-day month, so the pace comes to twice the month's cost so far.
        snap.monthPace = monthPace(snap.shown->month.cost, 15, 30);
    }
    const Snapshot& snapshot() const override { return snap; }
    // A new period or grouping drops the hovered bar, while a new metric keeps it; the test of the
    // real state below expects the same for period and metric.
    void setRange(RangeOption r) override {
        snap.range = r;
        snap.hoveredBar.reset();
    }
    void setGroupBy(GroupBy g) override {
        snap.group = g;
        snap.hoveredBar.reset();
    }
    void setMetric(Metric m) override { snap.metric = m; }
    void setHoveredBar(std::optional<double> s) override { snap.hoveredBar = s; }
    void setActive(bool a) override { active = a; }

    Snapshot snap;
    // Kept as a member because snap.shown may point at it and needs it to live as long as the
    // model.
    UsageData empty;
    bool active = true;
};

// `area`: the part compared (all of it when empty); a running spinner's frame is left out this way.
void shoot(UsageView& view, const QString& name, Appearance appearance, QRect area = {}) {
    const QImage img = corvane::testing::stillShot(&view);
    // Light shots are compared in full detail and dark ones as thumbnails, each against a baseline
    // of its own through the name's suffix.
    EXPECT_TRUE(corvane::testing::matchesBaseline(
        img, "usage", name + (appearance == Appearance::dark ? "-dark" : "-light"),
        appearance == Appearance::light ? corvane::testing::ShotDetail::full : corvane::testing::ShotDetail::thumbnail,
        area));
}

}  // namespace

// The pace is cost divided by the day of the month, times the month's length: 2 spent by day 1 of
// 31 gives 2 / 1 * 31 = 62.
TEST(UsageRules, MonthPaceModelColoursAndCounts) {
    EXPECT_DOUBLE_EQ(UsageModel::monthPace(2, 1, 31), 62);
    EXPECT_DOUBLE_EQ(UsageModel::monthPace(31, 31, 31), 31);
    EXPECT_DOUBLE_EQ(UsageModel::monthPace(0, 10, 30), 0);
    EXPECT_DOUBLE_EQ(UsageModel::monthPace(3, 0, 0), 90);  // no day, no month length: 1 and 30

    std::vector<ludrel::UsageEngine::ModelDay> days;
    for (int i = 0; i < 10; ++i) days.push_back({"", 0, "m" + std::to_string(i), 100 - i, 0});
    // "Other" has by far the largest value, 1000 against at most 100, yet must still come last in
    // the domain.
    days.push_back({"", 0, "Other", 1000, 0});
    const auto domain = UsageModel::modelDomain(days);
    ASSERT_EQ(domain.size(), 11u);
    EXPECT_EQ(domain.front(), "m0");
    EXPECT_EQ(domain.back(), "Other");
    const auto colours = UsageModel::modelPalette(domain);
    const std::vector<QColor> eight = {QColor(0x63, 0x66, 0xF1), QColor(0x0E, 0xA5, 0xE9), QColor(0x10, 0xB9, 0x81),
                                       QColor(0xF5, 0x9E, 0x0B), QColor(0xEC, 0x48, 0x99), QColor(0x8B, 0x5C, 0xF6),
                                       QColor(0x14, 0xB8, 0xA6), QColor(0xF9, 0x73, 0x16)};
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(colours[i], eight[i % 8]) << "slot " << i;  // eight colours, in turn
    EXPECT_EQ(colours.back(), QColor(0x8E, 0x8E, 0x93));
    // "Other" takes the grey and leaves its slot to the next name.
    const auto mixed = UsageModel::modelPalette({"a", "Other", "b"});
    EXPECT_EQ(mixed, (std::vector<QColor>{eight[0], QColor(0x8E, 0x8E, 0x93), eight[1]}));

    EXPECT_EQ(UsageProjectsCard::sessions(1), "1 session");
    EXPECT_EQ(UsageProjectsCard::sessions(2), "2 sessions");
    // Three rows without any tokens: the share must come out as 0 and not as the result of
    // dividing zero by zero.
    std::vector<ludrel::UsageEngine::Ranked> zero(3);
    EXPECT_DOUBLE_EQ(UsageModelsCard::share(zero, 0), 0);
    std::vector<ludrel::UsageEngine::Ranked> one{{"a", 50, 0, 1, false}};
    EXPECT_DOUBLE_EQ(UsageModelsCard::share(one, 0), 100);
}

// The 24-hour chart marks every third hour of the clock, wherever its window begins: a window from
// 16:00 is marked at 18:00, 21:00, 00:00 ..., never at 16:00, 19:00, 22:00.
TEST(UsageRules, HourlyMarksFallOnEveryThirdHourOfTheClock) {
    // The buckets are absolute seconds and hourMarks() is given no zone, so the zone is pinned for
    // the expected hours to hold.
    const ludrel::testing::ScopedTZ utc("UTC");
    const double start = 1'750'003'200;  // 2025-06-15 16:00 UTC
    std::vector<double> buckets;
    for (int h = 0; h < 24; ++h) buckets.push_back(start + h * 3600.0);
    // Index 2 is 16:00 + 2 h = 18:00, index 8 is midnight and index 23 is 15:00 the next day.
    EXPECT_EQ(UsageDailyChart::hourMarks(buckets), (std::vector<size_t>{2, 5, 8, 11, 14, 17, 20, 23}));
    buckets.erase(buckets.begin(), buckets.begin() + 2);  // from 18:00
    // With the first two hours gone the window opens at 18:00, itself a third hour, so the very
    // first bucket is marked.
    EXPECT_EQ(UsageDailyChart::hourMarks(buckets).front(), 0u);
}

// A project only scripts worked in says so beside its tokens, not "0 sessions".
TEST(UsageRules, AProjectOfScriptedSessionsCountsThem) {
    auto session = [](const std::string& id, bool scripted) {
        auto s = corvane::testing::makeSession(ludrel::AgentID::claude, id, 1'750'000'000);
        s.cwd = "/work/tool";
        s.isProgrammatic = scripted;
        ludrel::UsageBucket b;
        b.slot = ludrel::Slot::of(1'750'000'000);
        b.model = "unknown";
        b.tokens.output = 500;
        s.usage.push_back(b);
        return s;
    };
    const auto a = session("a", true), b = session("b", true), c = session("c", false);
    // An empty price table is enough here, as only counts and tokens are checked.
    const ludrel::PricingTable prices;
    auto ranked = ludrel::UsageEngine::byProject(std::vector<const ludrel::SessionSummary*>{&a, &b}, std::nullopt, prices);
    ASSERT_EQ(ranked.size(), 1u);
    EXPECT_EQ(ranked[0].count, 0);
    EXPECT_EQ(ranked[0].scripted, 2);
    // Scripted sessions stay out of the session count, but their tokens still add up: 2 * 500 =
    // 1000.
    EXPECT_EQ(ranked[0].tokens, 1000);
    EXPECT_EQ(UsageProjectsCard::countText(ranked[0]), "2 scripted sessions");
    // With one scripted and one ordinary session in the project, the text counts the ordinary one
    // alone.
    ranked = ludrel::UsageEngine::byProject(std::vector<const ludrel::SessionSummary*>{&a, &c}, std::nullopt, prices);
    EXPECT_EQ(UsageProjectsCard::countText(ranked[0]), "1 session");
}

TEST(UsageRules, SplitRowStandsSideBySideFromItsThreshold) {
    auto h120 = [](double) { return 120.0; };
    auto h80 = [](double) { return 80.0; };
    struct Case {
        double width;
        bool side;
        double first, second, height;
    };
    // At 819 the cards stack at full width, 120 + 16 + 80 = 216 high. From 820 they share the
    // width less the gap: (820 - 16) / 2 = 402 each, as high as the taller card. At 821 the odd
    // pixel goes to the first card, so the two widths and the gap still add up to the whole.
    const Case cases[] = {{819, false, 819, 819, 216}, {820, true, 402, 402, 120}, {821, true, 403, 402, 120}};
    for (const Case& c : cases) {
        auto p = SplitRow::place(c.width, 0.5, 16, SplitRow::threshold, h120, h80);
        EXPECT_EQ(p.sideBySide, c.side) << c.width;
        EXPECT_EQ(p.first.width(), c.first) << c.width;
        EXPECT_EQ(p.second.width(), c.second) << c.width;
        EXPECT_EQ(p.height, c.height) << c.width;
        if (c.side) EXPECT_EQ(p.second.left(), c.first + 16);
        else EXPECT_EQ(p.second.top(), 136);
    }
}

TEST(UsageRules, HeatMapGeometryColoursAndPointing) {
    auto g = HeatmapView::Geometry::forWidth(528);
    EXPECT_DOUBLE_EQ(g.pitch, 10);
    EXPECT_DOUBLE_EQ(g.cell, 8);
    EXPECT_DOUBLE_EQ(g.radius, 1.76);
    EXPECT_DOUBLE_EQ(g.height, 68);
    g = HeatmapView::Geometry::forWidth(1056);
    EXPECT_DOUBLE_EQ(g.cell, 16);
    // The radius is 0.22 of the cell at the smaller size, 8 * 0.22 = 1.76; here that would be
    // 3.52, so the upper limit of 2.5 applies.
    EXPECT_DOUBLE_EQ(g.radius, 2.5);
    EXPECT_DOUBLE_EQ(g.height, 136);

    const AgentTheme& t = Themes::corv();
    EXPECT_DOUBLE_EQ(HeatmapView::color(100, 100, t, Appearance::light).alphaF(), t.accent.light.alphaF());
    // A quarter of the maximum gets 0.59 of the accent's alpha, well above a linear share, so
    // quiet days stay distinguishable. A day of zero keeps a faint fill instead of vanishing.
    EXPECT_NEAR(HeatmapView::color(25, 100, t, Appearance::light).alphaF(), 0.59 * t.accent.light.alphaF(), 0.01);
    EXPECT_NEAR(HeatmapView::color(0, 100, t, Appearance::dark).alphaF(), 0.06, 0.005);
    EXPECT_NEAR(HeatmapView::color(0, 100, t, Appearance::light).alphaF(), 0.065, 0.005);

    // 528 wide: cell (column 3, row 2) is index 23; past today nothing is pointed at.
    EXPECT_EQ(HeatmapView::hit(QPointF(35, 25), 528, 364), 23);
    // Column 52, row 5 is index 52 * 7 + 5 = 369, beyond the 366 days given.
    EXPECT_EQ(HeatmapView::hit(QPointF(52 * 10 + 5, 5 * 10 + 5), 528, 366), std::nullopt);
    EXPECT_EQ(HeatmapView::hit(QPointF(5, 75), 528, 370), std::nullopt);  // below the seventh row
}

// Hours share what the 34-pixel label column leaves: (514 - 34) / 24 = 20. Seven rows and 20
// pixels below them make the height, 7 * 20 + 20 = 160. At 200 wide the division gives under 7, so
// the minimum pitch of 8 holds.
TEST(UsageRules, PunchCardGeometryPointingAndReadOut) {
    EXPECT_DOUBLE_EQ(PunchcardView::pitch(514), 20);
    EXPECT_DOUBLE_EQ(PunchcardView::canvasHeight(514), 160);
    EXPECT_DOUBLE_EQ(PunchcardView::diameter(9, 9, 20), 15.2);
    EXPECT_DOUBLE_EQ(PunchcardView::diameter(0, 9, 20), 6);
    EXPECT_DOUBLE_EQ(PunchcardView::pitch(200), 8);
    EXPECT_DOUBLE_EQ(PunchcardView::canvasHeight(200), 76);
    ludrel::UsageEngine::Punch grid{};
    // An empty grid reports 1, not 0, so a dot's size can be taken relative to the maximum.
    EXPECT_EQ(PunchcardView::maximum(grid), 1);
    grid[2][9] = 1;
    EXPECT_EQ(PunchcardView::maximum(grid), 1);
    grid[2][9] = 5;
    EXPECT_EQ(PunchcardView::maximum(grid), 5);
    EXPECT_EQ(PunchcardView::hit(QPointF(20, 30), 514), std::nullopt);  // the label column
    // x = 217 gives (217 - 34) / 20, hour 9, and y = 43 gives row 2; the pair is row first, then
    // hour, like the grid's indices.
    EXPECT_EQ(PunchcardView::hit(QPointF(34 + 9 * 20 + 3, 2 * 20 + 3), 514), std::make_pair(2, 9));
    EXPECT_EQ(PunchcardView::readOut("Tue", 9, 3), "Tue 09:00 · 3 prompts");
    EXPECT_EQ(PunchcardView::readOut("Tue", 9, 1), "Tue 09:00 · 1 prompt");
    EXPECT_EQ(PunchcardView::readOut("Sun", 23, 0), "Sun 23:00 · 0 prompts");
}

TEST(UsageState, ShowsAnotherPeriodWhileTheChosenOneComputesAndHiddenComputesNothing) {
    using namespace corvane::testing;
    ModelRig rig;
    auto& claude = rig.addReader(AgentID::claude);
    claude.sessions = {makeSession(AgentID::claude, "a", rig.clock.wall - 60)};
    AppModel& model = rig.make();
    model.start();
    rig.clock.advance(0.1);
    // From here background work waits for releaseBackground(). The hold outlasts a release, so the
    // one-year request further down waits again.
    rig.clock.holdBackground = true;
    Analytics& analytics = model.analytics();
    analytics.setCalendar(ludrel::Calendar::utc());
    rig.clock.releaseBackground();

    UsageState state(analytics, model.feed());
    EXPECT_FALSE(state.snapshot().loading);  // the 30 days were made ahead at start
    // Keeping the address, not a copy, lets the test tell whether the very same figures are still
    // shown later.
    const auto* thirty = state.snapshot().shown;

    state.setHoveredBar(5);
    state.setRange(UsageModel::RangeOption::y1);
    EXPECT_FALSE(state.snapshot().hoveredBar);
    EXPECT_TRUE(state.snapshot().loading);
    EXPECT_EQ(state.snapshot().shown, thirty);
    rig.clock.releaseBackground();
    EXPECT_FALSE(state.snapshot().loading);
    EXPECT_NE(state.snapshot().shown, thirty);

    state.setMetric(UsageModel::Metric::cost);
    state.setHoveredBar(7);
    state.setMetric(UsageModel::Metric::tokens);
    EXPECT_EQ(state.snapshot().hoveredBar, 7);  // the measure keeps the hovered bar

    // Hidden: choosing a period never computed asks for nothing.
    state.setActive(false);
    // Counted after hiding, so that the next checks measure only what choosing a period and
    // showing the screen again start.
    const int started = analytics.computationsStarted();
    state.setRange(UsageModel::RangeOption::h24);
    EXPECT_EQ(analytics.computationsStarted(), started);
    // The state reports loading although no computation runs; the request goes out once the screen
    // becomes active, and just once.
    EXPECT_TRUE(state.snapshot().loading);
    state.setActive(true);
    EXPECT_EQ(analytics.computationsStarted(), started + 1);
}

// One view passes through four states in each appearance, so every step starts from what the
// previous one left behind and must set all that its shot depends on.
TEST(UsageScreenshot, PeriodsGroupingsAndStates) {
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        FakeUsageModel model;
        UsageView view(model);
        setThemeOverride(&view, &Themes::corv());
        setAppearanceOverride(&view, appearance);
        // The window's ground, which the screen itself leaves clear.
        view.setPalette(themePalette(Themes::corv(), appearance));
        view.setAutoFillBackground(true);
        view.resize(1100, 1180);
        view.show();
        view.refresh();
        // Lets pending layout and paint events run before anything is read or shot.
        QApplication::processEvents();
        EXPECT_EQ(view.stat(0).value().isEmpty(), false);
        EXPECT_FALSE(view.spinner().isVisible());
        shoot(view, "30-days-by-agent", appearance);

        model.setGroupBy(UsageModel::GroupBy::model);
        model.setMetric(UsageModel::Metric::cost);
        model.show(UsageModel::RangeOption::d7);
        view.refresh();
        QApplication::processEvents();
        // Hovering the latest day shows the read-out card over the bars.
        const auto& bars = view.chart().shownBars();
        ASSERT_FALSE(bars.buckets.empty());
        const QRectF plot = view.chart().plotRect();
        // Two pixels inside the right edge lands on the last bar. The chart passes its bucket to
        // the model, and the refresh below is needed to draw the card, since the fake announces
        // nothing.
        view.chart().hover()->pointer(QPointF(plot.right() - 2, plot.center().y()));
        EXPECT_EQ(model.snap.hoveredBar, bars.buckets.back());
        view.refresh();
        shoot(view, "7-days-by-model-cost-hover", appearance);
        // Takes the pointer off the chart, so the read-out does not carry over into the next shot.
        view.chart().hover()->pointer(std::nullopt);

        model.setGroupBy(UsageModel::GroupBy::agent);
        model.setMetric(UsageModel::Metric::tokens);
        model.show(UsageModel::RangeOption::h24);
        view.refresh();
        EXPECT_TRUE(view.chart().shownBars().hourly);
        EXPECT_EQ(view.chart().shownBars().buckets.size(), 24u);
        shoot(view, "24-hours", appearance);

        // Loading with nothing cached: empty figures, dimmed, the spinner running.
        model.snap.shown = &model.empty;
        // Written straight into the snapshot, because show() would end the loading and bring in
        // computed figures.
        model.snap.loading = true;
        model.snap.range = UsageModel::RangeOption::y1;
        view.refresh();
        EXPECT_TRUE(view.spinner().isVisible());
        EXPECT_DOUBLE_EQ(view.cardsOpacity(), UsageView::loadingOpacity);
        EXPECT_EQ(view.stat(0).value(), "0");
        // Leaves out the top 84 pixels at full width and compares everything beneath them.
        shoot(view, "loading-empty", appearance, QRect(0, 84, view.width(), view.height() - 84));
    }
}

}  // namespace usage_view_tests

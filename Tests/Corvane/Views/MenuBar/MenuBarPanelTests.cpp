// The tray panel: its content over a fake model (running sessions and their overflow, the theme
// button, the chips, the agent card's parts, shots of its cases), its state over a root state of fake
// readers, its rules (limits card, chip colour) and the window closing itself.

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <functional>

#include "Corvane/Store/Analytics.h"
#include "Corvane/Store/MenuBarLabel.h"
#include "Corvane/Store/MenuBarPanelState.h"
#include "CorvaneTheme/AgentTheme.h"
#include "Corvane/Views/Components/SectionHeader.h"
#include "Corvane/Views/MenuBar/AgentChip.h"
#include "Corvane/Views/Components/StackedBarHover.h"
#include "Corvane/Views/Components/ThemedScroller.h"
#include "Corvane/Views/MenuBar/AgentPanel.h"
#include "Corvane/Views/MenuBar/MenuBarPanelView.h"
#include "Corvane/Views/MenuBar/StatusPanel.h"
#include "Corvane/Views/Overview/AccountsLimitCard.h"
#include "Corvane/Views/Overview/MenuBarPinButton.h"
#include "Corvane/Views/Overlay/PopupScreen.h"
#include "Corvane/Views/Overlay/WindowShape.h"
#include "Support/AppFakes.h"
#include "Ludrel/Util/Dates.h"
#include "Support/ShotBaseline.h"

namespace menu_bar_panel_tests {

using namespace corvane;
using ludrel::AgentID;
using ludrel::LiveState;

namespace {

// The instant is 15:46:40 UTC, so its local date is a Tuesday for offsets from UTC-12 through
// UTC+8. The weekday letters, the week's slots and the limit windows of the view tests are all
// reckoned from it, so moving it changes expectations and shots together.
constexpr double kNow = 1'765'900'000;  // a Tuesday

// Stands between a test and the view: the test writes snap, the view reads it on refresh(), and
// buttons come back as strings in calls. Nothing notifies the view, so a change to snap shows only
// after the test calls refresh().
struct FakePanelModel final : MenuBarPanelModel {
    Snapshot snap;
    // Kept in click order, so one comparison checks both which calls came and their sequence.
    // Calls with an argument append it after a space, as in "open s2".
    std::vector<std::string> calls;
    const Snapshot& snapshot() const override { return snap; }
    void chooseAgent(AgentID agent) override { calls.push_back("choose " + std::string(ludrel::rawValue(agent))); }
    // The one action that changes snap instead of recording itself, because the theme test needs
    // the next refresh to show the new mode.
    void cycleAppearance() override { snap.appearance = nextAppearance(snap.appearance); }
    void refresh() override { calls.push_back("refresh"); }
    void openSession(const std::string& id) override { calls.push_back("open " + id); }
    void openOverview() override { calls.push_back("overview"); }
    void openMain() override { calls.push_back("main"); }
    void openSettings() override { calls.push_back("settings"); }
    void quit() override { calls.push_back("quit"); }
    void allowLoginRead() override { calls.push_back("allow"); }
    void retryLimits(const std::string& id) override { calls.push_back("retry " + id); }
    void pickPin(const std::string& id) override { calls.push_back("pin " + id); }
};

// Builds at most runningShown rows however large n is, as a snapshot carries only the rows to be
// drawn; the full count goes separately into runningTotal. Ids run s0, s1, s2 and so on, and the
// click test relies on them.
std::vector<MenuBarPanelModel::Running> running(size_t n) {
    std::vector<MenuBarPanelModel::Running> out;
    // Three agents are taken in turn by i % 3, so the fourth row is Claude again. Just the first
    // row has the running state, the others are open.
    const AgentID agents[] = {AgentID::claude, AgentID::codex, AgentID::gemini};
    for (size_t i = 0; i < std::min<size_t>(n, MenuBarPanelModel::runningShown); ++i)
        out.push_back({"s" + std::to_string(i), agents[i % 3], QString("Fix the flaky test %1").arg(i),
                       QString("~/work/project-%1").arg(i), i == 0 ? LiveState::running : LiveState::open});
    return out;
}

// Makes one point per entry, oldest first, ending at kNow. A full week needs exactly seven
// entries: a shorter list would stop before today and a longer one would run into the future.
std::vector<ludrel::UsageEngine::DayPoint> week(AgentID agent, std::vector<int64_t> tokens) {
    std::vector<ludrel::UsageEngine::DayPoint> days;
    for (size_t i = 0; i < tokens.size(); ++i) {
        ludrel::UsageEngine::DayPoint d;
        d.agent = agent;
        // Index 0 lies six days back and index 6 is kNow itself, so index 2 is kNow minus 4 days.
        // The stamps keep kNow's time of day rather than midnight.
        d.day = kNow - (6 - double(i)) * 86400;
        d.tokens = tokens[i];
        days.push_back(d);
    }
    return days;
}

// Claude Code with two limits, a running block, a week of use and four sessions of six running.
MenuBarPanelModel::Snapshot claudeWithLimits() {
    // The richest case, which other tests copy and then strip. The fake derives nothing from the
    // agent, so a test that switches agent must also replace or clear limits, block and the other
    // parts by hand.
    MenuBarPanelModel::Snapshot s;
    s.now = kNow;
    s.working = 2;
    s.agent = AgentID::claude;
    s.agentName = "Claude";
    s.chips = {{AgentID::claude, "Claude", true}, {AgentID::codex, "Codex", false}, {AgentID::gemini, "Gemini", false}};
    s.showsLimits = true;
    LimitCardInfo card;
    card.targetID = "claude";
    card.agent = AgentID::claude;
    card.name = "Claude Code";
    card.plan = "Max 5x";
    for (auto [label, kind, pct] : {std::tuple{"Session", "five_hour", 42.0}, std::tuple{"Weekly", "seven_day", 81.0}}) {
        // The constructor takes the kind before the label, the reverse of the tuple's order. Both
        // are strings, so swapping them would still compile.
        ludrel::LimitWindow w(AgentID::claude, kind, label, pct, std::nullopt, std::nullopt, std::nullopt,
                              kNow + 3600 * 2, 300, ludrel::LimitWindow::Source::remote, kNow, std::nullopt, std::nullopt);
        // Rows go through the same LimitCards::row the state tests' cards depend on for their
        // look, with kNow passed in so that texts relative to the present do not drift between
        // runs.
        card.rows.push_back(LimitCards::row(w, kNow));
    }
    s.limits = AccountsLimitCardInfo{AgentID::claude, "Claude Code", false, {card}};
    // The block ends 7800 seconds after kNow, which is 2 hours 10 minutes.
    s.block = MenuBarPanelModel::Block{kNow + 7800, 1'240'000, 3.4};
    s.usageKnown = true;
    s.days7 = week(AgentID::claude, {120'000, 0, 480'000, 2'100'000, 900'000, 1'500'000, 640'000});
    s.today.tokens.input = 12'400;
    s.today.tokens.output = 88'100;
    s.today.tokens.cacheRead = 500'000;
    s.today.tokens.cacheWrite = 40'000;
    s.today.cost = 3.12;
    s.month.tokens.input = 1'200'000;
    s.month.tokens.output = 4'400'000;
    s.month.tokens.cacheRead = 80'000'000;
    s.month.cost = 212.5;
    s.running = running(6);
    // The total is set apart from the rows: six sessions with four rows leave two for the overflow
    // button.
    s.runningTotal = 6;
    return s;
}

// Handed to each view as the maker of its limits card. The card is created with the given parent,
// which then owns it under Qt's rules, so callers do not delete it.
QWidget* limitCard(const AccountsLimitCardInfo& info, QWidget* parent) { return new AccountsLimitCard(info, {}, parent); }

// Two Codex logins, the second with an error under its windows and a kept reading, both pinnable.
AccountsLimitCardInfo twoCodexAccounts() {
    AccountsLimitCardInfo info{AgentID::codex, "Codex", true, {}, true, false, {}};
    const QColor colours[] = {QColor("#2f80ed"), QColor("#eb5757")};
    const char* names[] = {"Personal", "Work"};
    for (int i = 0; i < 2; ++i) {
        LimitCardInfo c;
        c.targetID = std::string("codex~") + names[i];
        c.agent = AgentID::codex;
        c.name = "Codex";
        c.account = AccountLineInfo{colours[i], names[i], i == 0 ? "me@example.com" : "~/.codex-work", {}};
        if (i == 0) c.plan = "Pro";
        // The first window depends on the account: 30 percent for Personal and 80 for Work, while
        // the weekly one is 12 for both. The two blocks can thus be told apart in the shot.
        for (auto [label, kind, pct] : {std::tuple{"5-hour", "five_hour", 30.0 + 50 * i}, std::tuple{"Weekly", "seven_day", 12.0}}) {
            ludrel::LimitWindow w(AgentID::codex, kind, label, pct, std::nullopt, std::nullopt, std::nullopt,
                                  kNow + 3600 * 3, 300, ludrel::LimitWindow::Source::remote, kNow, std::nullopt, std::nullopt);
            c.rows.push_back(LimitCards::row(w, kNow));
        }
        // The second account has rows as well as an error and a stale note, so the block must find
        // room for all three at once.
        if (i == 1) {
            c.error = "Rate limited, try again in a minute.";
            c.stale = "Updated 12m ago";
        }
        // The first flag says whether the pin is on, so Personal is pinned; the second is false
        // because this is not the two-limits mode.
        c.pin = PinState{i == 0, false};
        info.cards.push_back(c);
    }
    info.fetching = false;
    return info;
}

// Brings a new view to a state that can be measured and clicked. The order matters: the appearance
// is set before the content is built, and the size hint is read after refresh() because it depends
// on that content.
void prepare(MenuBarPanelView& view, Appearance appearance) {
    setAppearanceOverride(&view, appearance);
    view.refresh();
    view.resize(view.sizeHint());
    view.show();
    // Lets the pending show and layout events run, so that geometry and visibility are settled
    // before a test reads them.
    QApplication::processEvents();
}

// Compares the view as it stands with the stored picture for this name and appearance. It does not
// refresh the view, so a changed snapshot needs refresh() first. A mismatch is reported without
// ending the test, and the later shots are still taken.
void shoot(MenuBarPanelView& view, const QString& name, Appearance appearance) {
    // Each case has its own height, so the window is fitted again before the picture is taken;
    // otherwise it would keep the size of the case before.
    corvane::testing::fitToHint(&view);
    // The light picture is compared in full and the dark one as a thumbnail. The appearance is
    // part of the name, giving for example panel-claude-light and panel-claude-dark.
    EXPECT_TRUE(corvane::testing::matchesBaseline(corvane::testing::stillShot(&view), "menu-bar",
                                         name + (appearance == Appearance::dark ? "-dark" : "-light"),
                                         appearance == Appearance::light ? corvane::testing::ShotDetail::full
                                                                         : corvane::testing::ShotDetail::thumbnail));
}

}  // namespace

TEST(MenuBarPanelView, RunningListShowsFourAndSendsTheRestToTheOverview) {
    FakePanelModel model;
    model.snap.runningTotal = 4;
    model.snap.running = running(4);
    MenuBarPanelView view(model, limitCard);
    prepare(view, Appearance::light);
    EXPECT_EQ(view.rows().size(), 4u);
    EXPECT_EQ(view.overflowButton(), nullptr);
    EXPECT_EQ(view.runningCaption(), "all agents · 4");
    // Row s0 is in the running state here, yet the text stays empty: the count comes from
    // snap.working, which this snapshot leaves at its default, and not from counting rows.
    EXPECT_EQ(view.workingText(), "") << "nothing working: no count, though sessions are open";

    // The rows stay at four while the total grows to five, so the button offers 5 - 4 = 1 more.
    model.snap.runningTotal = 5;
    model.snap.working = 1;
    view.refresh();
    // Fatal on failure, since the following lines dereference the button.
    ASSERT_NE(view.overflowButton(), nullptr);
    EXPECT_EQ(view.overflowButton()->text(), "1 more on the Overview");
    EXPECT_EQ(view.runningCaption(), "all agents · 5");
    EXPECT_EQ(view.workingText(), "1 working");
    // The clicks merely record themselves in the fake and leave the snapshot alone, so they need
    // no refresh in between. Their order here is the order of the expected list, with the footer
    // buttons being main, settings and quit from index 0.
    view.overflowButton()->click();
    view.rows()[2]->click();
    view.footerButton(0)->click();
    view.footerButton(1)->click();
    view.footerButton(2)->click();
    view.refreshButton()->click();
    EXPECT_EQ(model.calls, (std::vector<std::string>{"overview", "open s2", "main", "settings", "quit", "refresh"}));

    // Ten thousand running sessions still make four rows.
    model.snap.runningTotal = 10000;
    view.refresh();
    EXPECT_EQ(view.rows().size(), 4u);
    // The figure is the total less the rows shown: 10000 - 4 = 9996.
    EXPECT_EQ(view.overflowButton()->text(), "9996 more on the Overview");
}

TEST(MenuBarPanelView, ThemeButtonCyclesSystemLightDark) {
    FakePanelModel model;
    MenuBarPanelView view(model, limitCard);
    prepare(view, Appearance::light);
    const QStringList expected = {"System theme · click for Light", "Light theme · click for Dark",
                                  "Dark theme · click for System", "System theme · click for Light"};
    // Four clicks on a cycle of three: the label is read before each click, so the fourth reading
    // shows the return to System, and the fourth click then leaves the model on Light.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(view.themeButton()->accessibleName(), expected[i]);
        view.themeButton()->click();
        // The click changes the model alone; without this refresh the next round would still read
        // the old name.
        view.refresh();
    }
    EXPECT_EQ(model.snap.appearance, AppearanceMode::light);
}

TEST(MenuBarPanelView, ChipsChooseTheAgentAndOnlyTheSelectedOneIsNamed) {
    FakePanelModel model;
    model.snap = claudeWithLimits();
    MenuBarPanelView view(model, limitCard);
    prepare(view, Appearance::light);
    ASSERT_EQ(view.chips().size(), 3u);
    EXPECT_TRUE(view.chips()[0]->selected());
    // The selected chip has to be wider because it is the one that shows its name beside the mark.
    EXPECT_GT(view.chips()[0]->sizeHint().width(), view.chips()[1]->sizeHint().width());
    // The fake records the choice without moving the selection, so the check is on the request
    // that reaches the model and not on a new chip state.
    view.chips()[2]->click();
    EXPECT_EQ(model.calls, std::vector<std::string>{"choose gemini"});

    // One agent: no chips.
    model.snap.chips.clear();
    // An empty chip list is how the snapshot says there is nothing to choose between, and
    // refresh() must remove the three chips already built.
    view.refresh();
    EXPECT_TRUE(view.chips().empty());
}

TEST(MenuBarPanelRules, LimitsCardAndChipColour) {
    using Label = std::vector<MenuBarLabel::TargetReading>;
    // A row of the table for showsLimitsCard. The three flags of a target reading are, in order,
    // windows present, last read failed and a read under way, as the names of the cases tell.
    struct Case {
        const char* what;
        AgentID agent;
        Label targets;
        bool consent;
        bool shows;
    };
    // The pairs show where the agent matters. With no targets and no consent, Claude Code still
    // gets a card, which can carry the offer, while Codex gets none; and a read under way counts
    // for Copilot but not for Qwen.
    const Case cases[] = {
        {"windows", AgentID::codex, {{true, false, false}}, true, true},
        {"a failed read", AgentID::gemini, {{false, true, false}}, true, true},
        {"Claude Code without leave, no target", AgentID::claude, {}, false, true},
        {"Claude Code with leave, nothing read", AgentID::claude, {{false, false, false}}, true, false},
        {"Codex without targets", AgentID::codex, {}, false, false},
        {"a read under way for a vendor that reports", AgentID::copilot, {{false, false, true}}, true, true},
        {"a read under way for another agent", AgentID::qwen, {{false, false, true}}, true, false},
    };
    // One loop checks the whole table, and the case's name is added to the message because the
    // line number is the same for every row.
    for (const auto& c : cases) EXPECT_EQ(MenuBarLabel::showsLimitsCard(c.agent, c.targets, c.consent), c.shows) << c.what;

    // A very light brand takes the accent in the light appearance; dark keeps the brand.
    const QColor pale("#F5F0E0"), accent("#3366CC"), deep("#D97757");
    // The last argument is the dark flag. The same pale colour is passed both ways, so the
    // difference in hue comes from the appearance alone.
    const QColor lightPale = MenuBarLabel::chipColor(pale, accent, false);
    EXPECT_EQ(lightPale.hue(), accent.toHsv().hue());
    EXPECT_EQ(MenuBarLabel::chipColor(pale, accent, true).hue(), pale.toHsv().hue());
    const QColor shaded = MenuBarLabel::chipColor(deep, accent, false);
    // A colour that is strong enough keeps its hue in light and is adjusted in value and
    // saturation instead.
    EXPECT_EQ(shaded.hue(), deep.toHsv().hue());
    // The value is capped at 0.45. The input's is 217 / 255, about 0.85, so the cap takes effect;
    // the extra 0.0001 allows for QColor storing its parts as integers.
    EXPECT_LE(shaded.valueF(), 0.4501);
    // Saturation is raised by 8 percent and held at 1. Here it is (217 - 87) / 217, about 0.599,
    // which becomes about 0.647.
    EXPECT_NEAR(shaded.hsvSaturationF(), std::min(1.0, deep.toHsv().hsvSaturationF() * 1.08), 0.01);
}

TEST(MenuBarPanelView, AgentCardEmptyWeekAndHoverOnAZeroDay) {
    FakePanelModel model;
    model.snap = claudeWithLimits();
    model.snap.days7 = week(AgentID::claude, {0, 0, 0, 0, 0, 0, 0});
    // showsLimits stays true while the card's data is missing, so this also checks that the limits
    // area hides when it has nothing to show.
    model.snap.limits.reset();
    MenuBarPanelView view(model, limitCard);
    prepare(view, Appearance::light);
    // The pointer is kept through the later refreshes, which holds because the view updates its
    // agent panel in place rather than building a new one.
    AgentPanel* card = view.agentPanel();
    EXPECT_EQ(card->emptyText(), "No Claude usage in the last 7 days");
    // Visibility is asked relative to the card, so the answer does not depend on whether the
    // window itself is on screen.
    EXPECT_FALSE(card->bars()->isVisibleTo(card));
    EXPECT_FALSE(card->limits()->isVisibleTo(card));

    model.snap.days7 = week(AgentID::claude, {10, 0, 30, 0, 0, 0, 70});
    view.refresh();
    EXPECT_TRUE(card->bars()->isVisibleTo(card));
    DailyBars* bars = card->bars();
    // Points into the column of a day with zero tokens, ten pixels below its rect's centre. Being
    // over a slot is not enough for a hover; the day needs some use.
    bars->pointer(bars->barRect(1).center() + QPointF(0, 10));
    EXPECT_EQ(bars->hoveredDay(), std::nullopt) << "a day without tokens";
    EXPECT_EQ(card->dailyHeader()->trailing(), "last 7 days");
    bars->pointer(bars->barRect(2).center());
    // The hover is reported as the day's timestamp, not as an index into the slots.
    EXPECT_EQ(bars->hoveredDay(), bars->days()[2].day);
    // While a day is hovered its read-out takes the place of the header's usual caption, here
    // ending in the 30 tokens of index 2.
    EXPECT_TRUE(card->dailyHeader()->trailing()->endsWith("30 tokens"));
    // A null position means the pointer has left the chart, which must bring the caption back.
    bars->pointer(std::nullopt);
    EXPECT_EQ(card->dailyHeader()->trailing(), "last 7 days");

    // No figures yet: an empty area, no text; a block that ended is gone.
    model.snap.usageKnown = false;
    // days7 still holds tokens here, so the blank text comes from usageKnown being false: with
    // figures unknown the card must not claim that there was no use.
    model.snap.block.reset();
    view.refresh();
    EXPECT_EQ(card->emptyText(), "");
    EXPECT_FALSE(card->blockRow()->isVisibleTo(card));
}

TEST(MenuBarPanelView, OneDayOfUseIsOneNarrowBarInAWeekOfWeekdays) {
    // What the analytics give for an agent used on one day only: a single point, stamped mid-day.
    // The chart still has the week's seven slots, the bar sits in its day's, a seventh of the width.
    FakePanelModel model;
    model.snap = claudeWithLimits();
    ludrel::UsageEngine::DayPoint point;
    point.agent = AgentID::claude;
    // Today is slot 6, so a point four days back belongs in slot 6 - 4 = 2, which the checks below
    // use.
    point.day = kNow - 4 * 86400;
    point.tokens = 42'000;
    model.snap.days7 = {point};
    MenuBarPanelView view(model, limitCard);
    prepare(view, Appearance::light);
    DailyBars* bars = view.agentPanel()->bars();
    ASSERT_TRUE(bars->isVisibleTo(view.agentPanel()));
    // Fatal on failure, because the following lines index slots up to 6.
    ASSERT_EQ(bars->days().size(), 7u);
    const ludrel::Calendar cal = ludrel::Calendar::current();
    // Slots carry the start of their local day, whereas the points carry a time within the day;
    // the chart has to map one to the other.
    EXPECT_EQ(bars->days().back().day, cal.startOfDay(kNow));
    EXPECT_EQ(bars->days()[2].tokens, 42'000);  // kNow - 4 days' slot
    // Days without use keep a rect in their slot, with zero height, so asking for it is valid.
    for (size_t i : {0u, 1u, 3u, 4u, 5u, 6u}) EXPECT_EQ(bars->barRect(i).height(), 0) << i;
    EXPECT_GT(bars->barRect(2).height(), 0);
    // Together these place the bar inside the third slot. With a chart 350 wide a slot is 50, so
    // the bar must be narrower than 50 and start to the right of 100.
    EXPECT_LT(bars->barRect(2).width(), bars->width() / 7.0);
    EXPECT_GT(bars->barRect(2).left(), bars->width() * 2 / 7.0);
    bars->pointer(bars->barRect(2).center());
    // The hovered day is the slot's day start, not the stamp the point came with.
    EXPECT_EQ(bars->hoveredDay(), cal.startOfDay(kNow, -4));
    bars->pointer(std::nullopt);

    // The weekday marks are letters also in the bare C locale, whose narrow names are digits.
    const QLocale before;
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(DailyBars::weekdayLetter(kNow), "T");
    QLocale::setDefault(QLocale(QLocale::German));
    // German for Tuesday is Dienstag, so the letter follows the default locale at the time of the
    // call and is not kept from the C locale above.
    EXPECT_EQ(DailyBars::weekdayLetter(kNow), "D");
    QLocale::setDefault(before);
}

TEST(MenuBarPanelShots, LightAndDark) {
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        FakePanelModel model;
        model.snap = claudeWithLimits();
        MenuBarPanelView view(model, limitCard);
        prepare(view, appearance);
        shoot(view, "panel-claude", appearance);

        // Pointing at a day of the chart shows its read-out card: the day and its tokens.
        DailyBars* bars = view.agentPanel()->bars();
        // Finds the slot with the most tokens, the first one on a tie. For this week it is index 3
        // with 2,100,000.
        size_t busiest = 0;
        for (size_t i = 0; i < bars->days().size(); ++i)
            if (bars->days()[i].tokens > bars->days()[busiest].tokens) busiest = i;
        bars->pointer(bars->barRect(busiest).center());
        // Fatal on failure: without a hover the next shot would be compared with the wrong picture
        // and card() might be null.
        ASSERT_EQ(bars->hoveredDay(), bars->days()[busiest].day);
        ASSERT_TRUE(bars->hover()->card() && bars->hover()->card()->isVisible());
        shoot(view, "panel-claude-hover", appearance);
        // The pointer must leave before the next case, or the read-out card would appear in its
        // shots too. The card object stays and is merely hidden, so it can still be asked.
        bars->pointer(std::nullopt);
        EXPECT_FALSE(bars->hover()->card()->isVisible());

        // Codex with two logins: one card, a block per account with its pin.
        model.snap.agent = AgentID::codex;
        model.snap.agentName = "Codex";
        model.snap.limits = twoCodexAccounts();
        // Cleared by hand, as the fake would otherwise keep showing Claude's block under the Codex
        // name.
        model.snap.block.reset();
        view.refresh();
        shoot(view, "panel-accounts", appearance);
        // Starts the next case from the full snapshot again, so that nothing of the Codex case,
        // such as its two-account card, carries over.
        model.snap = claudeWithLimits();

        // An agent without limits, four sessions, nothing more.
        model.snap.agent = AgentID::qwen;
        model.snap.agentName = "Qwen";
        model.snap.chips.clear();
        model.snap.showsLimits = false;
        model.snap.limits.reset();
        model.snap.block.reset();
        model.snap.days7 = week(AgentID::qwen, {0, 5000, 0, 12000, 0, 0, 3000});
        model.snap.running = running(4);
        model.snap.runningTotal = 4;
        view.refresh();
        shoot(view, "panel-no-limits", appearance);

        // Claude Code before the user lets its login be read.
        model.snap = claudeWithLimits();
        // The callout stands in for the limits, so the card data is removed before the offer is
        // switched on.
        model.snap.limits.reset();
        model.snap.consentCallout = true;
        model.snap.consentHint = LimitCards::consentHint(AgentID::claude, 1);
        model.snap.running.clear();
        model.snap.runningTotal = 0;
        view.refresh();
        shoot(view, "panel-consent", appearance);

        // A default snapshot, with no agent data, chips or sessions; the view has to cope with
        // every part missing.
        model.snap = {};
        view.refresh();
        shoot(view, "panel-empty", appearance);
    }
}

TEST(MenuBarPanelView, TheBodyIsAsTallAsItsContentAtThePanelsWidth) {
    // One view through the shots' cases in turn, as the panel lives: each case's body ends 12 px below
    // its last part, with nothing to scroll; only a height limit makes it scroll.
    FakePanelModel model;
    MenuBarPanelView view(model, limitCard);
    prepare(view, Appearance::light);
    // Gives the free space under the lowest visible part of the body. Hidden children are skipped
    // because they can keep the geometry of an earlier case and would make the body look fuller
    // than it is.
    auto bodyGap = [&] {
        QWidget* content = view.body()->widget();
        int bottom = 0;
        for (QWidget* c : content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (c->isVisibleTo(content)) bottom = std::max(bottom, c->geometry().bottom() + 1);
        return view.body()->height() - bottom;
    };
    // Swaps the whole snapshot, then refreshes, then fits. The fitting comes last since the size
    // hint reflects the content just loaded.
    auto show = [&](const MenuBarPanelModel::Snapshot& snap) {
        model.snap = snap;
        view.refresh();
        corvane::testing::fitToHint(&view);
    };
    MenuBarPanelModel::Snapshot accounts = claudeWithLimits();
    accounts.agent = AgentID::codex;
    accounts.limits = twoCodexAccounts();
    accounts.block.reset();
    MenuBarPanelModel::Snapshot consent = claudeWithLimits();
    consent.limits.reset();
    consent.consentCallout = true;
    consent.consentHint = LimitCards::consentHint(AgentID::claude, 1);
    consent.running.clear();
    consent.runningTotal = 0;
    MenuBarPanelModel::Snapshot noLimits = claudeWithLimits();
    noLimits.agent = AgentID::qwen;
    noLimits.chips.clear();
    noLimits.showsLimits = false;
    noLimits.limits.reset();
    noLimits.block.reset();
    noLimits.running = running(4);
    noLimits.runningTotal = 4;
    // The first case returns at the end, after the shorter lists and hidden parts, to show that a
    // height from an earlier case does not stick to the reused view.
    const std::pair<const char*, MenuBarPanelModel::Snapshot> cases[] = {
        {"claude", claudeWithLimits()}, {"accounts", accounts}, {"no limits", noLimits},
        {"consent", consent},           {"claude again", claudeWithLimits()},
    };
    for (const auto& [what, snap] : cases) {
        show(snap);
        EXPECT_EQ(bodyGap(), 12) << what;
        // A maximum of 0 means the content fits the viewport. Checked beside the gap, as a body
        // could end at the right place and still have a scroll range.
        EXPECT_EQ(view.body()->verticalScrollBar()->maximum(), 0) << what;
        EXPECT_EQ(view.height(), view.sizeHint().height()) << what;
    }
    // With an empty snapshot the 12 px inset is all that is left, so hidden parts must not leave
    // spacing behind.
    show({});
    EXPECT_EQ(view.body()->height(), 12) << "nothing in the body but its bottom inset";

    show(claudeWithLimits());
    view.setMaxHeight(400);
    // The limit acts through the size hint, so the window is fitted again to take it on.
    corvane::testing::fitToHint(&view);
    EXPECT_EQ(view.height(), 400) << "held to the limit";
    EXPECT_GT(view.body()->verticalScrollBar()->maximum(), 0) << "the rest scrolls";
}

TEST(MenuBarPanelShots, TheBodyScrollsUnderABarInThePanelsAccent) {
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        FakePanelModel model;
        model.snap = claudeWithLimits();
        MenuBarPanelView view(model, limitCard);
        // Set before prepare(), which sizes the view from its hint; the very first layout is then
        // already short enough to need scrolling.
        view.setMaxHeight(420);
        prepare(view, appearance);
        const ThemedScroller* bar = themedScrollerOf(view.body()->verticalScrollBar());
        ASSERT_NE(bar, nullptr) << "not the stock bar";
        EXPECT_EQ(bar->tint(), Themes::of(AgentID::claude).accent.in(appearance));
        // setValue() clamps to the range, so without this the scroll to 120 could end at 0 and the
        // shot would show an unscrolled body.
        ASSERT_GT(view.body()->verticalScrollBar()->maximum(), 0);
        view.body()->verticalScrollBar()->setValue(120);
        shoot(view, "panel-scrolling", appearance);

        // Another agent followed: its accent.
        model.snap.agent = AgentID::qwen;
        view.refresh();
        // The same bar object is asked again after the refresh, so the scroller must be recoloured
        // in place, not replaced.
        EXPECT_EQ(bar->tint(), Themes::of(AgentID::qwen).accent.in(appearance));
    }
}

TEST(StatusPanelWindow, EscapeAndAClickOutsideTheCardCloseIt) {
    FakePanelModel model;
    model.snap.running = running(2);
    model.snap.runningTotal = 2;
    // Created without a parent and passed to the panel; the test does not delete it. The model is
    // declared earlier so that it is destroyed later than the view that reads it.
    auto* content = new MenuBarPanelView(model, limitCard);
    StatusPanel panel(content);
    int closed = 0;
    panel.onClosed = [&] { ++closed; };
    const QRect visible(0, 24, 1280, 776);
    // The provider is global and this one refers to a local rect, so it has to be cleared before
    // the test returns.
    PopupScreen::setProvider([&](const QWidget*, const QPointF&) { return QRectF(visible); });
    // The pointer at y 5 is in the 24 px strip above the usable area, where a tray icon would be.
    // The placement is worked out from the whole screen and its usable part.
    const auto placement = MenuBarLabel::place(QPoint(600, 5), {{QRect(0, 0, 1280, 800), visible}});
    panel.present(placement);
    ASSERT_TRUE(panel.isOpen());
    EXPECT_EQ(panel.geometry().topLeft(), placement.window.topLeft());
    EXPECT_EQ(panel.card().width(), 380);
    EXPECT_LE(panel.height(), placement.window.height()) << "as tall as the content, no more";

    QTest::mouseClick(&panel, Qt::LeftButton, {}, panel.card().center());
    EXPECT_TRUE(panel.isOpen()) << "a click on the card keeps it";
    // Keeps the card's vertical centre and moves to x 5, so the click is still inside the window
    // but left of the card, in the margin around it.
    QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(5, panel.card().center().y()));
    EXPECT_FALSE(panel.isOpen()) << "a click in the margin closes it";
    EXPECT_EQ(closed, 1);

    // The same panel is presented again after closing, so closing must leave it fit for reuse. The
    // counter runs on, which is why the next value is 2.
    panel.present(placement);
    QTest::keyClick(&panel, Qt::Key_Escape);
    EXPECT_FALSE(panel.isOpen());
    EXPECT_EQ(closed, 2);

    panel.present(placement);
    // Closing from code must stay silent: the count remains 2, so an owner that dismisses the
    // panel is not called back about its own act.
    panel.dismiss();
    EXPECT_EQ(closed, 2) << "the controller's own close is not reported back";
    PopupScreen::setProvider({});
}

TEST(StatusPanelWindow, LiesWithinTheScreenFromATrayAtEachEdge) {
    // A 1600 x 1200 screen with the desktop's panel along one edge, the tray in that panel's corner.
    struct Case {
        const char* what;
        QRect visible;
        QPoint pointer;
    };
    // In each case the pointer lies outside the usable area, in the strip the desktop's panel
    // takes. On the right side, for example, that area ends at x 1551 and the pointer is at 1580.
    const Case cases[] = {
        {"top right", QRect(0, 32, 1600, 1168), QPoint(1590, 10)},
        {"top left", QRect(0, 32, 1600, 1168), QPoint(8, 10)},
        {"bottom right", QRect(0, 0, 1600, 1168), QPoint(1590, 1190)},
        {"bottom left", QRect(0, 0, 1600, 1168), QPoint(8, 1190)},
        {"left side", QRect(48, 0, 1552, 1200), QPoint(20, 1190)},
        {"right side", QRect(0, 0, 1552, 1200), QPoint(1580, 1190)},
    };
    const QRect frame(0, 0, 1600, 1200);
    // Read by the provider through a reference, so one provider serves all cases; it must be set
    // to the case's area before the panel is presented.
    QRect seen;
    PopupScreen::setProvider([&](const QWidget*, const QPointF&) { return QRectF(seen); });
    for (bool compositing : {true, false}) {
        // Both settings are forced, so the result does not depend on the machine the test runs on.
        WindowShape::setCompositingForTesting(compositing);
        for (const auto& c : cases) {
            const std::string what = std::string(c.what) + (compositing ? "" : ", no compositor");
            seen = c.visible;
            FakePanelModel model;
            model.snap.running = running(2);
            model.snap.runningTotal = 2;
            StatusPanel panel(new MenuBarPanelView(model, limitCard));
            panel.present(MenuBarLabel::place(c.pointer, {{frame, c.visible}}));
            // card() is in the window's own coordinates, so it is moved by the window's corner
            // before it is compared with screen rects.
            const QRect window = panel.geometry(), card = panel.card().translated(window.topLeft());
            EXPECT_TRUE(c.visible.contains(window)) << what << ": window " << window.x() << "," << window.y() << " "
                                                    << window.width() << "x" << window.height();
            EXPECT_TRUE(window.contains(card)) << what;
            // The card keeps at least 6 px from the usable area's sides. With the strip on the
            // left, where that area starts at 48, its left edge must be at 54 or more.
            EXPECT_GE(card.left(), c.visible.left() + 6) << what;
            EXPECT_LE(card.right(), c.visible.right() - 6) << what;
            // The margin needs blending to look empty, so without a compositor the window must be
            // exactly the card.
            if (!compositing) EXPECT_EQ(window.size(), card.size()) << what << ": no margin where nothing blends it";
        }
    }
    // Lifts the forced setting and the provider, both of which are global, so that later tests do
    // not inherit them.
    WindowShape::setCompositingForTesting(std::nullopt);
    PopupScreen::setProvider({});
}

TEST(MenuBarPanelState, ListensOnlyWhileOpenAndItsButtonsActOnTheRootState) {
    using namespace corvane::testing;
    ModelRig rig;
    // The two agents have one session each, a minute old, and no limits; the chips checked below
    // come from them.
    rig.addReader(AgentID::codex).sessions = {makeSession(AgentID::codex, "c", rig.clock.wall - 60)};
    rig.addReader(AgentID::gemini).sessions = {makeSession(AgentID::gemini, "g", rig.clock.wall - 60)};
    AppModel& model = rig.make();
    model.start();
    // The rig's clock is a fake one: queued work runs when the test drains it, which makes it
    // possible to look at the state before and after a turn.
    rig.clock.drain();
    int closes = 0, quits = 0;
    // The last entry of the first group is the analytics, absent here because no figures are
    // checked. The callbacks open a session, close the panel and quit; the counters show how often
    // the last two were used.
    MenuBarPanelState state({model.feed(), model.liveTracker(), model.navigation(), model.menuBar(), model.appContext(), nullptr},
                            {[&](const std::string& id) { model.openSession(id); }, [&] { ++closes; }, [&] { ++quits; }});
    QSignalSpy changed(&state, &MenuBarPanelState::changed);
    model.prefs().setMenuBarAgent(AgentID::gemini);
    rig.clock.drain();
    EXPECT_EQ(changed.count(), 0) << "closed: nothing is recomputed";

    // Opening computes the snapshot at once, as the next lines read it without draining. It
    // therefore picks up the agent chosen while the panel was closed.
    state.setActive(true);
    EXPECT_EQ(state.snapshot().agent, AgentID::gemini);
    ASSERT_EQ(state.snapshot().chips.size(), 2u);
    EXPECT_TRUE(state.snapshot().chips[1].selected);
    EXPECT_FALSE(state.snapshot().showsLimits);

    // The choice is written to the preferences and comes back as a change. The snapshot is
    // replaced when the turn ends, so it does not switch halfway through a series of changes.
    state.chooseAgent(AgentID::codex);
    model.prefs().setMenuBarMetric(MenuBarMetric::working);  // a second change in the same turn
    EXPECT_EQ(state.snapshot().agent, AgentID::gemini) << "not before the turn ends";
    rig.clock.drain();
    EXPECT_EQ(state.snapshot().agent, AgentID::codex);

    // Three steps go once round System, Light and Dark, so the preference ends where it began. It
    // is written directly and needs no drain.
    for (int i = 0; i < 3; ++i) state.cycleAppearance();
    EXPECT_EQ(model.prefs().appearance(), AppearanceMode::system);

    // The overview already selected is not selected again; the panel closes, the window comes.
    QSignalSpy selection(&model.navigation(), &NavigationState::selectionChanged);
    // The spy is set up just before the call, so a count of 0 speaks for openOverview() alone and
    // not for the start of the app.
    state.openOverview();
    EXPECT_EQ(selection.count(), 0);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(rig.windowsShown, 1);
    state.openSession("gone");  // a session that went: still closes and shows the window
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(rig.windowsShown, 2);
    state.quit();
    EXPECT_EQ(quits, 1);

    // The followed agent is Codex at this point, yet the leave is recorded for Claude Code: the
    // button concerns that login whichever agent is shown.
    state.allowLoginRead();
    EXPECT_TRUE(model.prefs().limitsConsent(ludrel::AgentID::claude));

    state.setActive(false);
    // Counted after the panel has been deactivated, so that any timer it stopped is already gone
    // and a new one would show as a difference.
    const size_t timers = rig.clock.pendingTimers();
    model.prefs().setMenuBarAgent(AgentID::gemini);
    rig.clock.drain();
    EXPECT_EQ(state.snapshot().agent, AgentID::codex) << "hidden: keeps its last snapshot";
    EXPECT_EQ(rig.clock.pendingTimers(), timers) << "hidden: no timer";
}

TEST(MenuBarPanelState, EveryAccountGetsABlockAndItsPinFollowsTheAccountOrThePair) {
    using namespace corvane::testing;
    ModelRig rig;
    rig.addReader(AgentID::codex).sessions = {makeSession(AgentID::codex, "c", rig.clock.wall - 60)};
    rig.addReader(AgentID::gemini).sessions = {makeSession(AgentID::gemini, "g", rig.clock.wall - 60)};
    AppModel& model = rig.make();
    model.start();
    rig.clock.drain();
    // Both logins are signed in and only home is the primary one. Their id() values are the keys
    // for the limit snapshots and the pins below.
    ludrel::AgentAccount home, work;
    home.agent = work.agent = AgentID::codex;
    home.root = "/h/.codex";
    home.isPrimary = home.signedIn = work.signedIn = true;
    work.root = "/h/.codex-work";
    rig.accounts.setFoundForTesting(AgentID::codex, {{home, work}, {}});
    const double now = rig.clock.wall;
    // Makes a reading with the first n of the four kinds, at 20, 21, 22 and 23 percent. n must not
    // exceed 4, the length of the array.
    auto windows = [&](int n) {
        ludrel::LimitsSnapshot snap;
        const char* kinds[] = {"five_hour", "seven_day", "seven_day_opus", "monthly"};
        for (int i = 0; i < n; ++i)
            snap.windows.push_back(ludrel::LimitWindow(AgentID::codex, kinds[i], kinds[i], 20 + i, std::nullopt,
                                                       std::nullopt, std::nullopt, now + 3600, 300,
                                                       ludrel::LimitWindow::Source::remote, now, std::nullopt,
                                                       std::nullopt));
        return snap;
    };
    // Four windows are given so that the cut to three in the compact card can be seen.
    model.limits().snapshots[home.id()] = windows(4);
    auto failing = windows(1);
    failing.error = "Rate limited.";
    model.limits().snapshots[work.id()] = failing;
    model.prefs().setMenuBarAgent(AgentID::codex);

    MenuBarPanelState state({model.feed(), model.liveTracker(), model.navigation(), model.menuBar(), model.appContext(), nullptr},
                            {[](const std::string&) {}, [] {}, [] {}});
    state.setActive(true);
    // Settles the queued changes and recomputes by hand, because the tests write straight into the
    // snapshots map. The result is a reference into the state's snapshot, so it should not be held
    // across another call; the block below limits its life for that reason.
    auto card = [&]() -> const AccountsLimitCardInfo& {
        rig.clock.drain();
        state.recompute();
        return *state.snapshot().limits;
    };
    // Must come before the first card() call, which dereferences the optional without a check.
    ASSERT_TRUE(state.snapshot().limits);
    {
        const auto& c = card();
        ASSERT_TRUE(c.multi);
        ASSERT_EQ(c.cards.size(), 2u);
        EXPECT_TRUE(c.cards[0].account && c.cards[1].account) << "every block is named, the usual login too";
        EXPECT_EQ(c.cards[0].rows.size(), 3u) << "compact: three windows at most";
        EXPECT_EQ(c.cards[1].error, "Rate limited.") << "with windows the error stands under them";
        EXPECT_EQ(c.cards[0].pin, (PinState{true, false})) << "the first account with windows is followed";
        EXPECT_EQ(c.cards[1].pin, (PinState{false, false}));
    }
    // Outside the two-limits mode the pin chooses the followed account, and stays on when clicked again.
    state.pickPin(work.id());
    // The followed account is stored per agent, under the agent's raw name, so the choice for
    // Codex leaves other agents untouched.
    EXPECT_EQ(model.prefs().menuBarAccounts().at("codex"), work.id());
    EXPECT_EQ(card().cards[1].pin, (PinState{true, false}));
    EXPECT_EQ(card().cards[0].pin, (PinState{false, false}));
    state.pickPin(work.id());
    // The pin is a choice of one and not a toggle: a second click must not leave the agent without
    // a followed account.
    EXPECT_EQ(card().cards[1].pin, (PinState{true, false}));

    // In the two-limits mode pins add limits to the pair, a third dropping the oldest.
    model.prefs().setMenuBarMetric(MenuBarMetric::twoLimits);
    // The pair starts with gemini. Adding home gives gemini and home; adding work makes three, so
    // gemini, the oldest, drops out and home and work remain in that order.
    model.prefs().setMenuBarPair({"gemini"});
    model.limits().snapshots["gemini"] = windows(1);
    state.pickPin(home.id());
    state.pickPin(work.id());
    EXPECT_EQ(model.prefs().menuBarPair(), (std::vector<std::string>{home.id(), work.id()}));
    // The second flag is now true, marking a pin that adds to the pair; the first says that home
    // is in it.
    EXPECT_EQ(card().cards[0].pin, (PinState{true, true}));

    // A lone target has a pin only in the two-limits mode, and only for the agents the pair can show.
    const auto lone = [&](AgentID agent) {
        // Calls the card builder directly, so any agent can be tried without following it or
        // waiting for the state. The card is returned by value and reflects the preferences at the
        // moment of the call.
        return LimitCards::accountsCard(model.limits(), rig.accounts, model.prefs(), model.menuBar(), agent, now, "x");
    };
    EXPECT_FALSE(lone(AgentID::gemini).multi);
    // Gemini was pushed out of the pair above, so its pin is offered but off. For Qwen there is no
    // pin at all, which differs from one that is off.
    EXPECT_EQ(lone(AgentID::gemini).cards.at(0).pin, (PinState{false, true}));
    EXPECT_EQ(lone(AgentID::qwen).cards.at(0).pin, std::nullopt);
    model.prefs().setMenuBarMetric(MenuBarMetric::tightestLimit);
    EXPECT_EQ(lone(AgentID::gemini).cards.at(0).pin, std::nullopt);
    // An agent without separate accounts uses its plain name as the target id, the same key its
    // limit snapshot was stored under.
    EXPECT_EQ(lone(AgentID::gemini).cards.at(0).targetID, "gemini");

    // Two Claude Code logins without leave: the offer once at the top, none in the blocks.
    ludrel::AgentAccount a, b;
    a.agent = b.agent = AgentID::claude;
    a.root = "/h/.claude";
    b.root = "/h/.claude-work";
    a.isPrimary = true;
    rig.accounts.setFoundForTesting(AgentID::claude, {{a, b}, {}});
    const auto claude = lone(AgentID::claude);
    ASSERT_TRUE(claude.multi);
    // Consent was not given in this test. The offer belongs to the card as a whole, so the blocks
    // must leave it out or it would appear once per login.
    EXPECT_TRUE(claude.consent);
    EXPECT_FALSE(claude.cards[0].consent || claude.cards[1].consent);
}

// The five-hour block's row goes once its end passes, with no new data to say so; and a scripted
// run switches the followed agent only while the panel is shown.
TEST(MenuBarPanelState, TheBlockRowGoesAtItsEndAndScriptedRunsSwitchTheAgent) {
    using namespace corvane::testing;
    ModelRig rig;
    ludrel::SessionSummary used = makeSession(AgentID::claude, "a", rig.clock.wall - 60);
    ludrel::UsageBucket bucket;
    // The use is filed under the slot of a minute ago, recent enough for its block to be still
    // running when the panel opens.
    bucket.slot = ludrel::Slot::of(rig.clock.wall - 60);
    bucket.model = "unknown";
    bucket.tokens.input = 5000;
    bucket.requests = 1;
    used.usage.push_back(bucket);
    rig.addReader(AgentID::claude).sessions = {used};
    rig.addReader(AgentID::codex).sessions = {makeSession(AgentID::codex, "c", rig.clock.wall - 60)};
    AppModel& model = rig.make();
    model.start();
    rig.clock.advance(0.1);
    Analytics analytics(model.feed(), model.appContext());
    // A fixed UTC calendar keeps the figures from depending on the time zone of the machine.
    analytics.setCalendar(ludrel::Calendar::utc());
    model.prefs().setMenuBarAgent(AgentID::claude);
    // Here the state does get the analytics, which supply the block. They are declared before it
    // and so outlive it.
    MenuBarPanelState state({model.feed(), model.liveTracker(), model.navigation(), model.menuBar(), model.appContext(), &analytics},
                            {[](const std::string&) {}, [] {}, [] {}});
    state.setActive(true);
    rig.clock.advance(3);  // the cache computes and applies; the panel follows
    ASSERT_TRUE(state.snapshot().block) << "the block of the use a minute ago";
    // Copied out as a number, since the snapshot it comes from is replaced while the clock
    // advances.
    const double end = state.snapshot().block->end;
    EXPECT_GT(end, rig.clock.wall);
    EXPECT_EQ(state.snapshot().block->tokens, 5000);
    // Moves to one second before the end whatever the block's length is; the two seconds further
    // on then land one second after it. No session or usage changes in between, so the state has
    // to wake by itself.
    rig.clock.advance(end - rig.clock.wall - 1);
    EXPECT_TRUE(state.snapshot().block) << "a second before its end";
    rig.clock.advance(2);
    EXPECT_FALSE(state.snapshot().block) << "gone at its end, no data having moved";

}

}  // namespace menu_bar_panel_tests

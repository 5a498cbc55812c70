// The Overview, the Usage screen and the tray panel over a heavy user's generated month (2,000
// sessions of four agents, 130,000 usage buckets; the shape the screen benchmarks paint), through the
// root state's own usage cache and the built-in prices: screenshots for review in both appearances, and
// the figures they show checked against the sessions.
#include <gtest/gtest.h>

#include <QApplication>

#include "Corvane/Store/Analytics.h"
#include "Corvane/Store/MenuBarPanelState.h"
#include "Corvane/Store/OverviewState.h"
#include "Corvane/Store/UsageState.h"
#include "CorvaneTheme/AgentTheme.h"
#include "Corvane/Views/MenuBar/AgentPanel.h"
#include "Corvane/Views/MenuBar/MenuBarPanelView.h"
#include "Corvane/Views/Overview/AccountsLimitCard.h"
#include "Corvane/Views/Overview/OverviewActivityChart.h"
#include "Corvane/Views/Overview/OverviewView.h"
#include "Corvane/Views/Usage/UsageView.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Usage/Pricing.h"
#include "Support/AppFakes.h"
#include "Support/GeneratedSessions.h"
#include "Support/ShotBaseline.h"
#include "Support/ThemedShot.h"

namespace generated_home_screens_tests {

using namespace corvane;
using namespace corvane::testing;
using ludrel::AgentID;

namespace {

// 2026-12-16 18:00 UTC: the month of sessions ends an hour before.
constexpr double kNow = 1'797'444'000;

}  // namespace

// Generates the sessions once and sums the expected totals straight from them, then builds a fresh
// model for each appearance and drives three states over it: overview, usage, tray panel. Each
// state is settled on the rig's clock before its figures are read or its view is shot.
TEST(GeneratedHomeScreens, OverviewUsageAndTrayPanelInLightAndDark) {
    const auto generated = generatedSessions(kNow);
    int64_t monthTokens = 0, claudeWeek = 0;
    for (const auto& [agent, list] : generated)
        for (const auto& s : list)
            for (const auto& u : s.usage) {
                // Summed over all agents, as the upper bound for the overview chart; the week
                // below is Claude's alone, for the tray panel.
                monthTokens += u.tokens.total();
                // Seven calendar days, today included: kNow is 18:00 on 16 December, so going back
                // 18 hours and 6 days gives 10 December 00:00 UTC. A slot starting exactly then
                // counts.
                if (agent == AgentID::claude && ludrel::Slot::start(u.slot) >= kNow - 6 * 86400 - 18 * 3600)
                    claudeWeek += u.tokens.total();
            }

    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        // The day bounds computed above are UTC midnights, so local time must be UTC too while the
        // model sorts usage into days.
        const ludrel::testing::ScopedTZ utc("UTC");
        // Declared before the states and views that use its model: locals are destroyed in reverse
        // order, so each view goes before its state and the rig after them all.
        ModelRig rig;
        rig.clock.wall = kNow;
        rig.pricing.useBuiltIn(ludrel::PricingTable::bundledRows(), rig.dir.filePath("no-refresh.json").toStdString());
        // The readers get their sessions before the model is made and started.
        for (const auto& [agent, list] : generated) rig.addReader(agent).sessions = list;
        AppModel& model = rig.make();
        model.start();
        rig.clock.drain();
        model.analytics().setCalendar(ludrel::Calendar::utc());
        rig.clock.advance(3);

        const OverviewState::Parts parts{model.analytics(), model.feed(),       model.liveTracker(),
                                         model.operations(), model.navigation(), model.appContext()};
        OverviewState overview(parts, [](const std::string&) {});
        overview.recompute();
        rig.clock.drain();
        ASSERT_NE(overview.snapshot().figures, nullptr);
        OverviewView overviewView(overview);
        QObject::connect(&overview, &OverviewState::changed, &overviewView, &OverviewView::refresh);
        showThemed(overviewView, Themes::corv(), appearance, QSize(1100, 1900));
        // The connection was made after recompute(), so the view is brought up to date by hand
        // here.
        overviewView.refresh();
        const auto& bars = overviewView.chart().shownBars();
        ASSERT_EQ(bars.days.size(), 30u);
        ASSERT_EQ(bars.series.size(), 4u);
        double charted = 0;
        for (const auto& series : bars.series)
            for (double v : series.values) charted += v;
        // Every session started in the last 30 days and an hour before now, so all of it is charted
        // but what ran before the first day's start.
        EXPECT_LE(charted, double(monthTokens));
        // The 30 charted days begin on 17 November 00:00, while the sessions reach back to about
        // 17:00 on the 16th. Some seven hours out of 720 may fall outside, well within the 5% left
        // here.
        EXPECT_GT(charted, 0.95 * double(monthTokens));
        expectThemedShot(overviewView, "overview", "generated-home", appearance, ShotDetail::thumbnail);

        UsageState usage(model.analytics(), model.feed());
        usage.setRange(UsageModel::RangeOption::d30);
        rig.clock.advance(3);
        rig.clock.drain();
        ASSERT_NE(usage.snapshot().shown, nullptr);
        UsageView usageView(usage);
        QObject::connect(&usage, &UsageState::changed, &usageView, &UsageView::refresh);
        showThemed(usageView, Themes::corv(), appearance, QSize(1100, 1180));
        usageView.refresh();
        expectThemedShot(usageView, "usage", "generated-home-by-agent", appearance, ShotDetail::thumbnail);
        // No refresh() call follows these two switches, unlike the first shot: the view follows
        // them through the connection to changed.
        usage.setGroupBy(UsageModel::GroupBy::model);
        usage.setMetric(UsageModel::Metric::cost);
        expectThemedShot(usageView, "usage", "generated-home-by-model-cost", appearance, ShotDetail::thumbnail);

        // Must be the agent that claudeWeek was summed for, or the week's totals below cannot
        // agree.
        model.prefs().setMenuBarAgent(AgentID::claude);
        MenuBarPanelState panel({model.feed(), model.liveTracker(), model.navigation(), model.menuBar(),
                                 model.appContext(), &model.analytics()},
                                {[](const std::string&) {}, [] {}, [] {}});
        // The card is handed back as a raw pointer and belongs to its Qt parent.
        MenuBarPanelView panelView(panel, [](const AccountsLimitCardInfo& info, QWidget* parent) -> QWidget* {
            return new AccountsLimitCard(info, {}, parent);
        });
        QObject::connect(&panel, &MenuBarPanelState::changed, &panelView, &MenuBarPanelView::refresh);
        panel.setActive(true);
        rig.clock.advance(3);
        rig.clock.drain();
        ASSERT_TRUE(panel.snapshot().usageKnown);
        setAppearanceOverride(&panelView, appearance);
        panelView.refresh();
        // Sized after the refresh, since the hint depends on what the panel shows.
        panelView.resize(panelView.sizeHint());
        panelView.show();
        QApplication::processEvents();
        const auto& week = panelView.agentPanel()->bars()->days();
        ASSERT_EQ(week.size(), 7u);
        int64_t weekTokens = 0;
        for (const auto& d : week) weekTokens += d.tokens;
        // Exact, unlike the chart's 95%: both sides are integer sums over the same seven days, so
        // a week shifted by one day would show up.
        EXPECT_EQ(weekTokens, claudeWeek);
        fitToHint(&panelView);
        EXPECT_TRUE(matchesBaseline(stillShot(&panelView), "menu-bar",
                                    QString("generated-home-") + (appearance == Appearance::dark ? "dark" : "light"),
                                    appearance == Appearance::light ? ShotDetail::thumbnail : ShotDetail::coarse));
    }
}

}  // namespace generated_home_screens_tests

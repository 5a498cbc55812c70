// The Overview and the Usage screen over the sessions the readers find in the agents'
// real homes (the shared real files), through the root state's own scan, usage cache and states, an
// hour after the last run: screenshots for review in both appearances, as thumbnails (a real home's
// figures and names, not single strokes), and the figures they show checked against the sessions.
// The root state here has no price table, so costs show as lower bounds. The tray panel follows each
// agent found in turn: its seven days are the week up to that day, the day of the runs one bar of seven.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <filesystem>
#include <set>

#include "Corvane/Store/Analytics.h"
#include "Corvane/Store/MenuBarPanelState.h"
#include "Corvane/Store/OverviewState.h"
#include "Corvane/Store/UsageState.h"
#include "CorvaneTheme/AgentTheme.h"
#include "Corvane/Views/Components/BigStat.h"
#include "Corvane/Views/MenuBar/AgentPanel.h"
#include "Corvane/Views/MenuBar/MenuBarPanelView.h"
#include "Corvane/Views/Overview/AccountsLimitCard.h"
#include "Corvane/Views/Overview/OverviewView.h"
#include "Corvane/Views/Usage/UsageView.h"
#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/ProviderRegistry.h"
#include "Ludrel/TestSupport.h"
#include "RealFilesFolder.h"
#include "Support/AppFakes.h"
#include "Support/HomeCopy.h"
#include "Support/ShotBaseline.h"
#include "Support/ThemedShot.h"

namespace real_homes_screens_tests {

using namespace corvane;
using namespace corvane::testing;
using ludrel::AgentID;

namespace {

namespace fs = std::filesystem;

// Every agent's sessions its reader finds in the real homes of its runs.
std::map<AgentID, std::vector<ludrel::SessionSummary>> realSessions() {
    std::map<AgentID, std::vector<ludrel::SessionSummary>> out;
    for (const auto& agentDir : fs::directory_iterator(fs::path(TOVARIN_REALFILES))) {
        if (!agentDir.is_directory()) continue;
        std::string raw = agentDir.path().filename().string();
        if (raw == "auggie") raw = "augment";
        const auto agent = ludrel::agentIDFromRaw(raw);
        const ludrel::AgentProvider* reader = agent ? ludrel::ProviderRegistry::provider(*agent) : nullptr;
        if (!reader) continue;
        for (const auto& run : fs::directory_iterator(agentDir.path())) {
            if (!fs::exists(run.path() / "home")) continue;
            QTemporaryDir home;
            copyHome(run.path() / "home", home.path().toStdString());
            ludrel::ProviderContext ctx;
            ctx.home = home.path().toStdString();
            ctx.now = kRealFilesTime + 3600;
            for (auto& s : reader->scan(ctx, {}).summaries()) out[*agent].push_back(std::move(s));
        }
        if (auto it = out.find(*agent); it != out.end() && it->second.empty()) out.erase(it);
    }
    return out;
}

}  // namespace

TEST(RealHomesScreens, OverviewAndUsageInLightAndDark) {
    TOVARIN_NEEDS_REALFILES();
    const auto found = realSessions();
    ASSERT_TRUE(found.count(AgentID::claude) && found.count(AgentID::codex)) << found.size();
    int64_t allTokens = 0;
    size_t userSessions = 0;
    for (const auto& [agent, list] : found)
        for (const auto& s : list) {
            for (const auto& u : s.usage) allTokens += u.tokens.total();
            userSessions += !s.isProgrammatic;
        }
    ASSERT_GT(allTokens, 0) << "the real runs used tokens";

    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        const ludrel::testing::ScopedTZ utc("UTC");
        ModelRig rig;
        rig.clock.wall = kRealFilesTime + 3600;  // an hour after the last run, the same day
        for (const auto& [agent, list] : found) rig.addReader(agent).sessions = list;
        AppModel& model = rig.make();
        model.start();
        rig.clock.drain();
        model.analytics().setCalendar(ludrel::Calendar::utc());
        rig.clock.advance(3);  // past the cache's gap after the figures made at start

        // The Overview: today's tokens are every token of the runs, all made on this day.
        const OverviewState::Parts parts{model.analytics(), model.feed(),       model.liveTracker(),
                                         model.operations(), model.navigation(), model.appContext()};
        OverviewState overview(parts, [](const std::string&) {});
        overview.recompute();
        rig.clock.drain();
        ASSERT_NE(overview.snapshot().figures, nullptr);
        EXPECT_EQ(overview.snapshot().figures->today.tokens.total(), allTokens);
        EXPECT_EQ(overview.snapshot().tiles.size(), found.size());
        EXPECT_FALSE(overview.snapshot().figures->recent.empty());
        EXPECT_LE(overview.snapshot().figures->recent.size(), std::min<size_t>(userSessions, 8));
        OverviewView overviewView(overview);
        QObject::connect(&overview, &OverviewState::changed, &overviewView, &OverviewView::refresh);
        showThemed(overviewView, Themes::corv(), appearance, QSize(1100, 1900));
        overviewView.refresh();
        expectThemedShot(overviewView, "overview", "real-homes", appearance, ShotDetail::thumbnail);

        // The Usage screen's week, by agent and by model.
        UsageState usage(model.analytics(), model.feed());
        usage.setRange(UsageModel::RangeOption::d7);
        rig.clock.advance(3);
        rig.clock.drain();
        ASSERT_FALSE(usage.snapshot().loading);
        ASSERT_NE(usage.snapshot().shown, nullptr);
        EXPECT_EQ(usage.snapshot().shown->totals.tokens.total(), allTokens);
        UsageView usageView(usage);
        QObject::connect(&usage, &UsageState::changed, &usageView, &UsageView::refresh);
        showThemed(usageView, Themes::corv(), appearance, QSize(1100, 1180));
        usageView.refresh();
        expectThemedShot(usageView, "usage", "real-homes-by-agent", appearance, ShotDetail::thumbnail);
        usage.setGroupBy(UsageModel::GroupBy::model);
        usage.setMetric(UsageModel::Metric::cost);
        expectThemedShot(usageView, "usage", "real-homes-by-model-cost", appearance, ShotDetail::thumbnail);
    }
}

TEST(RealHomesScreens, TrayPanelInLightAndDark) {
    TOVARIN_NEEDS_REALFILES();
    const auto found = realSessions();
    ASSERT_TRUE(found.count(AgentID::claude) && found.count(AgentID::codex)) << found.size();
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        const ludrel::testing::ScopedTZ utc("UTC");
        ModelRig rig;
        rig.clock.wall = kRealFilesTime + 3600;
        for (const auto& [agent, list] : found) rig.addReader(agent).sessions = list;
        AppModel& model = rig.make();
        model.start();
        rig.clock.drain();
        model.analytics().setCalendar(ludrel::Calendar::utc());
        rig.clock.advance(3);

        MenuBarPanelState state({model.feed(), model.liveTracker(), model.navigation(), model.menuBar(),
                                 model.appContext(), &model.analytics()},
                                {[](const std::string&) {}, [] {}, [] {}});
        auto limitCard = [](const AccountsLimitCardInfo& info, QWidget* parent) -> QWidget* {
            return new AccountsLimitCard(info, {}, parent);
        };
        MenuBarPanelView view(state, limitCard);
        QObject::connect(&state, &MenuBarPanelState::changed, &view, &MenuBarPanelView::refresh);
        for (AgentID agent : {AgentID::claude, AgentID::codex}) {
            model.prefs().setMenuBarAgent(agent);
            state.setActive(true);
            state.recompute();
            rig.clock.advance(3);  // the panel's figures, made off the GUI thread, come back
            rig.clock.drain();
            const auto& snap = state.snapshot();
            ASSERT_EQ(snap.agent, agent);
            ASSERT_TRUE(snap.usageKnown);
            int64_t tokens = 0;
            for (const auto& s : found.at(agent))
                for (const auto& u : s.usage) tokens += u.tokens.total();
            EXPECT_EQ(snap.today.tokens.total(), tokens) << "every token of the runs falls on this day";

            setAppearanceOverride(&view, appearance);
            view.refresh();
            view.resize(view.sizeHint());
            view.show();
            QApplication::processEvents();
            const DailyBars* bars = view.agentPanel()->bars();
            ASSERT_EQ(bars->days().size(), 7u);
            EXPECT_EQ(bars->days().back().tokens, tokens);
            EXPECT_LT(bars->barRect(6).width(), bars->width() / 7.0) << "one day of use is one narrow bar";
            fitToHint(&view);
            EXPECT_TRUE(matchesBaseline(stillShot(&view), "menu-bar",
                                        QString("real-homes-%1-%2")
                                            .arg(QString::fromStdString(std::string(ludrel::rawValue(agent))),
                                                 appearance == Appearance::dark ? "dark" : "light"),
                                        appearance == Appearance::light ? ShotDetail::thumbnail : ShotDetail::coarse));
        }
    }
}

}  // namespace real_homes_screens_tests

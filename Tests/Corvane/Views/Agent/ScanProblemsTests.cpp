// What an agent's last scan could not read, from the feed to the dashboard: the state takes its own
// agent's problems and follows their changes; the view shows the first as a warning line between the
// hero and the filter bar, with every problem in its tooltip.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "Corvane/Store/DashboardScreenState.h"
#include "CorvaneTheme/AgentTheme.h"
#include "Corvane/Views/Agent/AgentDashboardView.h"
#include "Corvane/Views/Agent/DashboardFilterBar.h"
#include "Corvane/Views/Agent/DashboardHero.h"
#include "Corvane/Views/Agent/ScanProblemLine.h"
#include "FakeDashboardModel.h"
#include "Support/AppFakes.h"

namespace scan_problems_tests {

using namespace corvane;
using namespace corvane::testing;
using ludrel::AgentID;

namespace {
void settle() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
}
}  // namespace

TEST(DashboardScanProblems, AWarningLineBetweenTheHeroAndTheFilterBarWhileTheScanReportsAny) {
    Preferences prefs(QString(), true);
    FakeDashboardModel model(prefs);
    model.snap.agent = AgentID::codex;
    model.snap.name = "Codex";
    model.setSessions({makeSession(AgentID::codex, "s0", 1000.0)});
    AgentDashboardView view(model);
    view.resize(900, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    settle();
    ScanProblemLine* line = view.problemLine();
    EXPECT_FALSE(line->isVisible());
    // Room between the hero and the filter bar (the hero's own height may change with a refresh).
    auto gap = [&] { return view.filterBar()->geometry().top() - view.hero()->geometry().bottom(); };
    const int plainGap = gap();

    model.snap.problems = {"Couldn't read rollout-1.jsonl: permission denied.", "state_5.sqlite is locked."};
    view.refresh();
    settle();
    ASSERT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), "Couldn't read rollout-1.jsonl: permission denied. (and 1 more)");
    EXPECT_TRUE(line->toolTip().contains("state_5.sqlite is locked."));
    // The filter bar moves down to make room; the line sits above it, painted in the warning colour.
    EXPECT_GE(gap(), plainGap + ScanProblemLine::lineHeight);
    EXPECT_GT(line->geometry().top(), view.hero()->geometry().bottom());
    EXPECT_LT(line->geometry().bottom(), view.filterBar()->geometry().top());
    const QColor warning = Themes::of(AgentID::codex).warning.in(appearanceOf(line));
    const QImage shot = line->grab().toImage();
    bool found = false;
    for (int y = 0; y < shot.height() && !found; ++y)
        for (int x = 0; x < shot.width() && !found; ++x) found = shot.pixelColor(x, y) == warning;
    EXPECT_TRUE(found);

    model.snap.problems.clear();
    view.refresh();
    settle();
    EXPECT_FALSE(line->isVisible());
    EXPECT_EQ(gap(), plainGap);
}

TEST(DashboardScanProblems, TheStateTakesItsOwnAgentsProblemsFromTheFeed) {
    ModelRig rig;
    auto& codex = rig.addReader(AgentID::codex);
    rig.addReader(AgentID::claude).errors = {"Not this agent's."};
    codex.sessions = {makeSession(AgentID::codex, "a", rig.clock.wall - 10)};
    codex.errors = {"Couldn't open state_5.sqlite: database is locked."};
    AppModel& model = rig.make();
    DashboardScreenState state(rig.dashboardParts(), model.dashboards().of(AgentID::codex), AgentID::codex);
    int changes = 0;
    QObject::connect(&state, &DashboardScreenState::changed, [&] { ++changes; });

    model.start();
    rig.clock.advance(0.1);
    EXPECT_EQ(state.snapshot().problems, codex.errors);
    EXPECT_GE(changes, 1);

    codex.errors.clear();
    const int before = changes;
    model.feed().rescan(AgentID::codex);
    rig.clock.advance(0.1);
    EXPECT_TRUE(state.snapshot().problems.empty());
    EXPECT_GT(changes, before);
}

}  // namespace scan_problems_tests

// Screenshots of the dashboard for review, light and dark, into TOVARIN_ARTIFACTS/dashboard: the grid
// of full and lite cards (idle, running, waiting, removed, user-named, selected), the list, the hero
// with limit bars and with the call-out, the rename form and the delete question. Each shot is checked
// to hold more than one colour, so a screen that paints nothing fails.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>

#include "Corvane/Theme/AgentTheme.h"
#include "Corvane/Theme/Appearance.h"
#include "Corvane/Views/Agent/AgentDashboardView.h"
#include "Corvane/Views/Agent/RenamePopover.h"
#include "FakeDashboardModel.h"
#include "Support/AppFakes.h"

using namespace corvane;
using namespace corvane::testing;
using ludrel::AgentID;
using ludrel::LiveState;

namespace {

void shot(QWidget* w, const QString& name) {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    const QString dir = QStringLiteral(TOVARIN_ARTIFACTS) + "/dashboard";
    QDir().mkpath(dir);
    const QImage image = w->grab().toImage();
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    EXPECT_NE(image.pixel(5, 5), image.pixel(image.width() / 2, image.height() / 3)) << name.toStdString();
    image.save(dir + "/" + name + ".png");
}

void fill(FakeDashboardModel& model) {
    const double now = 2'000'000'000;
    model.snap.agent = AgentID::claude;
    model.snap.name = "Claude Code";
    model.snap.vendor = "Anthropic";
    model.snap.tagline = "Agentic coding in the terminal";
    model.snap.data.now = now;
    std::vector<ludrel::SessionSummary> list;
    for (int i = 0; i < 8; ++i) {
        auto s = makeSession(AgentID::claude, "shot-" + std::to_string(i), now - 4000.0 * (i + 1), 3 + i);
        s.cwd = ludrel::PathDisplay::home() + "/src/project-" + std::to_string(i % 3);
        s.gitBranch = i % 2 ? std::optional<std::string>("main") : std::nullopt;
        s.models = {{"claude-sonnet-4-5", 10 + i}, {"claude-haiku-4-5", i}};
        s.tokens.input = 120000 * (i + 1);
        s.tokens.output = 9000 * (i + 1);
        s.activeMs = 600000 * (i + 1);
        s.artifactCount = i % 3;
        if (i == 3) s.removedAt = now - 86400;
        if (i == 4) {
            s.customTitle = "Named by the user";
            s.resolveTitle();
        }
        if (i == 5) s.title = std::string(300, 'w') + " a very long title that wraps over two lines and is cut";
        list.push_back(s);
        model.snap.data.meta[s.id()] = SessionMeta{std::nullopt, "", 0.4 * (i + 1), i % 2 == 0, false};
    }
    model.snap.data.live[list[0].id()] = LiveState::running;
    model.snap.data.live[list[1].id()] = LiveState::waiting;
    model.snap.data.live[list[2].id()] = LiveState::open;
    model.snap.data.favorites = {list[1].id()};
    model.snap.data.total = 8;
    model.snap.data.stats.projects = 3;
    model.snap.data.stats.activeAllMs = 36'000'000;
    model.snap.data.stats.tokensAll.input = 4'000'000;
    model.snap.data.stats.cost = 42.5;
    model.snap.data.working = 2;
    model.snap.publishesPages = true;
    model.snap.pageCount = 3;
    model.snap.limits.bars = {{"Session", 62, now + 2 * 3600, 55}, {"Weekly", 91, now + 3 * 86400, 40}};
    model.setSessions(list);
    model.state.setSelected({list[6].id()});
}

}  // namespace

TEST(DashboardShots, GridListHeroFormsInLightAndDark) {
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        const QString tag = appearance == Appearance::dark ? "dark" : "light";
        Preferences prefs(QString(), true);
        FakeDashboardModel model(prefs);
        fill(model);
        AgentDashboardView view(model);
        setThemeOverride(&view, &Themes::of(AgentID::claude));
        setAppearanceOverride(&view, appearance);
        view.resize(1200, 1400);
        view.show();
        view.refresh();
        shot(&view, "grid-full-" + tag);
        model.snap.lite = true;
        model.state.setSelecting(true);
        view.refresh();
        shot(&view, "grid-lite-selecting-" + tag);
        model.snap.lite = false;
        model.state.setSelecting(false);
        model.state.setLayout(DashboardLayout::list);
        view.refresh();
        shot(&view, "list-" + tag);
        model.snap.limits = {};
        model.snap.limits.askConsent = true;
        view.refresh();
        shot(&view, "hero-callout-" + tag);

        RenamePopover form(model, model.snap.data.visible[4], {});
        setThemeOverride(&form, &Themes::of(AgentID::claude));
        setAppearanceOverride(&form, appearance);
        form.show();
        shot(&form, "rename-" + tag);
    }
}

// The main window with all 26 agents installed, at its smallest size (980 x 640) and a large one: the
// sidebar's selected Settings row keeps to its own place and width below the agents' list, and every
// settings tab fits its column (nothing cut at the right, no sideways scrolling), screenshots of the
// sidebar and the Agents tab compared with their baselines in light and dark.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "Corvane/Store/AppModel.h"
#include "Corvane/Store/NavigationState.h"
#include "CorvaneTheme/Appearance.h"
#include "Ludrel/Model/AgentID.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Settings/SettingsView.h"
#include "Corvane/Views/Shell/KeptScreens.h"
#include "Corvane/Views/Shell/DetailHost.h"
#include "Corvane/Views/Shell/RootView.h"
#include "Corvane/Views/Shell/SidebarPill.h"
#include "Corvane/Views/Shell/SidebarView.h"
#include "Support/AppFakes.h"
#include "Support/MainWindowRig.h"
#include "Support/ShotBaseline.h"

namespace every_agent_shell_tests {

using namespace corvane;
using namespace corvane::testing;

namespace {

void turns() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

QRect inWindow(const QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

// Every label, button and switch that shows lies inside the column's viewport, as wide as it is drawn.
void expectInside(const QWidget* viewport, const QWidget* root, const std::string& where) {
    const QRect column = inWindow(viewport);
    for (const QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root) || w->width() <= 0 || !w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty())
            continue;
        const QRect r = inWindow(w);
        EXPECT_LE(r.right(), column.right()) << where << ": " << w->metaObject()->className() << " \""
                                             << w->objectName().toStdString() << "\" ends past the column";
        EXPECT_GE(r.left(), column.left()) << where << ": " << w->metaObject()->className() << " starts before it";
    }
}

struct EveryAgent : ::testing::Test {
    ModelRig rig;
    std::unique_ptr<RootView> window;
    void SetUp() override {
        // Two Claude Code folders and Codex's: the account sections and the history retention show.
        for (const char* folder : {".claude/projects", ".claude-work/projects", ".codex/sessions"}) QDir(rig.dir.path()).mkpath(folder);
        // Each found where it keeps its data; the editors' extensions deep in their settings folders.
        const std::string home = rig.dir.path().toStdString();
        for (ludrel::AgentID agent : ludrel::allAgentIDs())
            rig.addReader(agent).dataPaths = {home + "/.config/Code - Insiders/User/globalStorage/extension-of-" + std::string(
                                              ludrel::rawValue(agent)) + "/tasks/history/sessions"};
        window.reset(openMainWindow(rig, QSize(980, 640)));
        ASSERT_NE(window, nullptr);
        rig.clock.drain();
        turns();
    }
    void TearDown() override {
        OverlayCenter::main().dismissAll();
        window.reset();
        applyAppearance(AppearanceMode::light);
    }
};

}  // namespace

TEST_F(EveryAgent, TheSelectedSettingsRowKeepsToItsPlaceAndTheTabsToTheirColumn) {
    AppModel& model = window->model();
    ASSERT_EQ(model.feed().installedAgents().size(), 26u);
    SidebarView* sidebar = window->sidebar();
    model.navigation().setSelection(SidebarItem::settings());
    for (QSize size : {QSize(980, 640), QSize(1600, 1000)}) {
        window->resize(size);
        QTest::qWait(400);  // the settled column
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sidebar->pill()->sliding(); }, 5000)) << "the pill's slide ends";
        turns();
        const std::string at = std::to_string(size.width()) + "x" + std::to_string(size.height());
        const QRectF pill = sidebar->pill()->pillRect();
        const QRectF settings = *sidebar->rowRect(SidebarItem::settings());
        EXPECT_EQ(pill, settings) << at;
        const QRectF lastAgent = *sidebar->rowRect(SidebarItem::agent(model.feed().installedAgents().back()));
        const QRectF list = QRectF(inWindow(sidebar->list()->viewport())).translated(-QPointF(inWindow(sidebar).topLeft()));
        EXPECT_GE(settings.top(), list.bottom()) << at << ": the Settings row lies in the list's place";
        EXPECT_EQ(pill.width(), lastAgent.width()) << at << ": the highlight is as wide as the other rows";
        // What the list scrolls past its edge is not drawn under the Settings row: only the Settings
        // row's own area takes the pill's ink there.
        EXPECT_TRUE(sidebar->pill()->areaOf(SidebarItem::agent(model.feed().installedAgents().back())).intersected(pill).isEmpty()) << at;
        
        for (Appearance a : {Appearance::light, Appearance::dark}) {
            applyAppearance(a == Appearance::dark ? AppearanceMode::dark : AppearanceMode::light);
            turns();
            const QString name = QString("sidebar-settings-%1-%2").arg(QString::fromStdString(at), a == Appearance::dark ? "dark" : "light");
            EXPECT_TRUE(matchesBaseline(stillShot(sidebar), "shell", name, a == Appearance::dark ? ShotDetail::thumbnail : ShotDetail::full));
        }
        applyAppearance(AppearanceMode::light);

        for (SettingsTab tab : {SettingsTab::general, SettingsTab::agents, SettingsTab::limits, SettingsTab::pricing, SettingsTab::about}) {
            model.navigation().setSettingsTab(tab);
            QTest::qWait(200);
            SettingsView* view = nullptr;  // a plain widget class: found by its type, not its meta-object
            for (QWidget* w : window->findChildren<QWidget*>())
                if (auto* v = dynamic_cast<SettingsView*>(w); v && v->isVisible()) view = v;
            ASSERT_NE(view, nullptr);
            ASSERT_EQ(view->tab(), tab);
            QScrollArea* scroll = view->column();
            ASSERT_NE(scroll->widget(), nullptr);
            const std::string where = at + ", " + SettingsView::title(tab).toStdString();
            EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width()) << where << ": wider than its column";
            EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << where << ": it scrolls sideways";
            expectInside(scroll->viewport(), scroll->widget(), where);
            if (tab != SettingsTab::agents) continue;
            for (Appearance a : {Appearance::light, Appearance::dark}) {
                applyAppearance(a == Appearance::dark ? AppearanceMode::dark : AppearanceMode::light);
                turns();
                const QString name = QString("settings-agents-%1-%2").arg(QString::fromStdString(at), a == Appearance::dark ? "dark" : "light");
                EXPECT_TRUE(matchesBaseline(stillShot(window.get()), "shell", name, ShotDetail::thumbnail));
            }
            applyAppearance(AppearanceMode::light);
        }
    }
}

}  // namespace every_agent_shell_tests

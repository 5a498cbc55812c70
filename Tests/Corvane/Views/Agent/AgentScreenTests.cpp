/*
 * Exercises an agent's screen at three levels: the view over a fake model, the state that feeds it
 * from a store, and the registry that builds screens for sidebar items. The view reads its
 * sessions from the model and hands the id of a clicked card back to it. The state sits between
 * store and view: applying sessions to the store makes it recompute, and it signals only when
 * something differs.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include "Corvane/Store/AgentScreenState.h"
#include "Corvane/Store/AgentStore.h"
#include "Corvane/Views/Agent/AgentScreenView.h"
#include "Corvane/Views/List/LazyList.h"
#include "Corvane/Views/Shell/RootView.h"
#include "Corvane/Views/Shell/ScreenRegistry.h"
#include "Support/AppFakes.h"

using namespace corvane;
using namespace corvane::testing;
using ludrel::AgentID;

namespace {

// An agent screen's model with no application state behind it.
class FakeAgentScreenModel final : public AgentScreenModel {
public:
    Snapshot snap{AgentID::codex, "Codex", "3 sessions"};
    std::vector<ludrel::SessionSummary> list;
    // Records the ids in the order they were asked for, so a test can also see that a click opened
    // one session and no more.
    std::vector<std::string> opened;

    const Snapshot& snapshot() const override { return snap; }
    const std::vector<ludrel::SessionSummary>& sessions() const override { return list; }
    void openSession(const std::string& id) override { opened.push_back(id); }
};

void settle() {
    // Handling one event can post others, such as a layout followed by a repaint, so a single pass
    // may not be enough.
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

}  // namespace

TEST(AgentScreenViewTest, PaintsFromAFakeModelAndCallsItForAClickedCard) {
    // Declared before the view, which refers to it and must be destroyed first.
    FakeAgentScreenModel model;
    // The times fall from 1000 to 998, so the list is already newest first; the fake does not
    // sort.
    for (int i = 0; i < 3; ++i) model.list.push_back(makeSession(AgentID::codex, "s" + std::to_string(i), 1000.0 - i));
    AgentScreenView view(model);
    view.resize(900, 600);
    view.show();
    // The click below needs a window that is on screen and laid out, so the test stops if it never
    // appears.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    settle();
    ASSERT_EQ(view.list()->delegate()->count(), 3);

    // The first card sits at the list's top left; a click there opens the newest session.
    QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {}, QPoint(40, 30));
    ASSERT_EQ(model.opened, std::vector<std::string>{model.list[0].id()});

    // A change the model reports reaches the list once the view is refreshed.
    model.list.pop_back();
    // The fake sends no signal, so the view learns of the shorter list only through this call.
    view.refresh();
    settle();
    EXPECT_EQ(view.list()->delegate()->count(), 2);
    EXPECT_FALSE(view.grab().toImage().isNull());
}

TEST(AgentScreenStateTest, RecomputesFromTheStoreAndReportsOnlyRealChanges) {
    AgentStore store(AgentID::claude);
    std::vector<std::string> opened;
    AgentScreenState state(store, [&](const std::string& id) { opened.push_back(id); });
    int changes = 0;
    // Connected after the state was built, so the count covers only what happens from here on.
    QObject::connect(&state, &AgentScreenState::changed, [&] { ++changes; });
    EXPECT_EQ(state.snapshot().title, ludrel::defaultDescriptor(AgentID::claude).name);
    EXPECT_EQ(state.snapshot().subtitle, "0 sessions");

    std::vector<ludrel::SessionSummary> list{makeSession(AgentID::claude, "a", 2000), makeSession(AgentID::claude, "b", 1000)};
    // Applying to the store is enough: the state is not called directly, yet it must report
    // exactly one change.
    store.apply(AgentStore::prepare(list, {}, {}, store.options(3000)), 3000);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(state.snapshot().subtitle, "2 sessions");
    ASSERT_EQ(state.sessions().size(), 2u);

    state.recompute();  // nothing moved
    EXPECT_EQ(changes, 1);
    // The state opens nothing itself; it passes the id to the callback given when it was built.
    state.openSession(list[1].id());
    EXPECT_EQ(opened, std::vector<std::string>{list[1].id()});
}

TEST(ScreenRegistryTest, AnEntryBuildsItsKindAndOtherKindsGetTheStandIn) {
    ModelRig rig;
    rig.addReader(AgentID::claude);
    AppModel& model = rig.make();
    ScreenRegistry registry;
    int built = 0;
    registry.add(SidebarItem::Kind::usage, [&](const SidebarItem&, AppModel&) {
        ++built;
        auto* w = new QWidget;
        w->setObjectName("usage screen");
        return w;
    });
    // The registry hands over a plain pointer to a widget without a parent, so the unique_ptr
    // takes ownership here.
    std::unique_ptr<QWidget> usage(registry.build(SidebarItem::usage(), model));
    EXPECT_EQ(built, 1);
    EXPECT_EQ(usage->objectName(), "usage screen");
    std::unique_ptr<QWidget> settings(registry.build(SidebarItem::settings(), model));
    EXPECT_EQ(settings->objectName(), "screen:Settings");

    // The standard registry builds an agent's screen over the agent's store.
    std::unique_ptr<QWidget> agent(ScreenRegistry::standard()->build(SidebarItem::agent(AgentID::claude), model));
    EXPECT_NE(qobject_cast<AgentScreenView*>(agent.get()), nullptr);
}

// The command palette's layer in the main window: it comes and goes on the snappy spring (the backdrop
// fading, the palette fading as it slides 8 pt), lets clicks through once closed, and holds the keyboard
// while open, through Qt's own focus chain.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVariantAnimation>

#include "Corvane/Store/AppModel.h"
#include "Corvane/Store/NavigationState.h"
#include "CorvaneTheme/Motion.h"
#include "CorvaneTheme/ReduceMotion.h"
#include "Corvane/Views/Components/CommandPalette.h"
#include "Corvane/Views/Overlay/CardMotion.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Shell/PaletteHost.h"
#include "Corvane/Views/Shell/RootView.h"
#include "Corvane/Views/Shell/SidebarRow.h"
#include "Corvane/Views/Shell/SidebarView.h"
#include "Support/AppFakes.h"
#include "Support/MainWindowRig.h"

namespace palette_host_tests {

using namespace corvane;
using namespace corvane::testing;
using ludrel::AgentID;

namespace {

// A few turns of the event loop: what a key or a flag change set off has run.
void settle() { QTest::qWait(20); }

struct PaletteHostTest : ::testing::Test {
    ModelRig rig;
    AppModel* model = nullptr;
    RootView* window = nullptr;
    bool reduced = false;

    void SetUp() override {
        reduced = ReduceMotion::enabled();
        ReduceMotion::setEnabled(false);
        auto& claude = rig.addReader(AgentID::claude);
        for (int i = 0; i < 5; ++i) claude.sessions.push_back(makeSession(AgentID::claude, "c" + std::to_string(i), rig.clock.wall - i * 60));
        rig.addReader(AgentID::codex);
        ASSERT_NE(window = openMainWindow(rig), nullptr);
        model = &window->model();
    }
    void TearDown() override {
        ReduceMotion::setEnabled(reduced);
        OverlayCenter::main().dismissAll();
        delete window;
        settle();
    }
    bool inPalette(QWidget* w) const {
        CommandPalette* p = window->paletteHost()->palette();
        return w && p && (w == p || p->isAncestorOf(w));
    }
};

}  // namespace

TEST_F(PaletteHostTest, ItFadesAndSlidesInOnTheSnappySpringAndLetsClicksThroughAsItGoes) {
    PaletteHost* host = window->paletteHost();
    model->navigation().setPaletteOpen(true);
    CommandPalette* palette = host->palette();
    ASSERT_NE(palette, nullptr);
    const int snappy = Motion::snappy().durationMs();
    // Both come in on the same spring: the backdrop from nothing, the palette from 8 pt above.
    ASSERT_NE(CardMotion::of(palette), nullptr);
    EXPECT_EQ(CardMotion::of(palette)->from().dy, -8);
    EXPECT_EQ(CardMotion::of(palette)->from().scale, 1);
    EXPECT_EQ(CardMotion::of(palette)->animation()->duration(), snappy);
    EXPECT_EQ(host->backdropAnimation()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(host->backdropAnimation()->duration(), snappy);
    EXPECT_LT(host->backdrop(), 1);
    EXPECT_FALSE(host->testAttribute(Qt::WA_TransparentForMouseEvents));

    QTest::qWait(snappy + 100);
    EXPECT_EQ(host->backdrop(), 1);
    EXPECT_EQ(CardMotion::of(palette), nullptr) << "settled in, the palette draws without an effect";
    EXPECT_EQ(palette->y(), 90);
    EXPECT_EQ(palette->x(), (host->width() - palette->width()) / 2);

    // Closing: gone from the model at once, taking no clicks, and still fading out meanwhile.
    model->navigation().setPaletteOpen(false);
    EXPECT_EQ(host->palette(), nullptr);
    EXPECT_TRUE(host->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(host->isVisible());
    ASSERT_NE(CardMotion::of(palette), nullptr);
    EXPECT_EQ(CardMotion::of(palette)->from().dy, -8);
    QPointer<CommandPalette> leaving(palette);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !leaving && !host->isVisible(); }, 2000));
    EXPECT_EQ(host->backdrop(), 0);

    // Under reduced motion both happen at once.
    ReduceMotion::setEnabled(true);
    model->navigation().setPaletteOpen(true);
    EXPECT_EQ(host->backdrop(), 1);
    EXPECT_EQ(CardMotion::of(host->palette()), nullptr);
    model->navigation().setPaletteOpen(false);
    settle();
    EXPECT_FALSE(host->isVisible());
}

TEST_F(PaletteHostTest, TabGoesRoundThePaletteAndReturnNeverReachesTheSidebar) {
    SidebarRow* usage = window->sidebar()->row(SidebarItem::usage());
    ASSERT_NE(usage, nullptr);
    usage->setFocus(Qt::TabFocusReason);
    model->navigation().setPaletteOpen(true);
    settle();
    CommandPalette* palette = window->paletteHost()->palette();
    ASSERT_NE(palette, nullptr);
    ASSERT_EQ(QApplication::focusWidget(), palette->field());

    for (Qt::Key k : {Qt::Key_Tab, Qt::Key_Backtab}) {
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(QApplication::focusWidget(), k);
            settle();
            EXPECT_TRUE(inPalette(QApplication::focusWidget())) << "press " << i + 1 << " took the focus out of the palette";
        }
    }
    // Focus sent behind it (a row's own keys, a click the backdrop did not catch) comes back.
    usage->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(QApplication::focusWidget(), palette->field());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_TRUE(model->navigation().selection() != SidebarItem::usage()) << "Return reached the sidebar";

    // A dialog over the palette takes the keys. (The session opened left the offscreen window inactive.)
    QApplication::setActiveWindow(window);
    model->navigation().setPaletteOpen(true);
    settle();
    ASSERT_TRUE(inPalette(QApplication::focusWidget()));
    OverlayCenter::main().confirm("Delete?", std::nullopt, std::nullopt, "Delete", true, "Cancel", nullptr, [] {});
    settle();
    EXPECT_FALSE(inPalette(QApplication::focusWidget()));
    OverlayCenter::main().dismissAll();
    model->navigation().setPaletteOpen(false);
}

}  // namespace palette_host_tests

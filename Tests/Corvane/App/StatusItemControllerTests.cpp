// The tray item over a fake tray and a fake clock: shown with the setting and the tray host, its
// label refreshed once per turn, clicks, the re-open guard, the panel closing itself, and whether
// closing the last window keeps the application.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "Corvane/App/StatusItemController.h"
#include "Corvane/App/TrayBackend.h"
#include "Corvane/Store/Preferences.h"
#include "Store/MenuBarFakeSource.h"
#include "Support/AppFakes.h"

using namespace corvane;
using corvane::testing::FakeMenuBarSource;
using corvane::testing::FakeScheduler;

namespace {

class FakeTray final : public TrayBackend {
public:
    bool host = true;
    bool isShown = false;
    QIcon icon;
    QString tip;
    std::optional<QPoint> point = QPoint(900, 10);
    int icons = 0;

    bool hostAvailable() const override { return host; }
    void setShown(bool shown) override { isShown = shown; }
    bool shown() const override { return isShown; }
    void setIcon(const QIcon& i) override {
        icon = i;
        ++icons;
    }
    void setToolTip(const QString& t) override { tip = t; }
    std::optional<QPoint> activationPoint() const override { return point; }

    void click() { Q_EMIT activated(); }
    void hostGoes(bool present) {
        host = present;
        Q_EMIT hostChanged();
    }
};

class FakePanel final : public StatusPanelHost {
public:
    bool open = false;
    MenuBarLabel::Placement at;
    int presented = 0;
    void present(const MenuBarLabel::Placement& p) override {
        open = true;
        at = p;
        ++presented;
    }
    void dismiss() override { open = false; }
    bool isOpen() const override { return open; }
    // Escape, a click outside the card, the focus gone.
    void closeItself() {
        open = false;
        if (onClosed) onClosed();
    }
};

struct Rig {
    QTemporaryDir dir;
    FakeScheduler clock;
    Preferences prefs{dir.filePath("settings.ini"), false};
    FakeTray tray;
    FakeMenuBarSource source;
    FakePanel* panel = nullptr;
    int panelsMade = 0;
    std::unique_ptr<StatusItemController> controller;

    Rig() {
        source.readings["claude"] = {FakeMenuBarSource::window(ludrel::AgentID::claude, "Session", 42)};
        StatusItemController::Hooks hooks;
        hooks.makePanel = [this] {
            auto made = std::make_unique<FakePanel>();
            panel = made.get();
            ++panelsMade;
            return made;
        };
        hooks.screens = [] {
            return std::vector<MenuBarLabel::ScreenArea>{{QRect(0, 0, 1920, 1080), QRect(0, 30, 1920, 1050)}};
        };
        controller = std::make_unique<StatusItemController>(prefs, clock, tray, source, hooks);
        controller->trackVisibility();
    }
};

}  // namespace

TEST(StatusItem, FollowsTheSettingAndClosesThePanelBeforeTheItemGoes) {
    Rig rig;
    ASSERT_TRUE(rig.controller->itemShown());
    EXPECT_TRUE(rig.tray.isShown);
    EXPECT_EQ(rig.controller->drawings(), 1) << "the label is drawn when the item comes";
    EXPECT_EQ(rig.tray.tip, "Tovarin\nName of claude: Session 42%");
    EXPECT_TRUE(rig.controller->keepsAppRunning());

    rig.tray.click();
    ASSERT_TRUE(rig.panel && rig.panel->open);
    EXPECT_EQ(rig.panel->at.window.topLeft(), QPoint(900 - 190 - 26, 35)) << "under the pointer, below the bar";

    std::vector<bool> seen;
    QObject::connect(rig.controller.get(), &StatusItemController::itemShownChanged, [&](bool shown) {
        seen.push_back(shown);
        EXPECT_FALSE(rig.panel->open) << "the panel is closed before the item goes";
    });
    rig.prefs.setShowMenuBarExtra(false);
    EXPECT_FALSE(rig.tray.isShown);
    EXPECT_FALSE(rig.controller->keepsAppRunning());
    EXPECT_EQ(seen, std::vector<bool>{false});

    rig.prefs.setShowMenuBarExtra(true);
    EXPECT_TRUE(rig.tray.isShown);
    EXPECT_EQ(rig.controller->drawings(), 2) << "a new item computes its label at once";
}

TEST(StatusItem, WithoutATrayHostThereIsNoItemUntilOneComes) {
    Rig rig;
    rig.tray.hostGoes(false);
    EXPECT_FALSE(rig.controller->itemShown());
    EXPECT_FALSE(rig.tray.isShown);
    EXPECT_FALSE(rig.controller->keepsAppRunning()) << "closing the last window quits";
    rig.controller->sourceChanged();
    rig.clock.drain();
    rig.tray.click();
    EXPECT_EQ(rig.panelsMade, 0) << "nothing is computed or opened without an item";

    rig.tray.hostGoes(true);
    EXPECT_TRUE(rig.tray.isShown);
    EXPECT_TRUE(rig.controller->keepsAppRunning());

    // The host goes while the panel is open.
    rig.tray.click();
    ASSERT_TRUE(rig.panel->open);
    rig.tray.hostGoes(false);
    EXPECT_FALSE(rig.panel->open);
    EXPECT_FALSE(rig.tray.isShown);
}

TEST(StatusItem, ASecondClickWithinAQuarterSecondOfACloseIsIgnored) {
    Rig rig;
    rig.tray.click();
    ASSERT_TRUE(rig.panel->open);
    rig.tray.click();
    EXPECT_FALSE(rig.panel->open) << "a click while open closes";
    rig.clock.addTime(0.2);
    rig.tray.click();
    EXPECT_FALSE(rig.panel->open);
    rig.clock.addTime(0.1);
    rig.tray.click();
    EXPECT_TRUE(rig.panel->open);
    EXPECT_EQ(rig.panelsMade, 1) << "one panel, kept";

    // Escape or a click outside: the click on the item that took the focus comes right after.
    rig.panel->closeItself();
    rig.tray.click();
    EXPECT_FALSE(rig.panel->open);

    // No pointer position (Wayland): the top right of the screen.
    rig.clock.addTime(1);
    rig.tray.point.reset();
    rig.tray.click();
    EXPECT_EQ(rig.panel->at.window.topLeft(), QPoint(1920 - 240 - 190 - 26, 35));
}

TEST(StatusItem, ChangesAreCoalescedIntoOneRefreshPerTurn) {
    Rig rig;
    const int before = rig.controller->drawings();
    rig.source.readings["claude"][0].usedPercent = 91;
    for (int i = 0; i < 5; ++i) rig.controller->sourceChanged();
    EXPECT_EQ(rig.controller->drawings(), before) << "nothing until the turn ends";
    rig.clock.drain();
    EXPECT_EQ(rig.controller->drawings(), before + 1);
    EXPECT_EQ(rig.controller->shown()->gauge.percent, 91);
    EXPECT_EQ(rig.tray.tip, "Tovarin\nName of claude: Session 91%");

    // A change that moves nothing the label shows draws nothing.
    rig.controller->sourceChanged();
    rig.clock.drain();
    EXPECT_EQ(rig.controller->drawings(), before + 1);
    EXPECT_EQ(rig.clock.pendingTimers(), 0u) << "no timer of its own";
}

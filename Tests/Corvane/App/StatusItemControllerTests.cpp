// The tray item over a fake tray and a fake clock: shown with the setting and the tray host, its
// label refreshed once per turn, clicks, the re-open guard, the panel closing itself, and whether
// closing the last window keeps the application.

#include <gtest/gtest.h>

#include <QCursor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include "Corvane/App/DesktopTrayBackend.h"
#include "Corvane/App/StatusItemController.h"
#include "Corvane/App/StatusNotifierItem.h"
#include "Corvane/App/TrayBackend.h"
#include "Corvane/App/X11TrayManager.h"
#include "Corvane/App/XEmbedTrayIcon.h"
#include "Corvane/Views/MenuBar/GaugeIcon.h"
#include "Corvane/Store/Preferences.h"
#include "Support/AppFakes.h"
#include "Support/EventLoopWait.h"
#include "Support/FakeStatusWatcher.h"
#include "Support/FakeXEmbedTray.h"
#include "Support/TrayFakes.h"

namespace status_item_controller_tests {

using namespace corvane;
using corvane::testing::FakeMenuBarSource;
using corvane::testing::FakePanel;
using corvane::testing::FakeScheduler;

using Rig = corvane::testing::TrayRig;

TEST(StatusItem, FollowsTheSettingAndClosesThePanelBeforeTheItemGoes) {
    Rig rig;
    ASSERT_TRUE(rig.controller->itemShown());
    EXPECT_TRUE(rig.tray.isShown);
    EXPECT_EQ(rig.controller->drawings(), 1) << "the label is drawn when the item comes";
    EXPECT_EQ(rig.tray.tip, "Tovarin\nName of claude: Session 42%\nIn the icon: percent used of the tightest limit");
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
    EXPECT_EQ(rig.tray.tip, "Tovarin\nName of claude: Session 91%\nIn the icon: percent used of the tightest limit");

    // A change that moves nothing the label shows draws nothing.
    rig.controller->sourceChanged();
    rig.clock.drain();
    EXPECT_EQ(rig.controller->drawings(), before + 1);
    EXPECT_EQ(rig.clock.pendingTimers(), 0u) << "no timer of its own";
}

TEST(StatusItem, DebugStateDescribesTheItemAndTheOpenPanel) {
    Rig rig;
    rig.panelWindow = true;
    EXPECT_EQ(rig.controller->debugPanel(), nullptr);
    const QString label = rig.controller->shown()->text;
    EXPECT_EQ(rig.controller->debugState(),
              "title=\"" + label +
                  "\" item=true visible=true highlighted=false itemRect=- panel=- panelVisible=false onScreen=false "
                  "level=normal alpha=0 content=- host=- number=0");

    rig.tray.click();
    ASSERT_NE(rig.controller->debugPanel(), nullptr);
    EXPECT_EQ(rig.controller->debugPanel(), rig.panel->window.get());
    const QRect at = rig.panel->at.window;
    const QString open = rig.controller->debugState();
    for (const QString& pair :
         {QStringLiteral("highlighted=true"), QStringLiteral("panelVisible=true"), QStringLiteral("level=top"),
          QStringLiteral("alpha=1"), QStringLiteral("host=12,6 356x480"),
          QStringLiteral("content=0,0 %1x%2").arg(at.width()).arg(at.height())})
        EXPECT_TRUE(open.contains(" " + pair + " ") || open.endsWith(" " + pair)) << pair.toStdString() << " in " << open.toStdString();
    EXPECT_FALSE(open.contains("number=0")) << "an open window has an id";

    rig.tray.click();
    EXPECT_EQ(rig.controller->debugPanel(), nullptr) << "only while open";
    EXPECT_TRUE(rig.controller->debugState().contains(" highlighted=false ") && rig.controller->debugState().contains(" panelVisible=false "));
    rig.prefs.setShowMenuBarExtra(false);
    EXPECT_TRUE(rig.controller->debugState().contains(" item=false visible=false "));
}

// The icon follows the host: in the colours it asks for when it says them, redrawn when another host
// comes, and named after a symbolic picture that is put where the icon theme finds it.
TEST(StatusItem, TheIconFollowsTheHostsColoursAndNamesItsSymbolicPicture) {
    Rig rig;
    ASSERT_EQ(rig.installed.size(), 1u);
    EXPECT_EQ(rig.installed[0].first, rig.tray.icon.name());
    EXPECT_EQ(rig.installed[0].first, GaugeIcon::symbolicName(rig.installed[0].second));
    const auto ringColour = [&] { return rig.tray.icon.pixmap(64).toImage().pixelColor(58, 32); };
    EXPECT_EQ(ringColour().rgb(), GaugeIcon::Colors::forDark(false).label.rgb()) << "no host colours: the desktop's";

    const int before = rig.tray.icons;
    rig.tray.colors = TrayColors{QColor(0xFF, 0xEE, 0xDD), Qt::red, QColor(0xFF, 0x88, 0), Qt::green};
    rig.tray.hostGoes(true);  // another host, with colours of its own
    EXPECT_EQ(rig.tray.icons, before + 1);
    EXPECT_EQ(ringColour().rgb(), QColor(0xFF, 0xEE, 0xDD).rgb());
    EXPECT_EQ(rig.installed.back().first, rig.tray.icon.name()) << "the same picture, the same name";
}

TEST(X11TrayManager, ReadsTheTraysColoursFromTwelveCardinals) {
    const uint32_t values[12] = {65535, 65535, 65535, 65535, 0, 0, 65535, 32896, 0, 0, 70000, 0};
    const auto colors = X11TrayManager::parseColors(values, 12);
    ASSERT_TRUE(colors);
    EXPECT_EQ(colors->normal, QColor(255, 255, 255));
    EXPECT_EQ(colors->error, QColor(255, 0, 0));
    EXPECT_EQ(colors->warning, QColor(255, 128, 0));
    EXPECT_EQ(colors->success, QColor(0, 255, 0)) << "a value past 16 bits is the most";
    EXPECT_FALSE(X11TrayManager::parseColors(values, 11));
    EXPECT_FALSE(X11TrayManager::parseColors(nullptr, 12));
}

// The real tray backend against a fake StatusNotifierWatcher on a private session bus under a
// virtual X server (the CTest entry "TrayOnPrivateBus.UnderXvfb" starts them).
namespace {

bool onPrivateBus() {
    return !qEnvironmentVariableIsEmpty("TOVARIN_PRIVATE_BUS") && QGuiApplication::platformName() == QLatin1String("xcb");
}

using testing_support::waitFor;

// The real backend, on a screen without a panel strut.
struct BusRig : corvane::testing::BasicTrayRig<DesktopTrayBackend> {
    BusRig() : BasicTrayRig({{QRect(0, 0, 1280, 1024), QRect(0, 0, 1280, 1024)}}) {}
};

// Whether the item at `service` still answers on the bus.
bool itemAnswers(const QString& service) {
    QDBusMessage ping = QDBusMessage::createMethodCall(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get");
    ping << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Id");
    // The item's object lives on this thread: the call waits with the event loop running.
    return QDBusConnection::sessionBus().call(ping, QDBus::BlockWithGui, 2000).type() == QDBusMessage::ReplyMessage;
}

}  // namespace

TEST(TrayOnPrivateBus, TheItemFollowsTheSettingAndAnActivationOpensThePanelAtThePointer) {
    if (!onPrivateBus()) GTEST_SKIP() << "runs on an X server and a session bus of its own, which its CTest entry starts";
    corvane::testing::FakeStatusWatcher watcher;
    ASSERT_TRUE(watcher.start());
    BusRig rig;
    ASSERT_TRUE(rig.tray.hostAvailable()) << "the watcher has a host";
    ASSERT_TRUE(rig.controller->itemShown());
    ASSERT_TRUE(waitFor([&] { return !watcher.senders().isEmpty(); })) << "the item registers with the watcher";
    const QString item = watcher.senders().back();
    EXPECT_TRUE(itemAnswers(item));

    QCursor::setPos(700, 12);
    QDBusMessage activate = QDBusMessage::createMethodCall(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate");
    activate << 700 << 12;
    QDBusConnection::sessionBus().send(activate);
    ASSERT_TRUE(waitFor([&] { return rig.panel && rig.panel->open; })) << "an activation opens the panel";
    EXPECT_LE(rig.panel->at.window.left(), 700);
    EXPECT_GE(rig.panel->at.window.right(), 700) << "the panel stands under the pointer";
    EXPECT_LT(rig.panel->at.window.top(), 100);

    rig.prefs.setShowMenuBarExtra(false);
    EXPECT_FALSE(rig.panel->open);
    EXPECT_FALSE(rig.tray.shown());
    EXPECT_TRUE(waitFor([&] { return !itemAnswers(item); })) << "the item leaves the bus with the setting";

    rig.prefs.setShowMenuBarExtra(true);
    EXPECT_TRUE(waitFor([&] { return watcher.senders().size() == 2; })) << "and comes back with it";
}

TEST(TrayOnPrivateBus, TheHostLeavingWhileThePanelIsOpenClosesItAndTakesTheItem) {
    if (!onPrivateBus()) GTEST_SKIP() << "runs on an X server and a session bus of its own, which its CTest entry starts";
    auto watcher = std::make_unique<corvane::testing::FakeStatusWatcher>();
    ASSERT_TRUE(watcher->start());
    BusRig rig;
    ASSERT_TRUE(waitFor([&] { return !watcher->senders().isEmpty(); }));
    rig.controller->toggle();
    ASSERT_TRUE(rig.panel && rig.panel->open);

    watcher->leave();
    ASSERT_TRUE(waitFor([&] { return !rig.controller->itemShown(); })) << "the item goes with the host";
    EXPECT_FALSE(rig.panel->open) << "the panel closes first";
    EXPECT_FALSE(rig.tray.hostAvailable());
    EXPECT_FALSE(rig.controller->keepsAppRunning()) << "closing the last window quits now";
    rig.controller->toggle();
    EXPECT_FALSE(rig.panel->open) << "no panel without an item";

    // A host that registers later brings the item back.
    watcher = std::make_unique<corvane::testing::FakeStatusWatcher>();
    ASSERT_TRUE(watcher->start());
    EXPECT_TRUE(waitFor([&] { return rig.controller->itemShown() && !watcher->senders().isEmpty(); }));
    EXPECT_TRUE(rig.controller->keepsAppRunning());
}

namespace {

using Host = DesktopTrayBackend::Host;

// The icon's window, while the item is in an X11 tray.
uint32_t iconWindow(const BusRig& rig) { return rig.tray.x11Icon() ? rig.tray.x11Icon()->windowNumber() : 0; }

// The item's property `name`, read over the bus as a host reads it.
QDBusArgument itemProperty(const QString& service, const char* name) {
    QDBusMessage get = QDBusMessage::createMethodCall(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get");
    get << QStringLiteral("org.kde.StatusNotifierItem") << QString::fromLatin1(name);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::BlockWithGui, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().front().value<QDBusVariant>().variant().value<QDBusArgument>();
}

// A click on `icon` in the X11 tray opens the panel under it.
void clickOpensThePanelUnderTheIcon(BusRig& rig, corvane::testing::FakeXEmbedTray& tray, uint32_t icon) {
    ASSERT_TRUE(waitFor([&] { return tray.colours(icon) > 1; })) << "the icon is drawn in the tray";
    const QRect at = tray.screenRect(icon);
    EXPECT_TRUE(waitFor([&] { return rig.tray.itemRect() == at; })) << "the item knows its place on screen";
    tray.click(icon, 3);
    ASSERT_TRUE(waitFor([&] { return rig.panel && rig.panel->open; })) << "a click in the tray opens the panel";
    EXPECT_LE(rig.panel->at.window.left(), at.center().x());
    EXPECT_GE(rig.panel->at.window.right(), at.center().x()) << "under the icon";
    EXPECT_LT(rig.panel->at.window.top(), 100);
    tray.click(icon, 3, true);
    QTest::qWait(200);
    EXPECT_TRUE(rig.panel->open) << "the second press of a double click leaves the panel open";
    rig.controller->close();
    rig.clock.up += 1;  // past the guard against the closing click
}

}  // namespace

// The StatusNotifier host goes and an X11 tray starts after it: the icon docks there, is drawn, and
// opens the panel.
TEST(TrayOnPrivateBus, TheItemMovesToAnX11TrayStartedAfterTheStatusNotifierHostWent) {
    if (!onPrivateBus()) GTEST_SKIP() << "runs on an X server and a session bus of its own, which its CTest entry starts";
    corvane::testing::FakeStatusWatcher watcher;
    ASSERT_TRUE(watcher.start());
    BusRig rig;
    ASSERT_TRUE(waitFor([&] { return !watcher.senders().isEmpty(); })) << "the item registers with the watcher";
    const QString item = watcher.items().back();

    watcher.leave();
    ASSERT_TRUE(waitFor([&] { return !rig.controller->itemShown(); })) << "the item goes with its host";
    EXPECT_TRUE(waitFor([&] { return !itemAnswers(item); })) << "and leaves the bus";

    corvane::testing::FakeXEmbedTray tray;
    ASSERT_TRUE(tray.start());
    ASSERT_TRUE(waitFor([&] { return rig.controller->itemShown() && !tray.requests().empty() && tray.holds(tray.requests().back()); }))
        << "the icon docks in the X11 tray";
    EXPECT_EQ(tray.requests().size(), 1u);
    EXPECT_TRUE(rig.controller->keepsAppRunning());
    clickOpensThePanelUnderTheIcon(rig, tray, tray.requests().back());
}

// A tray that crashes: the server puts the icon back on the desktop, where it hides at once and
// goes with its host; the next tray gets the item.
TEST(TrayOnPrivateBus, AnX11TrayThatCrashesTakesTheItemAndTheNextTrayGetsIt) {
    if (!onPrivateBus()) GTEST_SKIP() << "runs on an X server and a session bus of its own, which its CTest entry starts";
    auto tray = std::make_unique<corvane::testing::FakeXEmbedTray>();
    ASSERT_TRUE(tray->start());
    BusRig rig;
    ASSERT_TRUE(waitFor([&] { return iconWindow(rig) && tray->holds(iconWindow(rig)); }));
    const uint32_t first = iconWindow(rig);

    tray->crash();
    ASSERT_TRUE(waitFor([&] { return !rig.controller->itemShown(); })) << "the item goes with the tray";
    EXPECT_FALSE(rig.tray.x11Icon());
    tray = std::make_unique<corvane::testing::FakeXEmbedTray>();
    ASSERT_TRUE(tray->start());
    EXPECT_FALSE(tray->mapped(first)) << "nothing is left on the desktop";
    ASSERT_TRUE(waitFor([&] { return iconWindow(rig) && tray->holds(iconWindow(rig)); })) << "the next tray gets the item";
    EXPECT_TRUE(rig.controller->itemShown());
}

// An X11 tray that draws its icons in a visual with an alpha channel gets an icon of that depth
// whose ground is clear, the tray's own showing through; another gets one of the screen's depth.
TEST(TrayOnPrivateBus, AnX11TrayAskingForAlphaGetsAnIconWithAClearGround) {
    if (!onPrivateBus()) GTEST_SKIP() << "runs on an X server and a session bus of its own, which its CTest entry starts";
    for (const bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "alpha" : "opaque");
        corvane::testing::FakeXEmbedTray tray;
        ASSERT_TRUE(tray.start(alpha));
        BusRig rig;
        ASSERT_TRUE(waitFor([&] { return iconWindow(rig) && tray.holds(iconWindow(rig)) && tray.colours(iconWindow(rig)) > 1; }));
        EXPECT_EQ(tray.depth(iconWindow(rig)), alpha ? 32 : 24);
        const std::vector<uint32_t> pixels = tray.pixels(iconWindow(rig));
        ASSERT_FALSE(pixels.empty());
        if (alpha) EXPECT_EQ(pixels.front() >> 24, 0u) << "a clear corner";
    }
}

// With both hosts the item goes to the StatusNotifier host, and it moves between them as each comes
// and goes; an X11 tray that quits leaves no stray window behind.
TEST(TrayOnPrivateBus, TheItemPrefersTheStatusNotifierHostAndMovesAsHostsComeAndGo) {
    if (!onPrivateBus()) GTEST_SKIP() << "runs on an X server and a session bus of its own, which its CTest entry starts";
    auto tray = std::make_unique<corvane::testing::FakeXEmbedTray>();
    ASSERT_TRUE(tray->start());
    BusRig rig;
    ASSERT_TRUE(waitFor([&] { return iconWindow(rig) && tray->holds(iconWindow(rig)); })) << "docked in the X11 tray";
    const uint32_t first = iconWindow(rig);

    auto watcher = std::make_unique<corvane::testing::FakeStatusWatcher>();
    ASSERT_TRUE(watcher->start());
    ASSERT_TRUE(waitFor([&] { return !watcher->senders().isEmpty(); })) << "a StatusNotifier host takes the item";
    EXPECT_EQ(rig.tray.host(), Host::statusNotifier);
    EXPECT_FALSE(tray->holds(first)) << "and the X11 tray holds it no more";
    EXPECT_FALSE(rig.tray.x11Icon());
    // What the host reads: the icon's pictures at every size, the tooltip the controller wrote.
    const QString service = watcher->items().back();
    StatusNotifierPixmaps pictures;
    itemProperty(service, "IconPixmap") >> pictures;
    ASSERT_EQ(pictures.size(), qsizetype(std::size(StatusNotifierItem::pictureSizes)));
    EXPECT_EQ(pictures.front().width, 16);
    EXPECT_EQ(pictures.front().argb.size(), 16 * 16 * 4);
    StatusNotifierToolTip tip;
    itemProperty(service, "ToolTip") >> tip;
    EXPECT_EQ(tip.text, rig.controller->toolTip());

    watcher->leave();
    ASSERT_TRUE(waitFor([&] { return iconWindow(rig) && tray->holds(iconWindow(rig)); })) << "back in the X11 tray";
    EXPECT_EQ(tray->requests().size(), 2u);
    const uint32_t second = iconWindow(rig);
    clickOpensThePanelUnderTheIcon(rig, *tray, second);

    tray->leave();
    ASSERT_TRUE(waitFor([&] { return !rig.controller->itemShown(); })) << "no host is left";
    EXPECT_FALSE(tray->mapped(second)) << "the icon given back is not left on the desktop";
    EXPECT_FALSE(rig.tray.x11Icon());

    watcher = std::make_unique<corvane::testing::FakeStatusWatcher>();
    ASSERT_TRUE(watcher->start());
    ASSERT_TRUE(waitFor([&] { return !watcher->senders().isEmpty(); })) << "a StatusNotifier host appearing gets the item";
    QCursor::setPos(700, 12);
    QDBusMessage activate =
        QDBusMessage::createMethodCall(watcher->senders().back(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate");
    activate << 700 << 12;
    QDBusConnection::sessionBus().send(activate);
    EXPECT_TRUE(waitFor([&] { return rig.panel && rig.panel->open; })) << "and the panel opens from it";
}

// A host that starts after the application: the item appears then, and closing the last window no
// longer quits. Its own CTest entry runs it on a bus and a display no host has been on.
TEST(TrayAfterApp, AStatusNotifierHostStartingLaterGetsTheItem) {
    if (!onPrivateBus()) GTEST_SKIP() << "runs on an X server and a session bus of its own, which its CTest entry starts";
    BusRig rig;
    EXPECT_FALSE(rig.tray.hostAvailable()) << "no watcher and no X11 tray yet";
    EXPECT_FALSE(rig.controller->itemShown());
    EXPECT_FALSE(rig.controller->keepsAppRunning());
    QTest::qWait(300);
    corvane::testing::FakeStatusWatcher watcher;
    ASSERT_TRUE(watcher.start());
    ASSERT_TRUE(waitFor([&] { return rig.controller->itemShown(); })) << "the host's arrival is followed";
    EXPECT_TRUE(rig.tray.hostAvailable());
    EXPECT_TRUE(waitFor([&] { return !watcher.senders().isEmpty(); })) << "the item registers with the late watcher";
    EXPECT_TRUE(rig.controller->keepsAppRunning());
}

}  // namespace status_item_controller_tests

// Ctrl+Q quits from every surface that can hold the keyboard: the main window, the palette, a modal
// dialog or sheet, a popover, a menu, the tray panel (with and without a main window) and a session's
// own window. The key goes in as the window system gives it (to the window, through Qt's shortcut map
// and on to the widget with the focus), and the quit runs exactly once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <functional>
#include <memory>

#include "Corvane/App/AppCommands.h"
#include "Corvane/App/QuitKey.h"
#include "Corvane/App/StatusItemPanel.h"
#include "Corvane/Store/AppModel.h"
#include "Corvane/Store/MenuBarLabel.h"
#include "Corvane/Store/NavigationState.h"
#include "Corvane/Store/SessionScreenState.h"
#include "Corvane/Views/Components/CommandPalette.h"
#include "Corvane/Views/Overlay/MenuPanel.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Overlay/PopupMenu.h"
#include "Corvane/Views/Session/SessionScreenView.h"
#include "Corvane/Views/Shell/PaletteHost.h"
#include "Corvane/Views/Shell/RootView.h"
#include "Corvane/Views/Shell/SessionWindow.h"
#include "Support/AppFakes.h"
#include "Support/MainWindowRig.h"
#include "Support/SessionScreenFakes.h"

namespace quit_key_tests {

using namespace corvane;
using namespace corvane::testing;
using ludrel::AgentID;

namespace {

void turns() {
    for (int i = 0; i < 6; ++i) QApplication::processEvents();
}

struct QuitRig {
    ModelRig rig;
    RootView* window = nullptr;
    int quits = 0;
    std::unique_ptr<StatusItemPanel> tray;
    QPointer<SessionWindow> session;

    QuitRig() {
        auto& claude = rig.addReader(AgentID::claude);
        for (int i = 0; i < 3; ++i) claude.sessions.push_back(makeSession(AgentID::claude, "c" + std::to_string(i), rig.clock.wall - i * 60));
        window = openMainWindow(rig);
        if (!window) return;
        // As the application has them: the key, then the main window's menu, whose Quit names it.
        new QuitKey(*qApp, [this] { ++quits; });
        new AppCommands(window->model().navigation(), window->model().feed(), window->model().appContext(), *window, {});
    }
    ~QuitRig() {
        if (MenuPanel* menu = PopupMenu::current()) menu->dismiss(false);
        if (tray) tray->dismiss();
        OverlayCenter::main().dismissAll();
        if (window) window->model().navigation().setPaletteOpen(false);
        delete session.data();
        delete window;
        // The quit key goes with the application object in the program; here with the rig.
        for (QObject* child : qApp->children())
            if (dynamic_cast<QuitKey*>(child)) delete child;
        turns();
    }
    AppModel& model() { return window->model(); }

    QWidget* openTrayPanel() {
        tray = std::make_unique<StatusItemPanel>(model(), [] {}, [] {});
        tray->present(MenuBarLabel::place(QPoint(1700, 10), {{QRect(0, 0, 1920, 1080), QRect(0, 30, 1920, 1050)}}));
        return tray->debugWindow();
    }
    QWidget* openSessionWindow() {
        AppModel& app = model();
        auto build = [&app](const std::string& id, QWidget* parent) {
            const SessionScreenState::Parts parts{app.feed(), app.operations(), app.appContext()};
            auto* state = new SessionScreenState(parts, id, nullptr, {});
            auto* view = new SessionScreenView(*state, namedTabs(), parent);
            state->setParent(view);
            return std::make_pair(state, view);
        };
        session = SessionWindow::open("claude:c0", build, rig.toaster.get());
        session->activateWindow();
        QApplication::setActiveWindow(session);
        return session;
    }
};

// The window the window system gives the keys to: an open popup's (it grabs the keyboard), else the
// active one.
QWindow* keyboardWindow() {
    if (QWidget* popup = QApplication::activePopupWidget()) return popup->windowHandle();
    if (QWidget* active = QApplication::activeWindow()) return active->windowHandle();
    return nullptr;
}

// Ctrl+Q as a keyboard types it: Control goes down, then Q, then both come up, each to the window that
// holds the keyboard at that moment (a menu closes as Control goes down).
void typeCtrlQ() {
    auto key = [](bool press, Qt::Key code, Qt::KeyboardModifiers modifiers, const QString& text) {
        if (QWindow* w = keyboardWindow()) QTest::simulateEvent(w, press, code, modifiers, text, false);
        turns();
    };
    key(true, Qt::Key_Control, Qt::ControlModifier, {});
    key(true, Qt::Key_Q, Qt::ControlModifier, QStringLiteral("q"));
    key(false, Qt::Key_Q, Qt::ControlModifier, QStringLiteral("q"));
    key(false, Qt::Key_Control, Qt::NoModifier, {});
}

QWidget* contentLabel() {
    auto* label = new QLabel("Rename");
    label->setFocusPolicy(Qt::StrongFocus);
    label->resize(200, 60);
    return label;
}

}  // namespace

TEST(QuitKey, CtrlQQuitsOnceFromEverySurfaceThatHoldsTheKeyboard) {
    struct Surface {
        const char* name;
        // Opens the surface; returns the widget that must have the key.
        std::function<QWidget*(QuitRig&)> open;
    };
    const Surface surfaces[] = {
        {"the main window", [](QuitRig& r) -> QWidget* { return r.window; }},
        {"the command palette",
         [](QuitRig& r) -> QWidget* {
             r.model().navigation().setPaletteOpen(true);
             CommandPalette* palette = r.window->paletteHost()->palette();
             if (palette) palette->field()->setFocus();
             return palette;
         }},
        {"a confirmation dialog",
         [](QuitRig& r) -> QWidget* {
             OverlayCenter::main().confirm("Delete?", std::nullopt, std::nullopt, "Delete", true, "Cancel", nullptr, {});
             turns();
             return r.window;
         }},
        {"a sheet",
         [](QuitRig& r) -> QWidget* {
             OverlayCenter::main().present(QStringLiteral("update"), true, nullptr, contentLabel);
             turns();
             return r.window;
         }},
        {"a popover",
         [](QuitRig& r) -> QWidget* {
             OverlayCenter::main().showPopover(QRectF(300, 200, 40, 20), nullptr, contentLabel);
             turns();
             return r.window;
         }},
        {"a menu",
         [](QuitRig& r) -> QWidget* {
             PopupMenu::show({PopupItem::make("Rename", [] {}), PopupItem::make("Delete", [] {})},
                             QRectF(300, 200, 120, 30), nullptr, 0, std::nullopt, r.window);
             return PopupMenu::current();
         }},
        {"the tray panel over the main window", [](QuitRig& r) { return r.openTrayPanel(); }},
        {"the tray panel with the main window closed",
         [](QuitRig& r) {
             r.window->close();
             return r.openTrayPanel();
         }},
        {"a session's own window", [](QuitRig& r) { return r.openSessionWindow(); }},
        {"a menu in a session's window",
         [](QuitRig& r) -> QWidget* {
             QWidget* w = r.openSessionWindow();
             PopupMenu::show({PopupItem::make("Rename", [] {})}, QRectF(100, 100, 120, 30), nullptr, 0, std::nullopt, w);
             return PopupMenu::current();
         }},
    };
    for (const Surface& surface : surfaces) {
        SCOPED_TRACE(surface.name);
        QuitRig r;
        ASSERT_NE(r.window, nullptr);
        QWidget* holder = surface.open(r);
        ASSERT_NE(holder, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(holder->window()));
        turns();
        QWindow* target = keyboardWindow();
        ASSERT_NE(target, nullptr);
        ASSERT_EQ(target, holder->window()->windowHandle()) << "the surface holds the keyboard";

        typeCtrlQ();
        EXPECT_EQ(r.quits, 1);
    }
}

TEST(QuitKey, OnlyTheQuitSequenceQuits) {
    QuitRig r;
    ASSERT_NE(r.window, nullptr);
    QWidget* panel = r.openTrayPanel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    turns();
    QWindow* target = keyboardWindow();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, Qt::Key_Q);
    QTest::keyClick(target, Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(target, Qt::Key_W, Qt::ControlModifier);
    turns();
    EXPECT_EQ(r.quits, 0);
}

}  // namespace quit_key_tests

#pragma once
// The tray item's outside, faked: a tray that records what it is given and clicks when told, a panel
// that may hold a real window, and a controller over them with a made-up Claude Code reading.

#include <QIcon>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>
#include <vector>

#include "Corvane/App/StatusItemController.h"
#include "Corvane/App/TrayBackend.h"
#include "Corvane/Store/Preferences.h"
#include "Store/MenuBarFakeSource.h"
#include "Support/AppFakes.h"

namespace corvane::testing {

class FakeTray final : public TrayBackend {
public:
    bool host = true;
    bool isShown = false;
    QIcon icon;
    QString tip;
    std::optional<QPoint> point = QPoint(900, 10);
    std::optional<TrayColors> colors;  // what the host asks for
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
    std::optional<TrayColors> hostColors() const override { return colors; }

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
    // A window shown at the placement, for the diagnostics line; none by default.
    std::unique_ptr<QWidget> window;
    void present(const MenuBarLabel::Placement& p) override {
        open = true;
        at = p;
        ++presented;
        if (window) {
            window->setGeometry(p.window);
            window->show();
        }
    }
    void dismiss() override {
        open = false;
        if (window) window->hide();
    }
    bool isOpen() const override { return open; }
    QWidget* debugWindow() const override { return window.get(); }
    // Escape, a click outside the card, the focus gone.
    void closeItself() {
        open = false;
        if (onClosed) onClosed();
    }
};

// A controller over `Tray` (the fake, or the real backend on a private bus) and a panel made on demand.
template <class Tray>
struct BasicTrayRig {
    QTemporaryDir dir;
    FakeScheduler clock;
    Preferences prefs{dir.filePath("settings.ini"), false};
    Tray tray;
    FakeMenuBarSource source;
    FakePanel* panel = nullptr;
    int panelsMade = 0;
    bool panelWindow = false;  // the panel made next holds a real window
    std::vector<std::pair<QString, QByteArray>> installed;  // the symbolic pictures put in the icon theme
    std::unique_ptr<StatusItemController> controller;

    explicit BasicTrayRig(std::vector<MenuBarLabel::ScreenArea> screens = {{QRect(0, 0, 1920, 1080), QRect(0, 30, 1920, 1050)}}) {
        source.readings["claude"] = {FakeMenuBarSource::window(ludrel::AgentID::claude, "Session", 42)};
        StatusItemController::Hooks hooks;
        hooks.makePanel = [this] {
            auto made = std::make_unique<FakePanel>();
            if (panelWindow) {
                made->window = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
                (new QWidget(made->window.get()))->setGeometry(12, 6, 356, 480);
            }
            panel = made.get();
            ++panelsMade;
            return made;
        };
        hooks.screens = [screens] { return screens; };
        hooks.installSymbolic = [this](const QString& name, const QByteArray& svg) { installed.emplace_back(name, svg); };
        controller = std::make_unique<StatusItemController>(prefs, clock, tray, source, hooks);
        controller->trackVisibility();
    }
};

using TrayRig = BasicTrayRig<FakeTray>;

}  // namespace corvane::testing

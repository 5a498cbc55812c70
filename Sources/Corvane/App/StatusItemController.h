#pragma once
// The application's item in the desktop's tray: shown while the "showMenuBarExtra" setting is on and a
// tray host is there, its icon and tooltip kept current from the menu-bar label, and the panel it
// opens near the click and closes again.
//
// Refreshes are driven by `sourceChanged` (the source's change signal) and coalesced into one per turn of the event
// loop; nothing runs on a timer, and without an item nothing is computed. A click while the panel is
// open closes it; a click within 0.25 s of a close is ignored, so the click that took the panel's
// focus away (and closed it) does not open it again at once. The panel closes itself on Escape, a
// click outside its card and the loss of its focus, and tells the controller through `onClosed`.
//
// Main thread only. The settings, scheduler, tray and source outlive the controller.

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Corvane/Store/MenuBarLabel.h"

class QWidget;

namespace corvane {

class Preferences;
class Scheduler;
class TrayBackend;

// The window the item opens.
class StatusPanelHost {
public:
    virtual ~StatusPanelHost() = default;
    virtual void present(const MenuBarLabel::Placement& placement) = 0;
    virtual void dismiss() = 0;
    virtual bool isOpen() const = 0;
    // The window shown, for diagnostics; none where there is no real window.
    virtual QWidget* debugWindow() const { return nullptr; }
    // Set by the controller: the panel closed on its own.
    std::function<void()> onClosed;
};

class StatusItemController final : public QObject {
    Q_OBJECT
public:
    static constexpr double reopenGuard = 0.25;

    struct Hooks {
        // Makes the panel at the first open; it is kept for every later one.
        std::function<std::unique_ptr<StatusPanelHost>()> makePanel;
        std::function<std::vector<MenuBarLabel::ScreenArea>()> screens;
        // Whether the tray's glyph is drawn for a dark panel (where the host gives no colours).
        std::function<bool()> dark;
        // Puts the symbolic picture the icon is named after where the desktop's icon theme finds it
        // (`name`, the picture's SVG); none: nowhere, and hosts draw the icon's own pictures.
        std::function<void(const QString& name, const QByteArray& svg)> installSymbolic;
    };

    StatusItemController(Preferences& prefs, Scheduler& scheduler, TrayBackend& tray, const MenuBarLabel::Source& source,
                         Hooks hooks, QObject* parent = nullptr);
    ~StatusItemController() override;

    // Shows or removes the item as the setting and the tray host say (called on every change of
    // either; the first call comes from the application at launch).
    void trackVisibility();
    bool itemShown() const { return itemShown_; }
    // Closing the last window leaves the application running: the item is there to bring it back.
    bool keepsAppRunning() const;
    // Something the label reads may have moved: one refresh follows on the next turn of the event
    // loop, however many changes come before it.
    void sourceChanged();
    // Recomputes the label now and draws it when it changed.
    void refreshLabel();
    void clicked();
    void open(std::optional<QPoint> at);
    void close();
    // Opens the panel at the top right of the first screen, or closes it.
    void toggle();
    bool panelOpen() const;
    StatusPanelHost* panel() const { return panel_.get(); }

    // What the item shows now (tests, diagnostics).
    const std::optional<MenuBarLabel::Content>& shown() const { return shown_; }
    QString toolTip() const { return toolTip_; }
    int drawings() const { return drawings_; }

    // Diagnostics: the panel's window while it is open, else none.
    QWidget* debugPanel() const;
    // One line of space-separated pairs for a diagnostics log, in this order: title (the label's text
    // in double quotes), item (an item exists), visible (the tray shows it), highlighted (drawn
    // pressed: the panel is open), itemRect (the item's place on screen, where the tray says), panel
    // (the window's frame), panelVisible, onScreen (the window is exposed), level ("top" for a popup
    // or a window kept above the others, else "normal"), alpha (the window's opacity), content (the
    // window's rectangle), host (the frame of its first child widget), number (the window's id, 0
    // without one). Booleans as true or false, rectangles as "x,y wxh", "-" for a missing one.
    QString debugState() const;

Q_SIGNALS:
    void itemShownChanged(bool shown);

private:
    void draw();

    Preferences& prefs_;
    Scheduler& scheduler_;
    TrayBackend& tray_;
    const MenuBarLabel::Source& source_;
    Hooks hooks_;
    std::unique_ptr<StatusPanelHost> panel_;
    std::optional<MenuBarLabel::Content> shown_;
    QString toolTip_;
    std::optional<bool> drawnDark_;
    bool itemShown_ = false;
    bool refreshPending_ = false;
    double closedAt_ = -1e9;
    int drawings_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvane

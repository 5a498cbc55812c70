#pragma once
// The application's menu commands on a main window: Settings…, Toggle Sidebar, Find, Refresh All,
// Check for Updates…, and the Go menu (palette, Overview, Usage, one item per installed agent, at
// most nine), bound to the shortcuts of KeyHints. The Go menu follows the installed agents. While the
// command palette is open, every command but the palette's own closes it first.

#include <QObject>
#include <functional>

class QMainWindow;
class QMenu;

namespace corvane {

class AppModel;

class AppCommands final : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // Opens a new main window (for Settings… when no main window is visible).
        std::function<void()> openMainWindow;
        // Whether a main window is visible now.
        std::function<bool()> mainWindowVisible;
        // Shows or hides the sidebar of the main window.
        std::function<void()> toggleSidebar;
        // Find (Ctrl+F); without it the root state's find runs.
        std::function<void()> find;
        // Shows the update sheet after a check began.
        std::function<void()> showUpdateSheet;
    };

    AppCommands(AppModel& model, QMainWindow& window, Hooks hooks);
    QMenu* goMenu() const { return go_; }

    void settings();
    void refreshAll();
    void checkForUpdates();
    void togglePalette();

private:
    void rebuildGo();
    std::function<void()> command(std::function<void()> run);

    AppModel& model_;
    Hooks hooks_;
    QMenu* go_;
};

}  // namespace corvane

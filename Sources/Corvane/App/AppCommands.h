#pragma once
// The application's menu commands on a main window: Settings…, Toggle Sidebar, Find, Refresh All,
// Check for Updates…, and the Go menu (palette, Overview, Usage, one item per installed agent, at
// most nine), bound to the shortcuts of KeyHints. The Go menu follows the installed agents. While the
// command palette is open, every command but the palette's own closes it first. The commands reach the
// navigation, the session feed (rescans, the installed agents) and the context's updater.

#include <QObject>
#include <functional>

class QMainWindow;
class QMenu;

namespace corvane {

class NavigationState;
class SessionFeed;
struct AppContext;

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

    // The parts and the context outlive the window.
    AppCommands(NavigationState& navigation, SessionFeed& feed, const AppContext& context, QMainWindow& window,
                Hooks hooks);
    QMenu* goMenu() const { return go_; }

    void settings();
    void refreshAll();
    void checkForUpdates();
    void togglePalette();

private:
    void rebuildGo();
    std::function<void()> command(std::function<void()> run);

    NavigationState& navigation_;
    SessionFeed& feed_;
    const AppContext& context_;
    Hooks hooks_;
    QMenu* go_;
};

}  // namespace corvane

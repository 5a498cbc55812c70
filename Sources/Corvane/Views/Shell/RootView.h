#pragma once
// The main window: a splitter with the sidebar and the detail column (toolbar over the kept screens of
// the selection) on the themed backdrop, and above it, bottom to top, the what's-new card, the toasts,
// the command palette and the modal overlay layer. One key router decides which layer owns a key.
//
// The window is where the root state's parts meet the views: it hands each view the parts it reads
// (the sidebar the navigation, feed and live tracker; the toolbar the navigation, feed, dashboards and
// context; the detail column its registry's screens). `makeMainWindow` builds it for the application's
// root state; the entry point shows it.

#include <QMainWindow>
#include <QPointer>
#include <functional>

#include "Corvane/Store/Navigation.h"
#include "Corvane/Views/Shell/DetailHost.h"
#include "Corvane/Views/Shell/ScreenRegistry.h"
#include "Corvane/Views/Shell/SidebarView.h"

class QSplitter;

namespace corvane {

class AppModel;
class KeptScreens;
class OverlayHost;
class PaletteHost;
class RootToolbar;
class SettledColumn;
class WhatsNewHost;
class WindowBackdrop;

class RootView final : public QMainWindow {
    Q_OBJECT
public:
    // `screens` none: the standard screens.
    explicit RootView(AppModel& model, std::shared_ptr<const ScreenRegistry> screens = nullptr, QWidget* parent = nullptr);
    ~RootView() override;

    AppModel& model() const { return model_; }
    SidebarView* sidebar() const { return sidebar_; }
    DetailHost* detail() const { return detail_; }
    RootToolbar* toolbar() const { return toolbar_; }
    OverlayHost* overlayHost() const { return overlay_; }
    PaletteHost* paletteHost() const { return palette_; }
    WhatsNewHost* whatsNewHost() const { return whatsNew_; }
    QSplitter* splitter() const { return splitter_; }
    bool sidebarCollapsed() const;
    void toggleSidebar();

    const ScreenRegistry& screens() const { return *screens_; }
    bool needsOnboarding() const;
    // The key router: true when the key was consumed. The menu bar's Find, palette, Refresh All and
    // Toggle Sidebar commands should call `routeKey` (or `find`) so that this stays the one place.
    bool routeKey(int key, Qt::KeyboardModifiers modifiers);
    // Ctrl+F: nothing while modal; a find bar on view that claimed the key (FindKey) takes it; else the
    // model's Find.
    void find();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutLayers();
    void syncTheme();
    void syncOnboarding();

    AppModel& model_;
    std::shared_ptr<const ScreenRegistry> screens_;
    QWidget* root_;
    WindowBackdrop* backdrop_ = nullptr;
    QSplitter* splitter_;
    SidebarView* sidebar_;
    RootToolbar* toolbar_;
    DetailHost* detail_;
    WhatsNewHost* whatsNew_;
    QWidget* toasts_ = nullptr;
    PaletteHost* palette_;
    OverlayHost* overlay_;
    int keyMonitor_ = 0;
    int sidebarWidth_ = 236;
    bool onboardingShown_ = false;
};

// Window access: the first main window still open, and further ones. Bringing the main window
// forward (made anew when there is none) is the context's `showMainWindow`.
namespace WindowOpener {
RootView* mainWindow();
// A further main window over the same root state, shown and made active (the palette's Ctrl+Enter).
RootView* openAnother(AppModel& model);
}  // namespace WindowOpener

namespace ToolbarFocus {
void focusSearch();
}

namespace SidebarToggle {
void toggle(QWidget* window = nullptr);
}

// Builds the main window for the application's root state, wires the overlay center, the menus' theme
// and the context menus' palette probe to it, and installs the window-level monitors once.
RootView* makeMainWindow(AppModel& model, std::shared_ptr<const ScreenRegistry> screens = nullptr);

}  // namespace corvane

#pragma once
// The main window's toolbar: refresh, the search capsule, and the lite-cards and appearance buttons.
// Every control takes the accent of the current selection's theme, and is disabled and drawn at 0.35
// while the main window shows a dialog or sheet (a popover alone leaves them enabled).
//
// The search capsule filters the selected agent's sessions (the dashboard's search text); on the
// overview, usage and settings it is a row that opens the command palette. The toolbar reads the
// navigation, rescans through the feed, reads each agent's dashboard choices (the lite button shows on
// a dashboard with no screen on top) and changes the context's settings and limits.

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include "Corvane/Store/Navigation.h"
#include "Corvane/Store/AppearanceCycle.h"
#include "Corvane/Store/SettingsChoices.h"
#include "Corvane/Views/Shell/CircleButton.h"
#include "Corvane/Views/Shell/ToolbarSearch.h"

class QLineEdit;

namespace corvane {

class AgentTheme;
class Dashboards;
class NavigationState;
class SessionFeed;
struct AppContext;

// The accent of the selection's theme.
const AgentTheme& selectionTheme(const SidebarItem& item);

// "System theme · click for Light"
QString appearanceHelp(AppearanceMode mode);

// Forced remote refreshes of the limits are coalesced: at most one per `minInterval` seconds.
class RefreshGate {
public:
    explicit RefreshGate(double minInterval = 10) : minInterval_(minInterval) {}
    bool allow(double now);

private:
    double minInterval_;
    double last_ = -1e300;
};

class RootToolbar final : public QWidget {
    Q_OBJECT
public:
    // The parts and the context (its settings and limits set) outlive the toolbar.
    RootToolbar(NavigationState& navigation, SessionFeed& feed, Dashboards& dashboards, const AppContext& context,
                QWidget* parent = nullptr);
    ToolbarSearch* search() const { return search_; }
    CircleButton* refreshButton() const { return refresh_; }
    CircleButton* liteButton() const { return lite_; }
    CircleButton* themeButton() const { return theme_; }
    void refresh();
    QSize sizeHint() const override { return {600, 52}; }

private:
    void sync();
    NavigationState& navigation_;
    SessionFeed& feed_;
    Dashboards& dashboards_;
    const AppContext& context_;
    CircleButton* refresh_;
    ToolbarSearch* search_;
    CircleButton* lite_;
    CircleButton* theme_;
    RefreshGate gate_;
};

}  // namespace corvane

#pragma once
// The main window's sidebar: Overview, Usage, the installed agents (with live counts and indexing
// spinners) in a scrolling list, and pinned below it Settings, the maker's card and the footer (update
// row or restart card, "Indexing…" or "Up to date"). The selection highlight is a pill that slides
// between rows and redraws the labels it covers in its ink colour.
//
// It reads the window's navigation (the selection), the session feed (installed agents, their stores
// and indexing) and the live tracker (working sessions). A click shows the new row selected at once and
// writes the navigation's selection one event-loop turn later; the sidebar follows the navigation again
// once it took it.

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>
#include <vector>

#include "Corvane/Store/Navigation.h"
#include "CorvaneTheme/Appearance.h"
#include "Corvane/Views/Shell/SidebarFooter.h"
#include "Corvane/Views/Shell/SidebarPill.h"
#include "Corvane/Views/Shell/SidebarRow.h"

class QScrollArea;
class QHBoxLayout;
class QVBoxLayout;
class QLabel;

namespace corvane {

class AgentTheme;
class LiveTracker;
class NavigationState;
class SessionFeed;
class SidebarView;
struct PopupItem;

class SidebarView final : public QWidget {
    Q_OBJECT
public:
    // The parts outlive the sidebar.
    SidebarView(NavigationState& navigation, SessionFeed& feed, LiveTracker& live, QWidget* parent = nullptr);

    SessionFeed& feed() const { return feed_; }
    const LiveTracker& liveTracker() const { return live_; }
    // `pending` when set, else the navigation's selection.
    SidebarItem shown() const;
    std::optional<SidebarItem> pending() const { return pending_; }
    void select(const SidebarItem& item);
    SidebarRow* row(const SidebarItem& item) const;
    std::vector<SidebarRow*> rows() const;
    SidebarPill* pill() const { return pill_; }
    SidebarFooter* footer() const { return footer_; }
    QScrollArea* list() const { return scroll_; }
    QLabel* emptyNote() const { return emptyNote_; }
    void setUpdateStatus(const UpdateStatus& status);
    const UpdateStatus& updateStatus() const { return update_; }
    // The row's rectangle in sidebar coordinates (none when not laid out).
    std::optional<QRectF> rowRect(const SidebarItem& item) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildAgents();
    void refreshFooter();
    void movePill();

    NavigationState& navigation_;
    SessionFeed& feed_;
    LiveTracker& live_;
    std::optional<SidebarItem> pending_;
    QScrollArea* scroll_;
    QWidget* listContent_;
    QVBoxLayout* agentBox_;
    QLabel* emptyNote_;
    std::vector<QPointer<SidebarRow>> navRows_;
    std::vector<QPointer<SidebarRow>> agentRows_;
    SidebarRow* settingsRow_;
    QHBoxLayout* settingsWrap_;
    SidebarFooter* footer_;
    SidebarPill* pill_;
    UpdateStatus update_;
};

}  // namespace corvane

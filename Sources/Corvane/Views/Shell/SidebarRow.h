#pragma once
// One row of the sidebar: Overview, Usage, an installed agent (with its live counts, working mark and
// indexing spinner) or Settings. The sidebar's pill draws the label a second time in its ink.

#include <QWidget>
#include <optional>
#include <vector>

#include "Ludrel/Model/AgentID.h"
#include "Corvane/Store/Navigation.h"

namespace corvane {

class SessionFeed;
class SidebarView;
struct PopupItem;

// What an agent row shows at its end, in order of priority.
enum class EndMark { spinner, working, sessions, none };
EndMark endMark(bool indexingAndEmpty, int64_t working, int64_t interactive);

// The agent row's right-click entries: "Refresh", and "Open Website" when the agent's reader has a
// homepage.
std::vector<PopupItem> agentRowMenu(SessionFeed& feed, ludrel::AgentID agent);

class SidebarRow final : public QWidget {
    Q_OBJECT
public:
    SidebarRow(SidebarView& sidebar, SidebarItem item, QWidget* parent);
    const SidebarItem& item() const { return item_; }
    QSize sizeHint() const override;
    // Draws the label into `rect` (row coordinates), in `ink` when given (the pill's copy).
    void paintLabel(QPainter& p, const QRectF& rect, const std::optional<QColor>& ink) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Up and Down select the row above or below (Home and End the first and last), Space and Return
    // select this one; focus goes with the selection.
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    SidebarView& sidebar_;
    SidebarItem item_;
    bool hover_ = false;
};

}  // namespace corvane

#pragma once
// One row of the sidebar: Overview, Usage, an installed agent (with its live counts, working mark and
// indexing spinner, and a warning mark while its data folder cannot be read) or Settings. The sidebar's
// pill draws the label a second time in its ink.

#include <QFont>
#include <QWidget>
#include <optional>
#include <vector>

#include "Ludrel/Model/AgentID.h"
#include "Corvane/Store/Navigation.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"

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

// The sizes of a sidebar row; its inks come from the sidebar's palette and the agent's theme.
struct SidebarRowStyle {
    int height = 36;
    int width = 200;
    double radius = Metrics::Radius::row;  // the hover wash and the focus ring
    double padX = Metrics::Space::m;
    double glyph = 26;                     // the agent glyph, and the symbol's box
    double glyphGap = 9;
    double symbolSize = Metrics::Icon::large;
    double titleGap = Metrics::Space::xs;  // between the title and the end mark
    QFont titleFont = Fonts::font(Metrics::Type::rowTitle);
    QFont countFont = Fonts::font(Metrics::Type::callout, Weight::semibold, FontDesign::rounded);  // beside the green dot
    QFont workingFont = Fonts::font(Metrics::Type::callout, Weight::bold, FontDesign::rounded);
    QFont sessionsFont = Fonts::font(Metrics::Type::callout, Weight::medium, FontDesign::rounded);
    double greenDot = 6;
    double greenDotGap = 3;
    double sparkSize = 13;
    double sparkGap = 5;
    double liveDot = 10;
    double liveDotGap = 4;
    double liveDotRadius = 5;
    double countInk = 0.85;  // the pill's copy of a count, as a share of its ink
    double hoverWash = 0.07;
    double warningSize = Metrics::Type::callout;  // the mark of an agent whose data cannot be read
};

class SidebarRow final : public QWidget {
    Q_OBJECT
public:
    SidebarRow(SidebarView& sidebar, SidebarItem item, QWidget* parent, SidebarRowStyle style = {});
    const SidebarItem& item() const { return item_; }
    QSize sizeHint() const override;
    // Draws the label into `rect` (row coordinates), in `ink` when given (the pill's copy).
    void paintLabel(QPainter& p, const QRectF& rect, const std::optional<QColor>& ink) const;
    // The agent's sentence that its data folder cannot be read (the row's tooltip, beside its warning
    // mark); none for a readable agent and the other rows.
    std::optional<QString> unreadable() const;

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
    // Draws the row's end mark (the working count, the first scan's spinner and progress, or the
    // session count) at the right of `content` and gives the width it takes.
    double paintEndMark(QPainter& p, const QRectF& rect, const QRectF& content, const std::optional<QColor>& ink) const;
    // The end mark while the first scan runs: the pill's copy of the spinner, and the files read of
    // those found so far before it.
    double paintScanProgress(QPainter& p, const QRectF& rect, const QRectF& content, const std::optional<QColor>& ink) const;

    SidebarView& sidebar_;
    SidebarItem item_;
    SidebarRowStyle style_;
    bool hover_ = false;
};

}  // namespace corvane

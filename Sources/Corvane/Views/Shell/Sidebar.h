#pragma once
// The main window's sidebar: Overview, Usage, the installed agents (with live counts and indexing
// spinners) in a scrolling list, and pinned below it Settings, the maker's card and the footer (update
// row or restart card, "Indexing…" or "Up to date"). The selection highlight is a pill that slides
// between rows and redraws the labels it covers in its ink colour.
//
// A click shows the new row selected at once and writes the model's selection one event-loop turn
// later; the sidebar follows the model again once the model took it.

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>
#include <vector>

#include "Corvane/Store/Navigation.h"
#include "Corvane/Theme/Appearance.h"

class QScrollArea;
class QVBoxLayout;
class QLabel;

namespace corvane {

class AppModel;
class AgentTheme;
class SidebarView;
struct PopupItem;

// The updater's state as the footer shows it; the updater owns it.
struct UpdateStatus {
    std::optional<QString> staged;     // version waiting for a restart
    std::optional<QString> available;  // newer release, not staged yet
    std::optional<QString> laterFor;   // staged version put off with "Later"
    bool restarting = false;
    QString currentVersion = QStringLiteral("0");

    bool showRestart() const { return staged && (!laterFor || *laterFor != *staged); }
    bool showAvailable() const { return !showRestart() && !staged && available; }
    // The status line shows unless an update row is shown and nothing is indexing.
    bool showStatus(bool indexing) const { return indexing || !(showRestart() || showAvailable()); }
};

// Fill and ink of the pill for an item in an appearance.
struct PillColors {
    QColor fill;
    QColor ink;
};
PillColors pillColors(const SidebarItem& item, Appearance appearance);

// What an agent row shows at its end, in order of priority.
enum class EndMark { spinner, working, sessions, none };
EndMark endMark(bool indexingAndEmpty, int64_t working, int64_t interactive);

// The agent row's right-click entries: "Refresh", and "Open Website" when the agent's reader has a
// homepage.
std::vector<PopupItem> agentRowMenu(AppModel& model, ludrel::AgentID agent);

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
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    SidebarView& sidebar_;
    SidebarItem item_;
    bool hover_ = false;
};

// The sliding highlight laid over the whole sidebar; it takes no input.
class SidebarPill final : public QWidget {
    Q_OBJECT
public:
    explicit SidebarPill(SidebarView& sidebar);
    // Moves to the row of `item`: at once the first time (or from hidden), sliding 0.34 s otherwise;
    // a new target in mid-slide starts from where the pill is on screen.
    void moveTo(const SidebarItem& item);
    bool sliding() const;
    QRectF pillRect() const;  // where the pill is drawn now, sidebar coordinates
    QColor pillColor() const;
    std::optional<SidebarItem> shown() const { return shown_; }
    // The clip: from the list's top edge down to the bottom of the Settings row.
    QRectF clipRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF targetRect() const;
    SidebarView& sidebar_;
    std::optional<SidebarItem> shown_;
    QRectF fromRect_;
    QColor fromColor_;
    QVariantAnimation* anim_;
    double progress_ = 1;
};

class SidebarFooter final : public QWidget {
    Q_OBJECT
public:
    explicit SidebarFooter(QWidget* parent = nullptr);
    void setState(const UpdateStatus& status, bool indexing);
    QString statusText() const;
    bool showsRestartCard() const;
    bool showsAvailableRow() const;

signals:
    void openUpdate();
    void restart();
    void later();

private:
    void rebuild();
    UpdateStatus status_;
    bool indexing_ = false;
    QVBoxLayout* box_;
};

class SidebarView final : public QWidget {
    Q_OBJECT
public:
    explicit SidebarView(AppModel& model, QWidget* parent = nullptr);

    AppModel& model() const { return model_; }
    // `pending` when set, else the model's selection.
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

    AppModel& model_;
    std::optional<SidebarItem> pending_;
    QScrollArea* scroll_;
    QWidget* listContent_;
    QVBoxLayout* agentBox_;
    QLabel* emptyNote_;
    std::vector<QPointer<SidebarRow>> navRows_;
    std::vector<QPointer<SidebarRow>> agentRows_;
    SidebarRow* settingsRow_;
    SidebarFooter* footer_;
    SidebarPill* pill_;
    UpdateStatus update_;
};

}  // namespace corvane

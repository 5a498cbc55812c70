#pragma once
// One placed widget: a frameless, translucent window with rounded corners kept below other windows,
// out of the taskbar and pager, at its size. It is dragged by its body; a click opens the link under
// the pointer (or the widget's own); a right-click offers Edit Widget…, Size, Add Widgets… and Remove
// Widget. It draws what its host hands it and keeps nothing else.

#include "CorvaneWidgets/WidgetConfig.h"
#include "CorvWidgetsUI/Kit/WidgetLink.h"
#include "Corvane/Views/Overlay/PopupItem.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace corvwidgets::host {

class WidgetWindow final : public QWidget {
    Q_OBJECT
public:
    explicit WidgetWindow(WidgetInstance instance, QWidget* parent = nullptr);

    const WidgetInstance& instance() const { return instance_; }
    void setInstance(const WidgetInstance& instance);
    // The snapshot to draw (already narrowed to the widget's selection), none without data, and the time
    // taken as now.
    void show(const std::optional<WidgetSnapshot>& snapshot, double now, bool dark);
    // Whether it is drawn in the dark appearance.
    bool drawnDark() const { return dark_; }
    const std::optional<WidgetSnapshot>& shownSnapshot() const { return snapshot_; }
    // The link a click at this point opens (empty: none).
    QString linkAt(QPointF point) const { return links_.at(point); }
    // What a right-click offers, in the app's own menu: Edit Widget… (kinds with a choice of agents),
    // the sizes with the current one checked, Add Widgets… and Remove Widget.
    std::vector<corvane::PopupItem> menuItems();

    static constexpr double kCornerRadius = 20;

Q_SIGNALS:
    void openRequested(const QString& url);
    void moved(const QString& id, QPoint position);
    void editRequested(const QString& id);
    void resizeRequested(const QString& id, int family);
    void galleryRequested();
    void removeRequested(const QString& id);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    WidgetInstance instance_;
    std::optional<WidgetSnapshot> snapshot_;
    double now_ = 0;
    bool dark_ = false;
    WidgetLink links_;
    std::optional<QPoint> pressAt_;
    QPoint pressWindow_;
    bool dragged_ = false;
};

}  // namespace corvwidgets::host

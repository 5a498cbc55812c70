/*
 * Shows one placed widget as a frameless window below the others and turns mouse input into
 * signals for the host. The host pushes data in through show() and setInstance(), which only store
 * it and ask for a repaint; painting also collects the links that a later click is looked up in. A
 * left press starts either a drag or a click, and the release decides which. The window never
 * changes the config itself.
 */
#include "CorvaneWidgets/WidgetWindow.h"

#include "CorvaneWidgets/DesktopPlacement.h"
#include "CorvaneWidgets/WidgetKinds.h"
#include "CorvaneWidgets/WidgetViews.h"
#include "CorvaneTheme/AgentTheme.h"
#include "Corvane/Views/Overlay/PopupMenu.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace corvwidgets::host {

WidgetWindow::WidgetWindow(WidgetInstance instance, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint | Qt::WindowDoesNotAcceptFocus),
      instance_(std::move(instance)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_X11NetWmWindowTypeDesktop, false);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QString::fromUtf8(widgetKind(instance_.kind) ? widgetKind(instance_.kind)->name.data() : "Widget"));
    // The size is fixed by the widget's family, so the user can change it only through the menu.
    setFixedSize(familySize(instance_.size).toSize());
    move(instance_.x, instance_.y);
}

// The position in `instance` is stored but the window is not moved to it.
void WidgetWindow::setInstance(const WidgetInstance& instance) {
    instance_ = instance;
    setFixedSize(familySize(instance_.size).toSize());
    update();
}

void WidgetWindow::show(const std::optional<WidgetSnapshot>& snapshot, double now, bool dark) {
    snapshot_ = snapshot;
    now_ = now;
    dark_ = dark;
    update();
}

void WidgetWindow::showEvent(QShowEvent* event) {
    // Before the window is mapped, each time: a window manager drops these states when a window is hidden.
    DesktopPlacement::keepOnEveryWorkspace(*this);
    QWidget::showEvent(event);
}

void WidgetWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.setClipPath(shape);
    // Started afresh for each paint, so links of an earlier size or snapshot can't be clicked.
    links_ = WidgetLink(true);
    paintWidget(painter, QRectF(rect()), instance_.kind, snapshot_ ? &*snapshot_ : nullptr, instance_.size, {dark_, now_},
                links_, instance_.shown);
}

void WidgetWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // Kept in global coordinates: the window moves along with the pointer, so a local position
    // would shift during the drag.
    pressAt_ = event->globalPosition().toPoint();
    pressWindow_ = pos();
    dragged_ = false;
}

void WidgetWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!pressAt_) return;
    const QPoint delta = event->globalPosition().toPoint() - *pressAt_;
    // A move of (2, 1) adds up to 3 and still counts as a click; (2, 2) makes 4 and starts a drag.
    // Once started it stays a drag, even if the pointer returns to where it was pressed.
    if (!dragged_ && delta.manhattanLength() < 4) return;
    dragged_ = true;
    move(pressWindow_ + delta);
}

void WidgetWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressAt_) return QWidget::mouseReleaseEvent(event);
    pressAt_.reset();
    if (dragged_) {
        // The window's own copy is updated too; the host stores the position in its config when it
        // gets the signal.
        instance_.x = x();
        instance_.y = y();
        Q_EMIT moved(QString::fromStdString(instance_.id), pos());
        return;
    }
    const QString url = links_.at(event->position());
    if (!url.isEmpty()) Q_EMIT openRequested(url);
}

// The menu's actions can run after the window is gone, so they hold a QPointer and their own copy
// of the id. A kind missing from the table still gets "Add Widgets" and "Remove Widget".
std::vector<corvane::PopupItem> WidgetWindow::menuItems() {
    using corvane::PopupItem;
    const QString id = QString::fromStdString(instance_.id);
    const QPointer<WidgetWindow> self(this);
    std::vector<PopupItem> items;
    const WidgetKind* kind = widgetKind(instance_.kind);
    if (kind && kind->query != AgentQuery::none)
        items.push_back(PopupItem::make(QStringLiteral("Edit Widget\u2026"), [self, id] {
            if (self) Q_EMIT self->editRequested(id);
        }));
    if (kind) {
        PopupItem sizes = PopupItem::make(QStringLiteral("Size"), {});
        for (WidgetFamily f : kind->sizes) {
            // Indexed by the enum's value, so the names must keep the order of WidgetFamily and a
            // new size needs a name here.
            static const char* names[] = {"Small", "Medium", "Large", "Extra Large"};
            PopupItem size = PopupItem::make(QString::fromLatin1(names[int(f)]), [self, id, f] {
                if (self) Q_EMIT self->resizeRequested(id, int(f));
            });
            size.checked = f == instance_.size;
            sizes.children.push_back(std::move(size));
        }
        items.push_back(std::move(sizes));
    }
    items.push_back(PopupItem::separator());
    items.push_back(PopupItem::make(QStringLiteral("Add Widgets\u2026"), [self] {
        if (self) Q_EMIT self->galleryRequested();
    }));
    PopupItem remove = PopupItem::make(QStringLiteral("Remove Widget"), [self, id] {
        if (self) Q_EMIT self->removeRequested(id);
    });
    remove.destructive = true;
    items.push_back(std::move(remove));
    return items;
}

void WidgetWindow::contextMenuEvent(QContextMenuEvent* event) {
    // The app's own menu, in the appearance the widget is drawn in.
    corvane::setAppearanceOverride(this, dark_ ? corvane::Appearance::dark : corvane::Appearance::light);
    corvane::PopupMenu::show(menuItems(), std::nullopt, &corvane::Themes::corv(), 0, QPointF(event->globalPos()), this);
}

}  // namespace corvwidgets::host

#include "CorvaneWidgets/WidgetWindow.h"

#include "CorvaneWidgets/DesktopPlacement.h"
#include "CorvaneWidgets/WidgetKinds.h"
#include "CorvaneWidgets/WidgetViews.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace corvwidgets::host {

WidgetWindow::WidgetWindow(WidgetInstance instance, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint | Qt::WindowDoesNotAcceptFocus),
      instance_(std::move(instance)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_X11NetWmWindowTypeDesktop, false);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QString::fromUtf8(widgetKind(instance_.kind) ? widgetKind(instance_.kind)->name.data() : "Widget"));
    setFixedSize(familySize(instance_.size).toSize());
    move(instance_.x, instance_.y);
}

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
    links_ = WidgetLink(true);
    paintWidget(painter, QRectF(rect()), instance_.kind, snapshot_ ? &*snapshot_ : nullptr, instance_.size, {dark_, now_},
                links_, instance_.shown);
}

void WidgetWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressAt_ = event->globalPosition().toPoint();
    pressWindow_ = pos();
    dragged_ = false;
}

void WidgetWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!pressAt_) return;
    const QPoint delta = event->globalPosition().toPoint() - *pressAt_;
    if (!dragged_ && delta.manhattanLength() < 4) return;
    dragged_ = true;
    move(pressWindow_ + delta);
}

void WidgetWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressAt_) return QWidget::mouseReleaseEvent(event);
    pressAt_.reset();
    if (dragged_) {
        instance_.x = x();
        instance_.y = y();
        Q_EMIT moved(QString::fromStdString(instance_.id), pos());
        return;
    }
    const QString url = links_.at(event->position());
    if (!url.isEmpty()) Q_EMIT openRequested(url);
}

void WidgetWindow::contextMenuEvent(QContextMenuEvent* event) {
    const QString id = QString::fromStdString(instance_.id);
    QMenu menu(this);
    const WidgetKind* kind = widgetKind(instance_.kind);
    if (kind && kind->query != AgentQuery::none)
        connect(menu.addAction(QStringLiteral("Edit Widget\u2026")), &QAction::triggered, this, [this, id] { Q_EMIT editRequested(id); });
    QMenu* sizes = menu.addMenu(QStringLiteral("Size"));
    if (kind)
        for (WidgetFamily f : kind->sizes) {
            static const char* names[] = {"Small", "Medium", "Large", "Extra Large"};
            QAction* a = sizes->addAction(QString::fromLatin1(names[int(f)]));
            a->setCheckable(true);
            a->setChecked(f == instance_.size);
            connect(a, &QAction::triggered, this, [this, id, f] { Q_EMIT resizeRequested(id, int(f)); });
        }
    menu.addSeparator();
    connect(menu.addAction(QStringLiteral("Add Widgets\u2026")), &QAction::triggered, this, [this] { Q_EMIT galleryRequested(); });
    connect(menu.addAction(QStringLiteral("Remove Widget")), &QAction::triggered, this, [this, id] { Q_EMIT removeRequested(id); });
    menu.exec(event->globalPos());
}

}  // namespace corvwidgets::host

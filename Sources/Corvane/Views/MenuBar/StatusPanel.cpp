#include "Corvane/Views/MenuBar/StatusPanel.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>

#include "CorvaneTheme/AgentTheme.h"
#include "Corvane/Views/Components/AnimationGate.h"
#include "CorvaneTheme/Motion.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Overlay/PopupScreen.h"
#include "Corvane/Views/Overlay/WindowShape.h"

namespace corvane {

namespace {
// `window` moved (and, when larger, cut) to lie within `area`: the desktop's screens may differ from
// the ones the placement was worked out on.
QRect keptInside(QRect window, const QRect& area) {
    if (area.isEmpty()) return window;
    window.setWidth(std::min(window.width(), area.width()));
    window.setHeight(std::min(window.height(), area.height()));
    window.moveLeft(std::clamp(window.left(), area.left(), area.right() - window.width() + 1));
    window.moveTop(std::clamp(window.top(), area.top(), area.bottom() - window.height() + 1));
    return window;
}

Qt::WindowFlags panelFlags() {
    // A Wayland popup needs a parent surface the tray does not give: there the panel is a tool window
    // and closes when it loses the focus.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    return Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint;
}
}  // namespace

StatusPanel::StatusPanel(QWidget* content, StatusPanelStyle style)
    : QWidget(nullptr, panelFlags()), style_(style), content_(content) {
    setAttribute(Qt::WA_TranslucentBackground, WindowShape::compositing());
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    content_->setParent(this);
    entrance_ = new QVariantAnimation(this);
    entrance_->setStartValue(0.0);
    entrance_->setEndValue(1.0);
    entrance_->setDuration(220);
    entrance_->setEasingCurve(Motion::easeOut());
    connect(entrance_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        shown_ = v.toDouble();
        relayout();
        if (WindowShape::compositing()) setWindowOpacity(shown_);
    });
}

StatusPanel::~StatusPanel() = default;

void StatusPanel::relayout() {
    const QRect area = placement_.card;
    const int wanted = std::min(area.height(), std::max(1, content_->sizeHint().height()));
    const int margin = MenuBarLabel::panelMargin;
    // The window is as tall as the card and its margin, kept on the pointer's side.
    const int windowHeight = wanted + margin;
    QRect window = placement_.window;
    if (placement_.upward) window.setTop(window.bottom() - windowHeight + 1);
    else window.setHeight(windowHeight);
    card_ = QRect(area.x(), placement_.upward ? margin : 0, area.width(), wanted);
    if (!WindowShape::compositing()) {
        // Nothing blends a clear margin: the window is the card itself, or its margin shows as a
        // square of the card's ground around it.
        window = QRect(window.topLeft() + card_.topLeft(), card_.size());
        card_.moveTopLeft(QPoint(0, 0));
    }
    window = keptInside(window, PopupScreen::available(nullptr, QRectF(window).center()).toAlignedRect());
    if (geometry() != window) setGeometry(window);
    const double slide = (1 - shown_) * style_.slide * (placement_.upward ? 1 : -1);
    content_->setGeometry(card_.translated(0, int(std::lround(slide))));
    update();
}

void StatusPanel::present(const MenuBarLabel::Placement& placement) {
    placement_ = placement;
    closing_ = false;
    if (onMaxHeight) onMaxHeight(placement.card.height());
    shown_ = ReduceMotion::enabled() ? 1 : 0;
    relayout();
    if (WindowShape::compositing()) setWindowOpacity(shown_);
    show();
    raise();
    activateWindow();
    content_->setFocus();
    if (shown_ < 1) entrance_->start();
}

void StatusPanel::dismiss() {
    closing_ = true;
    entrance_->stop();
    hide();
    closing_ = false;
}

void StatusPanel::closeSelf() {
    if (!isVisible() || closing_) return;
    hide();
}

void StatusPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    entrance_->stop();
    shown_ = 1;
    // Told for every hide but the controller's own: a popup hides itself on an outside click.
    if (!closing_ && onClosed) onClosed();
}

void StatusPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = appearanceOf(this);
    const bool dark = appearance == Appearance::dark;
    if (!WindowShape::compositing()) {
        p.fillRect(rect(), themeOf(content_).bg.in(appearance));
        return;
    }
    const QRectF card = QRectF(content_->geometry());
    Paint::shadow(p, card, style_.radius, style_.shadowBlur, QPointF(0, style_.shadowDrop), (dark ? 0.45 : 0.20) * 0.9 * shown_);
}

bool StatusPanel::event(QEvent* event) {
    // The content's height moved after it was laid out (its body fitting a card that grew).
    if (event->type() == QEvent::LayoutRequest && isVisible()) relayout();
    return QWidget::event(event);
}

void StatusPanel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        closeSelf();
        return;
    }
    QWidget::keyPressEvent(event);
}

void StatusPanel::mousePressEvent(QMouseEvent* event) {
    // A popup gets the presses outside itself too; either way only the card keeps the panel open.
    if (!card_.contains(event->position().toPoint())) {
        closeSelf();
        return;
    }
    QWidget::mousePressEvent(event);
}

void StatusPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible() &&
        !(windowFlags() & Qt::Popup) && entrance_->state() != QAbstractAnimation::Running)
        closeSelf();
}

}  // namespace corvane

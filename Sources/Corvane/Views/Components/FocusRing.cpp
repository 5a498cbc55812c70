/*
 * Keeps a single ring widget around the control that the keyboard last focused. Each focus change
 * of the application goes to follow(), which picks or drops the target, makes the ring its sibling
 * and watches it through an event filter. The target's moves, resizes, shows and hides then lead
 * to place(), which sets the ring's geometry, and paintEvent() draws it from the target's theme.
 */
#include "Corvane/Views/Components/FocusRing.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <utility>

#include "CorvaneTheme/AgentTheme.h"
#include "Corvane/Views/Components/Paint.h"

namespace corvane {

namespace {
constexpr int kOutset = 3;

// The ring lives in the focused control's parent and goes with it; the next focus change makes a new one.
QPointer<FocusRing>& instance() {
    static QPointer<FocusRing> ring;
    return ring;
}

bool drawsOwnFocus(const QWidget* w) {
    return w->isWindow() || qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractScrollArea*>(w) ||
           w->property("corvOwnFocusRing").toBool();
}

QMetaObject::Connection& following() {
    static QMetaObject::Connection connection;
    return connection;
}

}  // namespace


FocusRing::FocusRing() {
    // The ring covers the whole control, so clicks have to pass through it to reach the control.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setObjectName("FocusRing");
    hide();
}

void FocusRing::install() {
    if (following() || !qApp) return;
    following() = QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget* old, QWidget* now) {
        if (!instance()) instance() = new FocusRing;
        // A click moves focus with a button held; the keyboard moves it with none, and from a
        // control (a window coming forward hands it on from none). A layer that takes the focus as
        // it opens says so on the application.
        instance()->follow(now, old && QApplication::mouseButtons() == Qt::NoButton &&
                                    !qApp->property("corvQuietFocus").toBool());
    });
}

void FocusRing::uninstall() {
    // The stored connection is emptied as well, so that a later install() gets past its guard.
    if (following()) QObject::disconnect(std::exchange(following(), {}));
    if (FocusRing* ring = instance()) {
        if (ring->target_) ring->target_->removeEventFilter(ring);
        delete ring;
    }
}

FocusRing* FocusRing::shown() {
    FocusRing* r = instance();
    return r && r->isVisible() && r->target_ ? r : nullptr;
}

void FocusRing::follow(QWidget* widget, bool fromKeyboard) {
    if (target_) target_->removeEventFilter(this);
    target_ = nullptr;
    if (!widget || !fromKeyboard || drawsOwnFocus(widget) || !widget->parentWidget()) {
        hide();
        return;
    }
    target_ = widget;
    widget->installEventFilter(this);
    // As a sibling the ring shares the control's coordinates, so place() can use geometry()
    // directly. Reparenting hides a widget, and place() shows it again.
    setParent(widget->parentWidget());
    place();
}

void FocusRing::place() {
    if (!target_ || !target_->isVisible()) {
        // The target is kept while it is hidden, so its next Show event brings the ring back.
        hide();
        return;
    }
    // A control of 100 by 30 at (10, 10) gets a ring widget of 106 by 36 at (7, 7).
    setGeometry(target_->geometry().adjusted(-kOutset, -kOutset, kOutset, kOutset));
    show();
    raise();
    update();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    if (watched == target_) {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                place();
                break;
            case QEvent::ParentChange:
                // The ring has to move to the new parent too. Only keyboard focus sets a target,
                // so true still holds here.
                follow(target_, true);
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent*) {
    if (!target_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QVariant custom = target_->property("corvFocusRadius");
    const double radius = custom.isValid() ? custom.toDouble() : std::min(target_->height() / 2.0, 8.0);
    const QColor accent = themeOf(target_).accent.in(appearanceOf(target_));
    // Half the 2.5 pen lies on each side of the path, so an inset of 1.25 keeps the stroke inside
    // the widget. The path runs 3 - 1.25 = 1.75 outside the control, and the corner radius grows
    // by the same amount to stay concentric: 8 becomes 9.75.
    const QRectF ring = QRectF(rect()).adjusted(1.25, 1.25, -1.25, -1.25);
    p.setPen(QPen(Paint::alpha(accent, 0.75), 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(ring, radius + kOutset - 1.25, radius + kOutset - 1.25);
}

}  // namespace corvane

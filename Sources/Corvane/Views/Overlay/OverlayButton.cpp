/*
 * Draws and sizes the dialog buttons. Entering and leaving set a hover flag and request a repaint,
 * and the paint combines that flag with the enabled and pressed state from QAbstractButton to
 * choose fill, opacity and scale. Clicks and keys stay with the base class, so the code here only
 * affects looks.
 */
#include "Corvane/Views/Overlay/OverlayButton.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWindow>

#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Overlay/EventMonitor.h"
#include "Corvane/Views/Overlay/OverlayHost.h"
#include "Corvane/Views/Overlay/OverlayPaint.h"

namespace corvane {

OverlayButton::OverlayButton(const QString& title, Kind kind, QWidget* parent, OverlayButtonStyle style)
    : QAbstractButton(parent), kind_(kind), style_(style) {
    setText(title);
    setFont(Fonts::font(style_.textSize, Weight::semibold));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

QSize OverlayButton::sizeHint() const {
    // The width follows the title: one 60 pixels wide with the default padding of 14 gives 60 + 28
    // = 88, by 34 high.
    return {QFontMetrics(font()).horizontalAdvance(text()) + 2 * style_.padX, style_.height};
}

void OverlayButton::enterEvent(QEnterEvent* event) {
    hover_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void OverlayButton::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void OverlayButton::paintEvent(QPaintEvent*) {
    const AgentTheme& theme = themeOf(this);
    const Appearance a = appearanceOf(this);
    // A disabled button can still be under the mouse, so hover alone must not light it.
    const bool lit = hover_ && isEnabled();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const OverlayButtonStyle& s = style_;
    p.setOpacity(isEnabled() ? 1.0 : s.disabledOpacity);
    // The half-pixel inset keeps the antialiased edge inside the widget: a 100 by 34 button draws
    // a 99 by 33 shape.
    QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (isDown()) {
        // Press: scaled about the centre and faded.
        const QPointF c = r.center();
        // Scaling works about the origin, so the centre is moved there and back. The transform
        // stays on for the title, which shrinks with the shape.
        p.translate(c);
        p.scale(s.pressScale, s.pressScale);
        p.translate(-c);
        p.setOpacity(p.opacity() * s.pressOpacity);
    }
    QColor textColor;
    p.setPen(Qt::NoPen);
    switch (kind_) {
        case Kind::primary:
            p.setBrush(alpha(theme.accent.in(a), lit ? s.hoverFill : 1.0));
            textColor = theme.onAccent.in(a);
            p.drawRoundedRect(r, s.radius, s.radius);
            break;
        case Kind::destructive:
            p.setBrush(alpha(theme.danger.in(a), lit ? s.hoverFill : 1.0));
            textColor = Qt::white;
            p.drawRoundedRect(r, s.radius, s.radius);
            break;
        case Kind::secondary:
            p.setBrush(lit ? theme.elevated.in(a) : theme.surface.in(a));
            p.setPen(QPen(theme.border.in(a), s.borderWidth));
            // A pen straddles its path, so the path moves in by half the pen's width to keep the
            // outline within the same bounds as the filled kinds.
            const double half = s.borderWidth / 2;
            p.drawRoundedRect(r.adjusted(half, half, -half, -half), s.radius, s.radius);
            textColor = theme.text.in(a);
            break;
    }
    // Text is drawn with the pen, which the filled kinds left at NoPen and the secondary kind at
    // the border colour.
    p.setPen(textColor);
    p.setFont(font());
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine,
               QFontMetrics(font()).elidedText(text(), Qt::ElideRight, int(r.width()) - s.titleSlack));
}

}  // namespace corvane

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

#include "Corvane/Theme/Fonts.h"
#include "Corvane/Theme/Metrics.h"
#include "Corvane/Theme/Symbols.h"
#include "Corvane/Views/Overlay/EventMonitor.h"
#include "Corvane/Views/Overlay/OverlayHost.h"
#include "Corvane/Views/Overlay/OverlayPaint.h"

namespace corvane {

OverlayButton::OverlayButton(const QString& title, Kind kind, QWidget* parent) : QAbstractButton(parent), kind_(kind) {
    setText(title);
    setFont(Fonts::font(Metrics::Type::body, Weight::semibold));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

QSize OverlayButton::sizeHint() const {
    return {QFontMetrics(font()).horizontalAdvance(text()) + 28, 34};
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
    const bool lit = hover_ && isEnabled();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isEnabled() ? 1.0 : 0.45);
    QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (isDown()) {
        // Press: scaled to 0.97 about the centre, drawn at 0.85.
        const QPointF c = r.center();
        p.translate(c);
        p.scale(0.97, 0.97);
        p.translate(-c);
        p.setOpacity(p.opacity() * 0.85);
    }
    QColor textColor;
    p.setPen(Qt::NoPen);
    switch (kind_) {
        case Kind::primary:
            p.setBrush(alpha(theme.accent.in(a), lit ? 0.88 : 1.0));
            textColor = theme.onAccent.in(a);
            p.drawRoundedRect(r, 10, 10);
            break;
        case Kind::destructive:
            p.setBrush(alpha(theme.danger.in(a), lit ? 0.88 : 1.0));
            textColor = Qt::white;
            p.drawRoundedRect(r, 10, 10);
            break;
        case Kind::secondary:
            p.setBrush(lit ? theme.elevated.in(a) : theme.surface.in(a));
            p.setPen(QPen(theme.border.in(a), 0.7));
            p.drawRoundedRect(r.adjusted(0.35, 0.35, -0.35, -0.35), 10, 10);
            textColor = theme.text.in(a);
            break;
    }
    p.setPen(textColor);
    p.setFont(font());
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine,
               QFontMetrics(font()).elidedText(text(), Qt::ElideRight, int(r.width()) - 12));
}

}  // namespace corvane

#include "Corvane/Views/Components/QuietButton.h"

#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

#include "Corvane/Theme/AgentTheme.h"
#include "Corvane/Theme/Fonts.h"
#include "Corvane/Theme/Metrics.h"
#include "Corvane/Views/Components/Buttons.h"
#include "Corvane/Views/Components/Paint.h"

namespace corvane {

QuietButton::QuietButton(const QString& text, bool destructive, QWidget* parent, QuietButtonStyle style)
    : QAbstractButton(parent), destructive_(destructive), style_(std::move(style)) {
    setText(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

QSize QuietButton::sizeHint() const {
    return QSize(int(std::ceil(Paint::textWidth(text(), style_.font) + 2 * style_.padX)),
                 int(std::ceil(Paint::lineHeight(style_.font) + 2 * style_.padY)));
}

void QuietButton::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}

void QuietButton::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

void QuietButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    Appearance a = appearanceOf(this);
    if (isDown()) p.setOpacity(style_.pressedOpacity);
    QRectF r(rect());
    if (hover_) p.fillPath(Paint::rounded(r, style_.radius), t.inset.in(a));
    QColor ink = destructive_ ? t.danger.in(a) : hover_ ? t.text.in(a) : t.muted.in(a);
    Paint::text(p, r, text(), style_.font, ink, Qt::AlignCenter, false);
}

}  // namespace corvane

#include "Corvane/Views/Components/Buttons.h"

#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

#include "Corvane/Theme/AgentTheme.h"
#include "Corvane/Theme/Fonts.h"
#include "Corvane/Theme/Metrics.h"
#include "Corvane/Views/Components/Paint.h"

namespace corvane {

AccentButton::AccentButton(const QString& text, bool prominent, QWidget* parent)
    : QAbstractButton(parent), prominent_(prominent) {
    setText(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    anim_ = new QVariantAnimation(this);
    anim_->setDuration(120);
    anim_->setEasingCurve(QEasingCurve::OutCubic);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        press_ = v.toDouble();
        update();
    });
    auto animateTo = [this](double target) {
        anim_->stop();
        anim_->setStartValue(press_);
        anim_->setEndValue(target);
        anim_->start();
    };
    connect(this, &QAbstractButton::pressed, this, [animateTo] { animateTo(1); });
    connect(this, &QAbstractButton::released, this, [animateTo] { animateTo(0); });
}

QSize AccentButton::sizeHint() const {
    QFont f = Fonts::font(Metrics::Type::callout, Weight::semibold);
    return QSize(int(std::ceil(Paint::textWidth(text(), f) + 22)), int(std::ceil(Paint::lineHeight(f) + 12)));
}

void AccentButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    Appearance a = appearanceOf(this);
    double scale = 1 - 0.03 * press_;
    p.setOpacity(1 - 0.2 * press_);
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(scale, scale);
    p.translate(-width() / 2.0, -height() / 2.0);
    QRectF r(rect());
    p.fillPath(Paint::rounded(r, 8), prominent_ ? t.accent.in(a) : t.inset.in(a));
    if (!prominent_) Paint::strokeInside(p, r, 8, 0.5, t.border.in(a));
    Paint::text(p, r, text(), Fonts::font(Metrics::Type::callout, Weight::semibold), prominent_ ? t.onAccent.in(a) : t.text.in(a),
                Qt::AlignCenter, false);
}

}  // namespace corvane

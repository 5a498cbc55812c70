/*
 * Sizes, paints and animates a text button with an optional symbol. The pressed and released
 * signals drive one animation that moves `press_` between 0 and 1, and `paintEvent` turns that
 * value into a scale and an opacity. `sizeHint` and `paintEvent` measure symbol, gap and text
 * separately, so the two have to stay in step.
 */
#include "Corvane/Views/Components/Buttons.h"

#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/Paint.h"

namespace corvane {

AccentButton::AccentButton(const QString& text, bool prominent, QWidget* parent, AccentButtonStyle style)
    : QAbstractButton(parent), prominent_(prominent), style_(std::move(style)) {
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
    // Starts from the current press amount, so a button let go at 0.4 runs back from 0.4 instead
    // of jumping to 1 first.
    auto animateTo = [this](double target) {
        anim_->stop();
        anim_->setStartValue(press_);
        anim_->setEndValue(target);
        anim_->start();
    };
    connect(this, &QAbstractButton::pressed, this, [animateTo] { animateTo(1); });
    connect(this, &QAbstractButton::released, this, [animateTo] { animateTo(0); });
}

void AccentButton::setSymbol(const std::string& name, double size, bool accentTint) {
    if (name == symbol_ && size == symbolSize_ && accentTint == accentSymbol_) return;
    symbol_ = name;
    symbolSize_ = size;
    accentSymbol_ = accentTint;
    // The size policy is fixed to the hint, so the layout has to be told to ask for the new size.
    updateGeometry();
    update();
}

namespace {
constexpr double kAccentSymbolGap = 6;
}

QSize AccentButton::sizeHint() const {
    double w = text().isEmpty() ? 0 : Paint::textWidth(text(), style_.font);
    // The gap counts only when symbol and text are both there: a symbol of 12 and a text of 40
    // give 58, or 80 with the default padding.
    if (!symbol_.empty()) w += symbolSize_ + (text().isEmpty() ? 0 : kAccentSymbolGap);
    const double h = std::max(Paint::lineHeight(style_.font), symbolSize_);
    return QSize(int(std::ceil(w + 2 * style_.padX)), int(std::ceil(h + 2 * style_.padY)));
}

void AccentButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    Appearance a = appearanceOf(this);
    // Fully pressed with the default style, the button is drawn at 0.97 of its size and 0.8
    // opacity.
    double scale = 1 - style_.pressShrink * press_;
    p.setOpacity(1 - style_.pressFade * press_);
    // Moves the origin to the centre for the scaling and back again; without this the button would
    // shrink towards its top left corner.
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(scale, scale);
    p.translate(-width() / 2.0, -height() / 2.0);
    QRectF r(rect());
    p.fillPath(Paint::rounded(r, style_.radius), prominent_ ? t.accent.in(a) : t.inset.in(a));
    if (!prominent_) Paint::strokeInside(p, r, style_.radius, style_.borderWidth, t.border.in(a));
    const QColor ink = prominent_ ? t.onAccent.in(a) : t.text.in(a);
    if (symbol_.empty()) {
        Paint::text(p, r, text(), style_.font, ink, Qt::AlignCenter, false);
        return;
    }
    const double textW = text().isEmpty() ? 0 : Paint::textWidth(text(), style_.font);
    const double contentW = symbolSize_ + (text().isEmpty() ? 0 : kAccentSymbolGap + textW);
    // Symbol, gap and text are centred as one block.
    const double x = r.center().x() - contentW / 2;
    // The accent tint is ignored on a prominent button, where the symbol would vanish into a
    // background of the same colour.
    Symbols::draw(p, QRectF(x, r.center().y() - symbolSize_ / 2, symbolSize_, symbolSize_), symbol_, symbolSize_,
                  Weight::semibold, accentSymbol_ && !prominent_ ? t.accent.in(a) : ink);
    if (!text().isEmpty())
        Paint::text(p, QRectF(x + symbolSize_ + kAccentSymbolGap, r.top(), textW + 1, r.height()), text(), style_.font, ink,
                    Qt::AlignLeft | Qt::AlignVCenter, false);
}

}  // namespace corvane

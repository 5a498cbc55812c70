/*
 * Draws a checkable chip whose look slides between off and on. The checked state changes at once,
 * while amount_ trails it from 0 to 1 through the animation, and both the label and the background
 * are painted from amount_.
 */
#include "Corvane/Views/Components/CheckToggle.h"

#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>
#include <cmath>

#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/ChipControl.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Overlay/PopupMenu.h"

namespace corvane {

CheckToggle::CheckToggle(QString title, bool on, QWidget* parent)
    : ChipControl(parent), title_(std::move(title)), amount_(on ? 1 : 0) {
    setCheckable(true);
    // Set before toggled is connected, so the initial state shows without an animation; amount_
    // already holds the matching end value.
    setChecked(on);
    anim_ = new QVariantAnimation(this);
    anim_->setDuration(120);
    anim_->setEasingCurve(QEasingCurve::OutCubic);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        amount_ = v.toDouble();
        update();
    });
    connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
        anim_->stop();
        // Starting from the current amount avoids a jump when the state flips midway: a toggle
        // undone at 0.6 runs from 0.6 back to 0.
        anim_->setStartValue(amount_);
        anim_->setEndValue(checked ? 1.0 : 0.0);
        anim_->start();
    });
}

// setChecked() emits toggled only on a real change, so passing the current state starts no
// animation.
void CheckToggle::setOn(bool on) { setChecked(on); }

namespace {
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}
}  // namespace

std::vector<ChipControl::Part> CheckToggle::parts() const {
    const AgentTheme& t = themeOf(this);
    Appearance a = appearanceOf(this);
    // A symbol cannot be blended, so it swaps at the halfway point while the colours move
    // gradually.
    bool on = amount_ >= 0.5;
    return {{std::string(on ? "checkmark.square.fill" : "square"), {}, {}, style_.checkSize, Weight::medium,
             mix(t.muted.in(a), t.accent.in(a), amount_)},
            {std::nullopt, title_, style_.label, 0, Weight::regular, mix(t.text2.in(a), t.text.in(a), amount_)}};
}

void CheckToggle::paintBackground(QPainter& p, const QRectF& r) {
    const AgentTheme& t = themeOf(this);
    Appearance a = appearanceOf(this);
    // Cross-fade between the resting and the active look.
    if (amount_ < 1) {
        // At an amount of 0.3 the resting look is painted at 0.7 and the active one at 0.3.
        // Restoring the painter keeps that opacity from reaching what is drawn next.
        p.save();
        p.setOpacity(1 - amount_);
        ChipBackground::paint(p, r, t, a, hover_, false, std::nullopt, style_.radius);
        p.restore();
    }
    if (amount_ > 0) {
        p.save();
        p.setOpacity(amount_);
        ChipBackground::paint(p, r, t, a, hover_, true, std::nullopt, style_.radius);
        p.restore();
    }
}

}  // namespace corvane

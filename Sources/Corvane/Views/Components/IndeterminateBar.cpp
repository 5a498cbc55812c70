/*
 * Sweeps a segment along a progress track by looping phase_ from 0 to 1 and repainting on each
 * step. The AnimationGate callback starts and stops the loop, and painting asks sweeping() whether
 * to use the live phase or a resting one.
 */
#include "Corvane/Views/Components/IndeterminateBar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

#include "Corvane/Views/Components/AnimationGate.h"
#include "Corvane/Views/Components/Bars.h"
#include "CorvaneTheme/Motion.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/Tooltips.h"

namespace corvane {

IndeterminateBar::IndeterminateBar(double thickness, QWidget* parent) : QWidget(parent), thickness_(thickness) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    anim_ = new QVariantAnimation(this);
    anim_->setDuration(1100);
    anim_->setStartValue(0.0);
    anim_->setEndValue(1.0);
    anim_->setEasingCurve(QEasingCurve::InOutQuad);
    anim_->setLoopCount(-1);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        phase_ = v.toDouble();
        update();
    });
    new AnimationGate(this, [this](bool open) {
        if (open) anim_->start();
        else anim_->stop();
    });
}

bool IndeterminateBar::sweeping() const { return anim_->state() == QAbstractAnimation::Running; }

QSize IndeterminateBar::sizeHint() const { return QSize(120, int(std::ceil(thickness_ + 4))); }

// The segment is 0.32 of the width and travels 1.32 widths, so it enters and leaves completely.
// For w = 100 it starts at x = -32, is centred from 34 to 66 at phase 0.5, and at phase 1 starts
// at 100, just past the end.
QRectF IndeterminateBar::segment(double w, double thickness, double phase) {
    return QRectF(w * phase * 1.32 - 0.32 * w, 0, 0.32 * w, thickness);
}

void IndeterminateBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const AgentTheme& t = themeOf(this);
    Appearance a = appearanceOf(this);
    // While stopped the segment rests in the middle, so a still bar still reads as busy.
    double phase = sweeping() ? phase_ : 0.5;
    ProgressTrack::paint(p, QRectF(0, 0, width(), thickness_ + 4), thickness_, 2, a, [&](QPainter& pp, const QRectF& inner) {
        // segment() counts from zero, so the result is moved to where the track's inner area
        // begins.
        QRectF seg = segment(inner.width(), thickness_, phase).translated(inner.topLeft());
        pp.fillPath(Paint::rounded(seg, thickness_ / 2), t.accent.in(a));
    });
}

}  // namespace corvane

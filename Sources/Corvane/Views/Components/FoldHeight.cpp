/*
 * Animates a widget's reported height after its contents change. While height_ holds a value, the
 * size queries answer with it instead of the natural height, and each animation step asks the
 * parent layout to read them again. Clearing height_ ends the move.
 */
#include "Corvane/Views/Components/FoldHeight.h"

#include <QLayout>
#include <QVariantAnimation>
#include <QWidget>
#include <algorithm>

#include "Corvane/Views/Components/AnimationGate.h"
#include "CorvaneTheme/Motion.h"

namespace corvane {

FoldHeight::FoldHeight(QWidget* owner) : QObject(owner), owner_(owner) {}

void FoldHeight::changed(int from) {
    // Clears any animated height first, since the queries below must return the natural height.
    stop();
    if (!owner_->isVisible() || ReduceMotion::enabled()) return;
    if (!move_) {
        move_ = new QVariantAnimation(this);
        move_->setDuration(durationMs);
        move_->setEasingCurve(Motion::easeOut());
        connect(move_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            // Setting the start and end values can emit this signal before the animation runs,
            // which must not overwrite height_.
            if (move_->state() != QAbstractAnimation::Running) return;
            height_ = v.toInt();
            owner_->updateGeometry();
        });
        connect(move_, &QVariantAnimation::finished, this, [this] { stop(); });
    }
    // Brings the layout up to date with the new contents before it is measured.
    if (QLayout* l = owner_->layout()) l->activate();
    const int forWidth = owner_->hasHeightForWidth() ? owner_->heightForWidth(owner_->width()) : -1;
    const int to = forWidth > 0 ? forWidth : owner_->sizeHint().height();
    if (to <= 0 || to == from) return;
    height_ = from;
    move_->setStartValue(from);
    move_->setEndValue(to);
    move_->start();
    owner_->updateGeometry();
}

void FoldHeight::stop() {
    if (move_) move_->stop();
    if (!height_) return;
    height_.reset();
    owner_->updateGeometry();
}

QVariantAnimation* FoldHeight::running() const {
    return move_ && move_->state() == QAbstractAnimation::Running ? move_ : nullptr;
}

QSize FoldHeight::sizeHint(QSize natural) const { return height_ ? QSize(natural.width(), *height_) : natural; }

QSize FoldHeight::minimumSizeHint(QSize natural) const {
    // With a natural minimum of 40, an animated height of 120 reports 40 and one of 25 reports 25.
    return height_ ? QSize(natural.width(), std::min(natural.height(), *height_)) : natural;
}

int FoldHeight::heightForWidth(const std::function<int()>& natural) const { return height_ ? *height_ : natural(); }

}  // namespace corvane

/*
 * Keeps the current and the previous text of a figure and blends them while an animation runs from
 * 0 to 1. set() swaps the texts and starts the roll or skips it, each step repaints the owner, and
 * the owner's paint code calls paint(), which reads the progress. A stopped animation counts as
 * finished, so stopping it is enough to show the new text still.
 */
#include "Corvane/Views/Components/RollingText.h"

#include <QColor>
#include <QPainter>
#include <QVariantAnimation>
#include <QWidget>

#include "CorvaneTheme/Motion.h"
#include "CorvaneTheme/ReduceMotion.h"
#include "Corvane/Views/Components/Paint.h"

namespace corvane {

RollingText::RollingText(QWidget* owner, QString text) : QObject(owner), owner_(owner), text_(std::move(text)) {}

void RollingText::set(const QString& text) {
    if (text == text_) return;
    before_ = text_;
    const bool first = text_.isEmpty();
    text_ = text;
    // An earlier roll may still be running, so it is stopped here; otherwise the new text would be
    // drawn part-way through that roll.
    if (first || ReduceMotion::enabled() || !owner_->isVisible()) {
        if (roll_) roll_->stop();
        owner_->update();
        return;
    }
    if (!roll_) {
        roll_ = new QVariantAnimation(this);
        roll_->setStartValue(0.0);
        roll_->setEndValue(1.0);
        roll_->setDuration(durationMs);
        roll_->setEasingCurve(Motion::easeOut());
        connect(roll_, &QVariantAnimation::valueChanged, owner_, [this] { owner_->update(); });
    }
    // start() does nothing on a running animation, so it is stopped first. A change in mid-roll
    // begins again at 0, from the last text set and not from the blend on screen.
    roll_->stop();
    roll_->start();
}

bool RollingText::rolling() const { return roll_ && roll_->state() == QAbstractAnimation::Running; }

double RollingText::progress() const { return rolling() ? roll_->currentValue().toDouble() : 1.0; }

void RollingText::paint(QPainter& p, const QRectF& rect, const QFont& font, const QColor& color, Qt::Alignment align) const {
    const double t = progress();
    if (t >= 1.0) {
        Paint::text(p, rect, text_, font, color, align);
        return;
    }
    // The texts share their start; only what follows it rolls.
    int shared = 0;
    while (shared < text_.size() && shared < before_.size() && text_[shared] == before_[shared]) ++shared;
    // For "128" to "131" the head is "1", and the tails "28" and "31" roll.
    const QString head = text_.left(shared);
    const double headW = Paint::textWidth(head, font);
    const double newW = Paint::textWidth(text_, font), oldW = Paint::textWidth(before_, font);
    const bool right = align & Qt::AlignRight;
    // Each text is laid out on its own, as it stands when still; the shared head of the new one is
    // drawn once.
    const double newX = right ? rect.right() - newW : rect.left();
    // Right-aligned texts of different widths start at different places, so each tail is placed
    // from its own text's start.
    const double oldX = right ? rect.right() - oldW : rect.left();
    // In a 20-high rect the lift is 16: at t = 0.25 the old tail is 4 up at 75% opacity and the
    // new one 12 below its place at 25%.
    const double lift = rect.height() * 0.8;
    p.save();
    p.setClipRect(rect, Qt::IntersectClip);
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    if (!head.isEmpty()) Paint::text(p, QRectF(newX, rect.top(), headW + 1, rect.height()), head, font, color, left, false);
    const QString oldTail = before_.mid(shared), newTail = text_.mid(shared);
    // The fades multiply the painter's opacity, so a figure in a half-faded owner stays
    // half-faded.
    const double base = p.opacity();
    p.setOpacity(base * (1 - t));
    Paint::text(p, QRectF(oldX + headW, rect.top() - lift * t, oldW - headW + 1, rect.height()), oldTail, font, color, left, false);
    p.setOpacity(base * t);
    Paint::text(p, QRectF(newX + headW, rect.top() + lift * (1 - t), newW - headW + 1, rect.height()), newTail, font, color, left,
                false);
    p.restore();
}

}  // namespace corvane

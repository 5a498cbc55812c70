/*
 * Animates a card by attaching a graphics effect that redraws its picture scaled, shifted and
 * faded. An animation owned by the effect drives a single progress value, 0 for away and 1 for in
 * place, and each change of it asks for a repaint. Entering ends by removing the effect; leaving
 * ends by deleting the card, so a caller must not keep using it.
 */
#include "Corvane/Views/Overlay/CardMotion.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <algorithm>

#include "CorvaneTheme/ReduceMotion.h"

namespace corvane {

CardMotion::CardMotion(From from, QWidget* card) : QGraphicsEffect(card), from_(from), animation_(new QVariantAnimation(this)) {
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setProgress(v.toDouble()); });
}

CardMotion* CardMotion::of(QWidget* card) { return card ? qobject_cast<CardMotion*>(card->graphicsEffect()) : nullptr; }

void CardMotion::enter(QWidget* card, From from, const Timing& timing) {
    if (!card) return;
    if (ReduceMotion::enabled()) {
        card->setGraphicsEffect(nullptr);
        return;
    }
    auto* motion = new CardMotion(from, card);
    card->setGraphicsEffect(motion);  // the card owns it from here
    QVariantAnimation* a = motion->animation_;
    a->setDuration(timing.ms);
    a->setStartValue(0.0);
    a->setEndValue(1.0);
    a->setEasingCurve(timing.curve);
    QPointer<QWidget> guard(card);
    connect(a, &QVariantAnimation::finished, card, [guard] {
        if (guard) guard->setGraphicsEffect(nullptr);  // no offscreen pass once settled
    });
    motion->setProgress(0);
    a->start();
}

void CardMotion::leave(QWidget* card, From from, const Timing& timing) {
    if (!card) return;
    card->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A field of a leaving sheet takes no more keys.
    if (QWidget* focus = QApplication::focusWidget(); focus && (focus == card || card->isAncestorOf(focus))) focus->clearFocus();
    // A hidden card is not painted, so there is nothing to animate.
    if (ReduceMotion::enabled() || !card->isVisible()) {
        card->hide();
        card->deleteLater();
        return;
    }
    // A card still coming in goes back from where it got to.
    const CardMotion* entering = of(card);
    // Read before the new effect is set, since setting it deletes the entering one, along with the
    // animation that would have cleared the card's effect on finishing. Caught at 0.4, a 200 ms
    // exit takes 80 ms.
    const double start = entering ? entering->progress() : 1.0;
    auto* motion = new CardMotion(from, card);
    card->setGraphicsEffect(motion);
    QVariantAnimation* a = motion->animation_;
    a->setDuration(std::max(1, int(timing.ms * start)));
    a->setStartValue(start);
    a->setEndValue(0.0);
    a->setEasingCurve(timing.curve);
    connect(a, &QVariantAnimation::finished, card, [card] {
        card->hide();
        card->deleteLater();
    });
    motion->setProgress(start);
    a->start();
}

void CardMotion::setProgress(double progress) {
    // Overshoot from a spring curve is cut at 1, so the card stops at full size.
    progress = std::clamp(progress, 0.0, 1.0);
    if (progress == progress_) return;
    progress_ = progress;
    update();
}

// The shift alone needs extra room: growth from a scale of at most 1 stays within the card.
QRectF CardMotion::boundingRectFor(const QRectF& rect) const {
    return rect.adjusted(0, std::min(0.0, from_.dy), 0, std::max(0.0, from_.dy));
}

void CardMotion::draw(QPainter* painter) {
    if (progress_ <= 0) return;
    QPoint offset;
    const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (picture.isNull()) return;
    // From scale 0.96 and dy -8, progress 0.5 gives scale 0.98 and a shift of -4.
    const double scale = from_.scale + (1 - from_.scale) * progress_;
    const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
    const QPointF centre = source.center();
    painter->save();
    painter->setOpacity(painter->opacity() * progress_);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->translate(centre.x(), centre.y() + from_.dy * (1 - progress_));
    painter->scale(scale, scale);
    painter->translate(-centre.x(), -centre.y());
    painter->drawPixmap(offset, picture);
    painter->restore();
}

}  // namespace corvane

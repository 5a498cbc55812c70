#pragma once
// How a card of the overlay layer comes and goes: it fades in while it grows from a slightly smaller
// size about its centre (sheets and dialogs) or slides down a few points into place (popovers), and
// fades out the same way back when it is dismissed. Under reduced motion both happen at once.
//
// Drawn as a graphics effect over the card's own picture, so the card keeps its layout and children
// throughout; the effect goes once the card has settled in, so a card on screen costs no offscreen pass.

#include <QEasingCurve>
#include <QGraphicsEffect>
#include <functional>

#include "Corvane/Views/Overlay/OverlayCenter.h"

class QVariantAnimation;

namespace corvane {

class CardMotion final : public QGraphicsEffect {
    Q_OBJECT
public:
    // Where a card starts from (and returns to on its way out).
    struct From {
        double scale = 1;  // about the card's centre
        double dy = 0;     // points, negative: above its place
    };
    // How long a card takes to come in, and how it moves meanwhile: the overlay layer's own by default;
    // other screens pass one of the interface's springs.
    struct Timing {
        int ms = OverlayCenter::appearMs;
        QEasingCurve curve = QEasingCurve(QEasingCurve::OutCubic);
    };
    // Runs `card` in. At once under reduced motion.
    static void enter(QWidget* card, From from, const Timing& timing);
    static void enter(QWidget* card, From from) { enter(card, from, Timing()); }
    // Runs `card` out, then deletes it; it takes no clicks and no keys meanwhile. At once under reduced
    // motion.
    static void leave(QWidget* card, From from);
    // The motion running on `card`, if any.
    static CardMotion* of(QWidget* card);

    const From& from() const { return from_; }
    double progress() const { return progress_; }  // 0: away, 1: in place
    void setProgress(double progress);
    QVariantAnimation* animation() const { return animation_; }

protected:
    QRectF boundingRectFor(const QRectF& rect) const override;
    void draw(QPainter* painter) override;

private:
    CardMotion(From from, QWidget* card);
    From from_;
    double progress_ = 0;
    QVariantAnimation* animation_;
};

}  // namespace corvane

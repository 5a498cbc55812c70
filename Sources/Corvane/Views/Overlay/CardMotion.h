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

#include "CorvaneTheme/Motion.h"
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
    // How long a card takes to come or go, and how it moves meanwhile.
    struct Timing {
        int ms;
        QEasingCurve curve;
        static Timing of(const Spring& spring) { return {spring.durationMs(), spring.curve()}; }
    };
    // The overlay layer's: in on the presentation spring, out with a short ease.
    static Timing presenting() { return Timing::of(Motion::presentation()); }
    static Timing dismissing() { return {OverlayCenter::disappearMs, QEasingCurve(QEasingCurve::OutQuad)}; }

    // Runs `card` in. At once under reduced motion.
    static void enter(QWidget* card, From from, const Timing& timing = presenting());
    // Runs `card` out, then deletes it; it takes no clicks and no keys meanwhile. At once under reduced
    // motion.
    static void leave(QWidget* card, From from, const Timing& timing = dismissing());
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

/*
 * Paints either a moving mark or the still application icon, and the repaint timer's running state
 * is the switch between them: the gate's callback reaches setAnimating, which starts or stops the
 * timer.
 */
#include "Corvane/Views/Onboarding/IntroMark.h"

#include <QPainter>
#include <QTimer>

#include "CorvaneTheme/AppIcon.h"
#include "CorvaneTheme/MarkMotion.h"
#include "Corvane/Views/Components/AnimationGate.h"

namespace corvane {

IntroMark::IntroMark(int size, bool animate, QWidget* parent) : QWidget(parent), size_(size), animate_(animate) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_ = new QTimer(this);
    timer_->setInterval(33);
    connect(timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    gate_ = new AnimationGate(this, [this](bool open) { setAnimating(open); });
}

bool IntroMark::animating() const { return timer_->isActive(); }

void IntroMark::setAnimating(bool on) {
    const bool want = on && animate_;
    if (want == animating()) return;
    if (want) {
        // Started once and not reset by a stop, so time runs on while the timer is off: stopped at
        // 2 s and resumed at 5 s, the loop goes on from 5 s.
        if (!clock_.isValid()) clock_.start();
        timer_->start();
    } else {
        timer_->stop();
    }
    // After a stop no tick follows, so this repaint is what brings the still icon.
    update();
}

void IntroMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (animating()) {
        MarkMotion::paintProduct(p, QRectF(0, 0, size_, size_), double(clock_.elapsed()) / 1000);
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(0, 0, AppIcon::pixmap(size_, devicePixelRatioF()));
}

}  // namespace corvane

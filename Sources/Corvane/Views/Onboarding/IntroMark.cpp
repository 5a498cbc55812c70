#include "Corvane/Views/Onboarding/IntroMark.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "Corvane/Theme/AppIcon.h"
#include "Corvane/Views/Components/AnimationGate.h"

namespace corvane {

std::optional<double> IntroMark::sheenAt(double seconds) {
    const double t = std::fmod(std::max(0.0, seconds), loop);
    if (t >= pass) return std::nullopt;
    return t / pass;
}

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
        clock_.start();
        timer_->start();
    } else {
        timer_->stop();
    }
    update();
}

void IntroMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal dpr = devicePixelRatioF();
    const QPixmap icon = AppIcon::pixmap(size_, dpr);
    const std::optional<double> sheen = animating() ? sheenAt(double(clock_.elapsed()) / 1000) : std::nullopt;
    if (!sheen) {
        p.drawPixmap(0, 0, icon);
        return;
    }
    // The light is a diagonal band, kept to the icon's own shape.
    QImage layer = icon.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter lp(&layer);
        lp.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        const double span = size_ * 2.0;
        const double centre = -size_ * 0.5 + *sheen * span;
        QLinearGradient band(centre - size_ * 0.3, centre - size_ * 0.3, centre + size_ * 0.3, centre + size_ * 0.3);
        band.setColorAt(0, QColor(255, 255, 255, 0));
        band.setColorAt(0.5, QColor(255, 255, 255, 70));
        band.setColorAt(1, QColor(255, 255, 255, 0));
        lp.fillRect(QRectF(0, 0, size_, size_), band);
    }
    p.drawImage(0, 0, layer);
}

}  // namespace corvane

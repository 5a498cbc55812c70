/*
 * Advances a phase on a timer and paints eight fading spokes from it. Show events and changes of
 * the screen's activity lead to sync(), which alone starts the timer; it runs only while the
 * widget is visible and its screen, if it has one, is active. The static paint() uses no widget
 * state, so other painting code can draw a frame with it.
 */
#include "Corvane/Views/Components/Spinner.h"

#include <QDateTime>
#include <QPainter>
#include <QTimer>
#include <QVariant>
#include <cmath>
#include <unordered_map>

#include "CorvaneTheme/AgentTheme.h"
#include "Corvane/Views/Components/AnimationGate.h"
#include "Corvane/Views/Overlay/ScreenActivity.h"

namespace corvane {

Spinner::Spinner(Size size, QWidget* parent) : QWidget(parent), size_(size), timer_(new QTimer(this)) {
    // Eight phases of 80 ms make one turn in 640 ms.
    timer_->setInterval(80);
    connect(timer_, &QTimer::timeout, this, [this] {
        phase_ = (phase_ + 1) % 8;
        // The phase keeps counting under reduced motion, so spinning resumes with the next tick
        // once motion is allowed again.
        if (!ReduceMotion::enabled()) update();
    });
    const int side = size == Size::mini ? 10 : size == Size::small ? 16 : 32;
    setFixedSize(side, side);
}

QSize Spinner::sizeHint() const { return size(); }

bool Spinner::spinning() const { return timer_->isActive(); }

void Spinner::sync() {
    ScreenActivity* a = ScreenActivity::forWidget(this);
    // sync() runs many times, and the flag keeps it from connecting again on each run.
    if (a && !hooked_) {
        hooked_ = true;
        connect(a, &ScreenActivity::activeChanged, this, [this] { sync(); });
    }
    const bool run = isVisible() && (!a || a->isActive());
    if (run && !timer_->isActive()) timer_->start();
    if (!run && timer_->isActive()) timer_->stop();
    // Needed even when the timer stops: the repaint is what clears the spokes on an inactive
    // screen.
    update();
}

void Spinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    sync();
}

void Spinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_->stop();
}

void Spinner::paintEvent(QPaintEvent*) {
    ScreenActivity* a = ScreenActivity::forWidget(this);
    if (a && !a->isActive()) return;  // keeps its room, draws nothing
    QPainter p(this);
    paint(p, QRectF(rect()), themeOf(this).muted.in(appearanceOf(this)), ReduceMotion::enabled() ? 0 : phase_);
}

void Spinner::paint(QPainter& p, const QRectF& rect, const QColor& base, int phase) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = rect.center();
    const double r = rect.width() / 2.0;
    for (int i = 0; i < 8; ++i) {
        // Spoke 0 points straight up, and since y grows downwards the others follow clockwise.
        const double angle = (i * 45.0 - 90) * M_PI / 180.0;
        // Steps since the spoke was newest: at phase 2, spoke 2 has age 0 and full opacity, spoke
        // 1 has age 1 and 0.89, spoke 3 has age 7 and 0.23.
        const int age = (phase - i + 8) % 8;
        QColor col = base;
        col.setAlphaF(float(1.0 - age * 0.11));
        // The floor matters at the mini size, where a radius of 5 would give a line only 1.0 wide.
        p.setPen(QPen(col, std::max(1.2, r * 0.2), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(std::cos(angle), std::sin(angle)) * r * 0.45,
                   c + QPointF(std::cos(angle), std::sin(angle)) * r * 0.9);
    }
    p.restore();
}

}  // namespace corvane

/*
 * Draws a status dot with an expanding, fading halo and decides when that halo may move. State
 * changes go through one routine, which swaps the spark child in or out, refreshes the tip and
 * accessible name, and resets the pulse. The looping animation writes a phase from 0 to 1 and asks
 * for a repaint; the paint event hands that phase to the shared drawing function, where -1 means
 * no halo. The gate calls back into the same start-or-stop decision, so state, spark and gate are
 * weighed in one place.
 */
#include "Corvane/Views/Components/LiveDot.h"

#include "Ludrel/Model/AgentTraits.h"
#include "CorvaneTheme/HexColor.h"
#include "CorvaneTheme/StatusInk.h"
#include "Corvane/Views/Components/AnimationGate.h"
#include "Corvane/Views/Components/ClaudeSpark.h"
#include "Corvane/Views/Components/SpriteCache.h"
#include "Corvane/Views/Components/Tooltips.h"

#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

namespace corvane {

using ludrel::LiveState;

QColor LiveDotLook::color(LiveState s) {
    switch (s) {
    case LiveState::running: return StatusInk::running();
    case LiveState::waiting: return StatusInk::waiting();
    case LiveState::open: return StatusInk::open();
    case LiveState::idle: return QColor(0, 0, 0, 0);
    }
    return QColor(0, 0, 0, 0);
}

bool LiveDotLook::pulses(LiveState s) { return s == LiveState::running || s == LiveState::waiting; }
// States that do not pulse also get 2.2, but updateAnimation() checks pulses() before it uses the
// value.
double LiveDotLook::period(LiveState s) { return s == LiveState::running ? 1.3 : 2.2; }

QString LiveDotLook::text(LiveState s) {
    switch (s) {
    case LiveState::running: return QStringLiteral("Working \u2014 writing right now");
    case LiveState::waiting: return QStringLiteral("Working \u2014 waiting on a tool or subagent");
    case LiveState::open: return QStringLiteral("Open \u2014 the agent is waiting for you");
    case LiveState::idle: return QStringLiteral("Idle");
    }
    return {};
}

void LiveDotLook::paint(QPainter& p, const QRectF& frame, LiveState s, double d, double phase) {
    QColor c = color(s);
    QPointF centre = frame.center();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (phase >= 0 && pulses(s)) {
        // Ease-out of scale 1 -> 2.4 and opacity 0.9 -> 0 over one period.
        double e = 1 - std::pow(1 - std::clamp(phase, 0.0, 1.0), 3);
        // Halfway through, e = 1 - 0.5³ = 0.875, so a dot of 8 has a halo radius of 4 * 2.225 =
        // 8.9 and the alpha is down to about 0.04.
        double r = d / 2 * (1 + 1.4 * e);
        QColor ring = c;
        ring.setAlphaF(float(0.35 * (0.9 * (1 - e))));
        p.setPen(Qt::NoPen);
        p.setBrush(ring);
        p.drawEllipse(centre, r, r);
    }
    // The dot itself never moves: lists and grids draw it from a picture; the ring above changes every frame.
    struct Dot {
        QRgb color;
        double d;
        bool operator==(const Dot&) const = default;
    };
    struct DotHash {
        size_t operator()(const Dot& k) const { return std::hash<double>{}(k.d) ^ (size_t(k.color) * 2654435761u); }
    };
    static SpriteCache<Dot, DotHash> pictures(1 << 20);
    // One unit of margin on each side leaves room for the antialiased edge: d = 8 gives a picture
    // 10 wide. The radius below is pulled in by half the 0.5 pen, so the rim's outer edge lands on
    // d.
    const double half = d / 2 + 1;
    pictures.draw(p, QRectF(centre.x() - half, centre.y() - half, 2 * half, 2 * half), Dot{c.rgba(), d}, [&](QPainter& q) {
        q.setBrush(c);
        q.setPen(QPen(QColor(255, 255, 255, 64), 0.5));
        q.drawEllipse(centre, d / 2 - 0.25, d / 2 - 0.25);
    });
    p.restore();
}

LiveDot::LiveDot(LiveState state, double size, std::optional<ludrel::AgentID> agent, QWidget* parent)
    : QWidget(parent), state_(state), size_(size), agent_(agent) {
    setFixedSize(sizeHint());
    pulse_ = new QVariantAnimation(this);
    pulse_->setStartValue(0.0);
    pulse_->setEndValue(1.0);
    pulse_->setLoopCount(-1);
    connect(pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        phase_ = v.toDouble();
        update();
    });
    // The gate must exist before apply() runs, since updateAnimation() asks it whether it is open.
    gate_ = new AnimationGate(this, [this](bool) { updateAnimation(); });
    apply();
}

QSize LiveDot::sizeHint() const {
    // Rounded up to whole pixels: size 8 gives 20.8, so 21, which holds the halo at its widest, 8
    // * 2.4 = 19.2.
    int s = int(std::ceil(size_ * LiveDotLook::frameRatio));
    return QSize(s, s);
}

void LiveDot::setState(LiveState state) {
    // Without this exit, setting the same state again would throw the pulse back to its start.
    if (state == state_) return;
    state_ = state;
    apply();
}

void LiveDot::apply() {
    bool wantSpark = agent_ && ludrel::agentTraits(*agent_).look.runningSpark && state_ == LiveState::running;
    if (wantSpark && !spark_) {
        spark_ = new ClaudeSpark(size_ * LiveDotLook::frameRatio, this);
        spark_->setGeometry(rect());
        spark_->show();
    } else if (!wantSpark && spark_) {
        delete spark_;
        spark_ = nullptr;
    }
    tip(this, LiveDotLook::text(state_));
    setAccessibleName(LiveDotLook::text(state_));
    // A new colour or period restarts the pulse from its beginning.
    pulse_->stop();
    phase_ = -1;
    updateAnimation();
    update();
}

void LiveDot::updateAnimation() {
    bool want = !spark_ && LiveDotLook::pulses(state_) && gate_->open();
    int duration = int(std::lround(LiveDotLook::period(state_) * 1000));
    if (want) {
        // A pulse already running at the right duration is left alone, so a repeated gate callback
        // does not make it jump.
        if (pulse_->state() != QAbstractAnimation::Running || pulse_->duration() != duration) {
            pulse_->stop();
            pulse_->setDuration(duration);
            pulse_->start();
        }
    } else if (pulse_->state() == QAbstractAnimation::Running) {
        pulse_->stop();
        phase_ = -1;
        update();
    }
}

bool LiveDot::pulsing() const { return pulse_->state() == QAbstractAnimation::Running; }

double LiveDot::pulsePeriod() const { return pulsing() ? pulse_->duration() / 1000.0 : 0; }

void LiveDot::paintEvent(QPaintEvent*) {
    if (spark_) return;
    QPainter p(this);
    LiveDotLook::paint(p, QRectF(rect()), state_, size_, pulsing() ? phase_ : -1);
}

}  // namespace corvane

/*
 * Holds a whole number on a grid of steps counted from the minimum, and converts between it and
 * pixels for painting and the mouse. `clamped` puts each new value on the grid before `setValue`
 * or `choose` stores it; user input goes through `choose`, the one that emits. `knobX` and
 * `valueAt` are inverses over the same span, so a change to one needs the same change in the
 * other.
 */
#include "Corvane/Views/Components/StepSlider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "CorvaneTheme/AgentTheme.h"

namespace corvane {

// A maximum below the minimum is raised to it and a step below 1 becomes 1, so `clamped` never
// divides by zero.
StepSlider::StepSlider(int minimum, int maximum, int step, int value, QWidget* parent)
    : QWidget(parent), min_(minimum), max_(std::max(minimum, maximum)), step_(std::max(1, step)), value_(minimum) {
    value_ = clamped(value);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize StepSlider::sizeHint() const { return QSize(180, 22); }

int StepSlider::clamped(int value) const {
    const int steps = int(std::lround(double(value - min_) / step_));
    // The upper bound is the last step that fits, not always `max_`: from 0 to 10 by 3, a value of
    // 5 becomes 6 and 10 becomes 9.
    return std::clamp(min_ + steps * step_, min_, min_ + (max_ - min_) / step_ * step_);
}

void StepSlider::setValue(int value) {
    const int v = clamped(value);
    if (v == value_) return;
    value_ = v;
    update();
}

void StepSlider::choose(int value) {
    const int v = clamped(value);
    if (v == value_) return;
    value_ = v;
    update();
    // Emitted after the value is stored, so a slot that passes it back to `setValue` finds no
    // change and stops there.
    Q_EMIT chosen(v);
}

double StepSlider::knobX(int value) const {
    const double span = std::max(1.0, width() - kKnob);
    // A range of a single value would divide by zero; its knob rests at the left end.
    const double f = max_ == min_ ? 0 : double(value - min_) / (max_ - min_);
    return kKnob / 2 + f * span;
}

int StepSlider::valueAt(double x) const {
    const double span = std::max(1.0, width() - kKnob);
    // A drag past either end holds at that end. At width 180 the span is 164, so x = 90 gives 0.5,
    // which is 5 in a range of 0 to 10, before it goes to the nearest step.
    const double f = std::clamp((x - kKnob / 2) / span, 0.0, 1.0);
    return clamped(min_ + int(std::lround(f * (max_ - min_))));
}

void StepSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    const double y = height() / 2.0;
    const double fade = isEnabled() ? 1.0 : 0.45;
    QColor track = t.inset.in(a), fill = t.accent.in(a), edge = t.borderStrong.in(a);
    // Multiplies the alpha, so a theme colour that is already translucent stays so in proportion.
    for (QColor* c : {&track, &fill, &edge}) c->setAlphaF(c->alphaF() * fade);
    const double left = kKnob / 2, right = width() - kKnob / 2;
    p.setPen(QPen(edge, 0.6));
    p.setBrush(track);
    p.drawRoundedRect(QRectF(left, y - 2, right - left, 4), 2, 2);
    const double x = knobX(value_);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(left, y - 2, x - left, 4), 2, 2);
    // A tick under each step.
    p.setBrush(edge);
    for (int v = min_; v <= max_; v += step_) p.drawEllipse(QPointF(knobX(v), y + 7), 0.9, 0.9);
    p.setPen(QPen(hasFocus() ? fill : edge, hasFocus() ? 1.5 : 0.6));
    QColor knob(Qt::white);
    knob.setAlphaF(isEnabled() ? 1.0 : 0.7);
    p.setBrush(knob);
    p.drawEllipse(QPointF(x, y), kKnob / 2 - 1, kKnob / 2 - 1);
}

void StepSlider::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    choose(valueAt(e->position().x()));
}

void StepSlider::mouseMoveEvent(QMouseEvent* e) {
    // Move events carry the held buttons in `buttons()`; their `button()` is always none.
    if (e->buttons() & Qt::LeftButton) choose(valueAt(e->position().x()));
}

// Steps past an end are held by `clamped`, so they change and emit nothing. Keys not listed go to
// the base class.
void StepSlider::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Left:
        case Qt::Key_Down: choose(value_ - step_); break;
        case Qt::Key_Right:
        case Qt::Key_Up: choose(value_ + step_); break;
        case Qt::Key_PageDown: choose(value_ - 2 * step_); break;
        case Qt::Key_PageUp: choose(value_ + 2 * step_); break;
        case Qt::Key_Home: choose(min_); break;
        // Lands on the last step that fits, which may lie below `max_`.
        case Qt::Key_End: choose(max_); break;
        default: QWidget::keyPressEvent(e); return;
    }
}

}  // namespace corvane

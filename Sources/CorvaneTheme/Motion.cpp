/*
 * Models each spring with the closed-form position of a damped oscillator and hands it to Qt as an
 * easing curve. The curve spreads progress 0 to 1 over durationMs(), so an animation moves at the
 * spring's own speed only if it runs for that long.
 */
#include "CorvaneTheme/Motion.h"

#include <cmath>

namespace corvane {
namespace {

constexpr double kPi = 3.14159265358979323846;

// At zeta 1 the damped frequency wd would be 0 and the division by it would fail, so critical
// damping has its own formula, which also serves values above 1.
double springValue(double response, double zeta, double t) {
    double w = 2 * kPi / response;
    if (zeta >= 1.0) return 1 - std::exp(-w * t) * (1 + w * t);
    double wd = w * std::sqrt(1 - zeta * zeta);
    return 1 - std::exp(-zeta * w * t) * (std::cos(wd * t) + (zeta * w / wd) * std::sin(wd * t));
}

// Keeps the last moment outside the band, not the first inside it, because an underdamped spring
// overshoots and can leave the band again. The scan ends at 5 s.
double settle(double response, double zeta) {
    double t = 0, step = 0.001, last = 0;
    for (; t < 5; t += step)
        if (std::abs(springValue(response, zeta, t) - 1) > 0.001) last = t;
    return last + step;
}

// Easing curves take plain function pointers, so each spring gets its own.
template <int Which>
qreal eased(qreal p);

const Spring kSnappy{0.28, 0.83};
const Spring kSmooth{0.42, 1.0};
const Spring kSpring{0.38, 0.82};
const Spring kPinSwitch{0.3, 1.0};
const Spring kPresentation{0.3, 0.86};

const Spring& byIndex(int i) {
    return i == 0 ? kSnappy : i == 1 ? kSmooth : i == 2 ? kSpring : i == 3 ? kPinSwitch : kPresentation;
}

template <int Which>
qreal eased(qreal p) {
    const Spring& s = byIndex(Which);
    if (p >= 1) return 1;
    return s.value(p * s.durationMs() / 1000.0);
}

}  // namespace

double Spring::value(double t) const { return springValue(response, damping, t); }

int Spring::durationMs() const {
    return int(std::ceil(settle(response, damping) * 1000));
}

QEasingCurve Spring::curve() const {
    QEasingCurve c;
    // Matched by address, since a plain function pointer cannot carry the numbers: a copy of a
    // spring gets the cubic ease-out.
    if (this == &kSnappy) c.setCustomType(&eased<0>);
    else if (this == &kSmooth) c.setCustomType(&eased<1>);
    else if (this == &kSpring) c.setCustomType(&eased<2>);
    else if (this == &kPinSwitch) c.setCustomType(&eased<3>);
    else if (this == &kPresentation) c.setCustomType(&eased<4>);
    else c = QEasingCurve(QEasingCurve::OutCubic);
    return c;
}

const Spring& Motion::snappy() { return kSnappy; }
const Spring& Motion::smooth() { return kSmooth; }
const Spring& Motion::spring() { return kSpring; }
const Spring& Motion::pinSwitch() { return kPinSwitch; }
const Spring& Motion::presentation() { return kPresentation; }

}  // namespace corvane

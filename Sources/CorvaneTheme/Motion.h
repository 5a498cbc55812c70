#pragma once
// The three springs the whole interface moves with, and the short ease-outs of state changes.
//
// A spring is a damped oscillator of unit mass with stiffness (2*pi/response)^2 and damping
// 4*pi*damping/response, released from 0 towards 1. Qt animates with easing curves over a fixed
// duration, so each spring becomes a curve over the time it takes to settle within 0.1 %.

#include <QEasingCurve>

namespace corvane {

struct Spring {
    double response;  // seconds: period of the undamped oscillation
    double damping;   // fraction of critical damping; 1 has no overshoot

    // Position at time t (seconds) of a spring released from 0 towards 1.
    double value(double t) const;
    // Time until the motion stays within 0.001 of its target, in milliseconds.
    int durationMs() const;
    QEasingCurve curve() const;
};

namespace Motion {
const Spring& snappy();  // 0.28 s, 0.83: toasts shown, filters, selection pill, cards, palette
const Spring& smooth();  // 0.42 s, 1.0: toasts hidden, usage-bar fills
const Spring& spring();  // 0.38 s, 0.82: onboarding, what-is-new banner
const Spring& pinSwitch();  // 0.3 s, 1.0: the menu bar's shown account or limits switching after a pin
const Spring& presentation();  // 0.3 s, 0.86: overlay cards coming in
// The short ease-out of a state change (pressed looks, check toggles, chart cards), in milliseconds.
inline QEasingCurve easeOut() { return QEasingCurve(QEasingCurve::OutCubic); }
}  // namespace Motion

}  // namespace corvane

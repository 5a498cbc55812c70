/*
 * Holds the current toast and a single-shot timer that clears it; views follow through changed(),
 * emitted after the state is updated. Windows carry the toaster as a dynamic property.
 */
#include "Corvane/Views/Overlay/Toaster.h"

#include <QTextBoundaryFinder>
#include <QTimer>
#include <QVariant>
#include <algorithm>
#include <cmath>

namespace corvane {

namespace {
int graphemes(const QString& s) {
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
    int n = 0;
    while (f.toNextBoundary() > 0) ++n;
    return n;
}
}  // namespace

namespace {
constexpr const char* kWindowToaster = "corvToaster";
}

void Toaster::attach(QWidget* window, Toaster* toaster) {
    window->setProperty(kWindowToaster, QVariant::fromValue(static_cast<QObject*>(toaster)));
}

Toaster* Toaster::of(const QWidget* window) {
    // Looks at the top-level window, so any widget inside it may be passed.
    return window ? qobject_cast<Toaster*>(window->window()->property(kWindowToaster).value<QObject*>()) : nullptr;
}

Toaster::Toaster() {
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &Toaster::hide);
}

double Toaster::hideDelay(const QString& message, bool hasAction) {
    double base = hasAction ? 6.0 : 3.5;
    // Without an action, 20 characters give 3.2 and are raised to 3.5 seconds, 60 give 5.6, and
    // 150 give 11, cut to 9.
    return std::min(9.0, std::max(base, 2.0 + 0.06 * graphemes(message)));
}

void Toaster::show(const QString& message, Kind kind, std::optional<Action> action) {
    message_ = message;
    kind_ = kind;
    action_ = std::move(action);
    timer_->stop();
    timer_->start(int(std::lround(hideDelay(message, action_.has_value()) * 1000)));
    Q_EMIT changed();
}

void Toaster::hide() {
    message_.reset();
    action_.reset();  // the kind stays until the next show
    Q_EMIT changed();
}

void Toaster::dismiss() {
    timer_->stop();
    hide();
}

void Toaster::runAction() {
    if (!action_) return;
    // Copied first, because dismiss() resets action_ and would destroy the function before it
    // runs.
    auto run = action_->run;
    dismiss();
    if (run) run();
}


}  // namespace corvane

#include "Corvane/Store/Scheduler.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMetaObject>
#include <QObject>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "CorvaneTheme/WorkerPool.h"

namespace corvane {

QtScheduler::QtScheduler(QObject* context) : context_(context) {}

QtScheduler::~QtScheduler() { close(); }

bool QtScheduler::close(std::chrono::steady_clock::time_point until) {
    {
        std::lock_guard lock(mutex_);
        if (!context_) return true;
        context_ = nullptr;
    }
    // Nothing can be posted or started any more; what runs now finishes before the state it captured
    // goes.
    if (until == std::chrono::steady_clock::time_point::max()) {
        workerPool().waitForDone();
        return true;
    }
    using namespace std::chrono;
    const auto left = duration_cast<milliseconds>(until - steady_clock::now()).count();
    return workerPool().waitForDone(int(std::clamp<int64_t>(left, 0, 1'000'000)));
}

double QtScheduler::now() const { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

double QtScheduler::uptime() const {
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(timer.nsecsElapsed()) / 1e9;
}

TimerHandle QtScheduler::after(double seconds, std::function<void()> fn) {
    auto token = std::make_shared<TimerToken>();
    QObject* context = context_;  // written only on the main thread, by `close`
    if (!context) return token;
    const int ms = (seconds > 0 && std::isfinite(seconds)) ? int(std::min(seconds * 1000.0, 2.0e9)) : 0;
    QTimer::singleShot(ms, Qt::PreciseTimer, context, [token, fn = std::move(fn)] {
        if (!token->cancelled()) fn();
    });
    return token;
}

void QtScheduler::post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    if (context_) QMetaObject::invokeMethod(context_, std::move(fn), Qt::QueuedConnection);
}

void QtScheduler::background(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    if (context_) workerPool().start(std::move(work));
}

void QtScheduler::backgroundLow(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    if (context_) workerPool().start(std::move(work), -1);
}

bool QtScheduler::appActive() const { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

}  // namespace corvane

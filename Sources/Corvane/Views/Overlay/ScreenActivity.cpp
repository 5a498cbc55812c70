/*
 * Keeps one activity object per screen key and passes each clock tick to the active ones. A screen
 * widget carries its activity as a dynamic property, which widgets inside it find by walking up
 * their parents. Listeners hear about changes of the active state and of the time through signals.
 */
#include "Corvane/Views/Overlay/ScreenActivity.h"

#include <QDateTime>
#include <QPainter>
#include <QTimer>
#include <QVariant>
#include <cmath>
#include <unordered_map>

#include "CorvaneTheme/AgentTheme.h"

namespace corvane {

namespace {
double wallNow() { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

std::unordered_map<std::string, ScreenActivity*>& activitiesByName() {
    static std::unordered_map<std::string, ScreenActivity*> map;
    return map;
}

double& sharedClock() {
    static double c = wallNow();
    return c;
}

constexpr const char* kActivityProperty = "corvScreenActivity";
}  // namespace

ScreenActivity::ScreenActivity(double now) : now_(now) {}

ScreenActivity& ScreenActivity::of(const std::string& key) {
    auto& map = activitiesByName();
    auto it = map.find(key);
    if (it != map.end()) return *it->second;
    // Never deleted, so references handed out by of() stay valid.
    auto* a = new ScreenActivity(wallNow());
    map.emplace(key, a);
    return *a;
}

void ScreenActivity::tick(double now) {
    sharedClock() = now;
    for (auto& [key, a] : activitiesByName()) {
        // An inactive screen keeps its old time; after it is activated, the next tick brings it up
        // to date.
        if (a->isActive()) a->setNow(now);
    }
    alwaysActive().setNow(now);
}

double ScreenActivity::clock() { return sharedClock(); }

ScreenActivity& ScreenActivity::alwaysActive() {
    static ScreenActivity* a = new ScreenActivity(wallNow());
    return *a;
}

ScreenActivity* ScreenActivity::forWidget(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kActivityProperty);
        // The nearest marked ancestor wins. The cast is unchecked, so the property may be set only
        // through attach().
        if (v.isValid()) return static_cast<ScreenActivity*>(v.value<QObject*>());
    }
    return nullptr;
}

void ScreenActivity::attach(QWidget* screen, ScreenActivity* activity) {
    screen->setProperty(kActivityProperty, QVariant::fromValue(static_cast<QObject*>(activity)));
}

void ScreenActivity::setActive(bool active) {
    // Setting the same value again emits nothing, so listeners run on real changes only.
    if (active_ == active) return;
    active_ = active;
    Q_EMIT activeChanged(active);
}

void ScreenActivity::setNow(double now) {
    if (now_ == now) return;
    now_ = now;
    Q_EMIT nowChanged(now);
}

void onScreenActivityChange(QWidget* widget, std::function<void(bool)> action) {
    // The widget may not be inside its screen yet when this is called; look it up once it is shown.
    auto hook = [widget, action = std::move(action)]() mutable -> bool {
        ScreenActivity* a = ScreenActivity::forWidget(widget);
        if (!a) return false;
        QObject::connect(a, &ScreenActivity::activeChanged, widget, action);
        return true;
    };
    if (hook()) return;
    auto* probe = new QTimer(widget);
    probe->setSingleShot(true);
    QObject::connect(probe, &QTimer::timeout, widget, [probe, hook]() mutable {
        if (!hook()) {
            // Tries again every 200 ms until the widget has a screen above it. The timer is the
            // widget's child, so the attempts end with the widget at the latest.
            probe->start(200);
        } else {
            probe->deleteLater();
        }
    });
    probe->start(0);
}

}  // namespace corvane

#include "Corvane/App/QtTrayBackend.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QSystemTrayIcon>

#include "Corvane/App/X11TrayManager.h"

namespace corvane {

namespace {
const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

// Whether a host has registered with the watcher on `bus`.
bool watcherHasHost(QDBusConnection& bus) {
    if (!bus.isConnected() || !bus.interface()) return false;
    if (!bus.interface()->isServiceRegistered(kWatcher)) return false;
    QDBusInterface watcher(kWatcher, kWatcherPath, kWatcher, bus);
    watcher.setTimeout(1000);
    const QVariant host = watcher.property("IsStatusNotifierHostRegistered");
    return host.isValid() && host.toBool();
}
}  // namespace

QtTrayBackend::QtTrayBackend(QObject* parent) : QtTrayBackend(Seams{QDBusConnection::sessionBus(), {}}, parent) {}

QtTrayBackend::QtTrayBackend(Seams seams, QObject* parent)
    : TrayBackend(parent), bus_(std::move(seams.bus)), x11Tray_(std::move(seams.x11Tray)),
      x11Colors_(std::move(seams.x11Colors)) {
    if (bus_.isConnected()) {
        watcher_ = new QDBusServiceWatcher(kWatcher, bus_,
                                           QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration,
                                           this);
        connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, &QtTrayBackend::recheck);
        connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, &QtTrayBackend::recheck);
        for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
            bus_.connect(kWatcher, kWatcherPath, kWatcher, QString::fromLatin1(signal), this, SLOT(recheck()));
    }
    if (!x11Tray_) {
        x11_ = new X11TrayManager(this);
        connect(x11_, &X11TrayManager::arrived, this, &QtTrayBackend::recheck);
        x11Tray_ = [x11 = x11_] { return x11->owned(); };
        if (!x11Colors_) x11Colors_ = [x11 = x11_] { return x11->colors(); };
    }
    if (hostThere()) available_ = QSystemTrayIcon::isSystemTrayAvailable();
}

QtTrayBackend::~QtTrayBackend() { delete item_.data(); }

bool QtTrayBackend::hostThere() {
    QDBusConnection bus = bus_;
    statusNotifier_ = watcherHasHost(bus);
    return statusNotifier_ || (x11Tray_ && x11Tray_());
}

void QtTrayBackend::recheck() {
    const bool was = available_;
    // Qt is asked only now that a host is there: asked before, it would settle on a tray kind
    // that no host later serves.
    available_ = hostThere() ? QSystemTrayIcon::isSystemTrayAvailable() : false;
    if (!available_ && item_) {
        // The host went: the item goes with it and comes back anew with the next host.
        delete item_.data();
    }
    if (available_ && shown_ && !item_) build();
    if (was != available_) Q_EMIT hostChanged();
}

void QtTrayBackend::build() {
    item_ = new QSystemTrayIcon(icon_, this);
    item_->setToolTip(toolTip_);
    connect(item_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A double click arrives after its first click: acting on it would close what that opened.
        if (reason == QSystemTrayIcon::DoubleClick) return;
        if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) point_.reset();
        else point_ = QCursor::pos();
        Q_EMIT activated();
    });
    item_->show();
}

void QtTrayBackend::setShown(bool shown) {
    shown_ = shown;
    if (shown && available_ && !item_) build();
    if (!shown && item_) delete item_.data();
}

std::optional<QRect> QtTrayBackend::itemRect() const {
    if (!item_) return std::nullopt;
    // A StatusNotifierItem's host keeps its place to itself: Qt gives an empty rectangle.
    const QRect rect = item_->geometry();
    if (rect.isEmpty()) return std::nullopt;
    return rect;
}

std::optional<TrayColors> QtTrayBackend::hostColors() const {
    // A StatusNotifier host says no colours: its item's icon is named for the icon theme instead.
    if (!available_ || statusNotifier_) return std::nullopt;
    return x11Colors_ ? x11Colors_() : std::nullopt;
}

void QtTrayBackend::setIcon(const QIcon& icon) {
    icon_ = icon;
    if (item_) item_->setIcon(icon);
}

void QtTrayBackend::setToolTip(const QString& text) {
    toolTip_ = text;
    if (item_) item_->setToolTip(text);
}

}  // namespace corvane

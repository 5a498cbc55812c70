#include "Corvane/App/DesktopTrayBackend.h"

#include <QCursor>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusServiceWatcher>
#include <QGuiApplication>

#include "Corvane/App/StatusNotifierItem.h"
#include "Corvane/App/X11TrayManager.h"
#include "Corvane/App/XEmbedTrayIcon.h"

namespace corvane {

namespace {
const QString kTrayWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kTrayWatcherPath = QStringLiteral("/StatusNotifierWatcher");

// Whether a host has registered with the watcher on `bus`.
bool watcherHasHost(QDBusConnection& bus) {
    if (!bus.isConnected() || !bus.interface()) return false;
    if (!bus.interface()->isServiceRegistered(kTrayWatcher)) return false;
    QDBusInterface watcher(kTrayWatcher, kTrayWatcherPath, kTrayWatcher, bus);
    watcher.setTimeout(1000);
    const QVariant host = watcher.property("IsStatusNotifierHostRegistered");
    return host.isValid() && host.toBool();
}
}  // namespace

DesktopTrayBackend::DesktopTrayBackend(QObject* parent) : DesktopTrayBackend(QDBusConnection::sessionBus(), parent) {}

DesktopTrayBackend::DesktopTrayBackend(QDBusConnection bus, QObject* parent) : TrayBackend(parent), bus_(std::move(bus)) {
    if (bus_.isConnected()) {
        watcher_ = new QDBusServiceWatcher(kTrayWatcher, bus_,
                                           QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration,
                                           this);
        connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] {
            const bool had = item_ != nullptr;
            recheck();
            // A watcher that starts anew knows nothing of the item it did not make again.
            if (had && item_) item_->registerWithWatcher();
        });
        connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, &DesktopTrayBackend::recheck);
        for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
            bus_.connect(kTrayWatcher, kTrayWatcherPath, kTrayWatcher, QString::fromLatin1(signal), this, SLOT(recheck()));
    }
    x11_ = new X11TrayManager(this);
    connect(x11_, &X11TrayManager::arrived, this, &DesktopTrayBackend::recheck);
    connect(x11_, &X11TrayManager::left, this, &DesktopTrayBackend::recheck);
    host_ = lookForHost();
}

DesktopTrayBackend::~DesktopTrayBackend() = default;

DesktopTrayBackend::Host DesktopTrayBackend::lookForHost() {
    if (watcherHasHost(bus_)) return Host::statusNotifier;
    if (x11_->owned()) return Host::x11;
    return Host::none;
}

void DesktopTrayBackend::recheck() {
    const Host was = host_;
    host_ = lookForHost();
    // Another tray manager in the place of the one the icon docked with takes the icon anew.
    const bool newTray = host_ == Host::x11 && icon_ && x11_->owner() != dockedWith_;
    const bool moved = was != host_ || newTray;
    if (moved) tearDown();
    if (shown_ && !item_ && !icon_) build();
    if (moved) Q_EMIT hostChanged();
}

void DesktopTrayBackend::build() {
    if (host_ == Host::statusNotifier) {
        item_ = std::make_unique<StatusNotifierItem>(bus_);
        item_->setIcon(iconImage_);
        item_->setToolTip(toolTip_);
        // The host's point is in its own space, often 0,0: the pointer says where the click was.
        connect(item_.get(), &StatusNotifierItem::activated, this, [this] {
            if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) clicked(std::nullopt);
            else clicked(QCursor::pos());
        });
        item_->registerWithWatcher();
    } else if (host_ == Host::x11) {
        icon_ = std::make_unique<XEmbedTrayIcon>(*x11_);
        icon_->setIcon(iconImage_);
        icon_->setToolTip(toolTip_);
        connect(icon_.get(), &XEmbedTrayIcon::activated, this, [this](QPoint at) { clicked(at); });
        // A tray that gives the icon back may be leaving, or may have been replaced.
        connect(icon_.get(), &XEmbedTrayIcon::undocked, this, &DesktopTrayBackend::recheck, Qt::QueuedConnection);
        dockedWith_ = x11_->owner();
        icon_->dock();
    }
}

void DesktopTrayBackend::tearDown() {
    item_.reset();
    icon_.reset();
    dockedWith_ = 0;
}

void DesktopTrayBackend::clicked(std::optional<QPoint> at) {
    point_ = at;
    Q_EMIT activated();
}

void DesktopTrayBackend::setShown(bool shown) {
    shown_ = shown;
    if (!shown) tearDown();
    else if (!item_ && !icon_) build();
}

std::optional<QRect> DesktopTrayBackend::itemRect() const {
    // A StatusNotifier host keeps the item's place to itself.
    return icon_ ? icon_->screenRect() : std::nullopt;
}

std::optional<TrayColors> DesktopTrayBackend::hostColors() const {
    // A StatusNotifier host says no colours: its item's icon is named for the icon theme instead.
    return host_ == Host::x11 ? x11_->colors() : std::nullopt;
}

void DesktopTrayBackend::setIcon(const QIcon& icon) {
    iconImage_ = icon;
    if (item_) item_->setIcon(icon);
    if (icon_) icon_->setIcon(icon);
}

void DesktopTrayBackend::setToolTip(const QString& text) {
    toolTip_ = text;
    if (item_) item_->setToolTip(text);
    if (icon_) icon_->setToolTip(text);
}

}  // namespace corvane

#include "Support/FakeStatusWatcher.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusPendingCall>

namespace corvane::testing {

namespace {
const QString kService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kPath = QStringLiteral("/StatusNotifierWatcher");
}  // namespace

FakeStatusWatcher::FakeStatusWatcher() = default;

// The object comes home to the main thread before its thread ends: an object whose thread is gone
// cannot be destroyed safely while the bus still watches it.
FakeStatusWatcher::~FakeStatusWatcher() {
    leave();
    if (thread_.isRunning()) {
        QThread* home = QCoreApplication::instance()->thread();
        QMetaObject::invokeMethod(this, [this, home] { moveToThread(home); }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
}

// The connection stays open: it still watches this object until the object is destroyed, and the
// next watcher of the process takes it up again.
void FakeStatusWatcher::leave() {
    if (left_) return;
    left_ = true;
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
    bus.unregisterService(kService);
    bus.unregisterObject(kPath);
}

bool FakeStatusWatcher::start() {
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
    // Registered from here, then moved to its thread, where the bus's calls reach it.
    const bool up = bus.isConnected() &&
                    bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                                                        QDBusConnection::ExportAllSignals) &&
                    bus.registerService(kService);
    thread_.start();
    moveToThread(&thread_);
    return up;
}

bool FakeStatusWatcher::hostRegistered() const { return true; }

QStringList FakeStatusWatcher::items() const {
    std::lock_guard lock(mutex_);
    return items_;
}

QStringList FakeStatusWatcher::senders() const {
    std::lock_guard lock(mutex_);
    return senders_;
}

void FakeStatusWatcher::RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
    {
        std::lock_guard lock(mutex_);
        items_ << service;
        senders_ << message.service();
    }
    Q_EMIT StatusNotifierItemRegistered(service);
    // A host reads what it is to show at once: the item's properties (its icon, its tooltip).
    QDBusMessage read = QDBusMessage::createMethodCall(message.service(), QStringLiteral("/StatusNotifierItem"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("GetAll"));
    read << QStringLiteral("org.kde.StatusNotifierItem");
    QDBusConnection(QString::fromLatin1(connectionName)).asyncCall(read);
}

void FakeStatusWatcher::RegisterStatusNotifierHost(const QString&) { Q_EMIT StatusNotifierHostRegistered(); }

}  // namespace corvane::testing

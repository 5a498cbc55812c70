#pragma once
// A StatusNotifierWatcher for tests on a private session bus: it says whether a host is registered,
// records the items that register and reads each one's properties as a host showing it does, and
// announces hosts coming and going. It lives on a thread of its
// own, so that blocking calls from the main thread (the tray backend's and Qt's own) find it awake.

#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <mutex>

namespace corvane::testing {

class FakeStatusWatcher final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    static constexpr const char* connectionName = "fake-status-watcher";

    FakeStatusWatcher();
    ~FakeStatusWatcher() override;
    // Registers the watcher on the session bus; false when that bus is not there.
    bool start();
    // Leaves the bus, as a desktop's tray host does when it ends.
    void leave();

    bool hostRegistered() const;
    QStringList items() const;
    int protocolVersion() const { return 0; }
    // The bus name of the connection each item registered from, in order.
    QStringList senders() const;

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message);
    void RegisterStatusNotifierHost(const QString& service);

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    QThread thread_;
    mutable std::mutex mutex_;
    QStringList items_, senders_;
    bool left_ = false;
};

}  // namespace corvane::testing

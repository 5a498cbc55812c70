/*
 * Sends notifications to the desktop's service and turns clicks back into session ids. The id the
 * server returns for each post links the two directions: one map finds the notification to
 * replace, the other the session to open. Both are filled when the reply arrives and cleared when
 * the server reports the notification closed.
 */
#include "Corvane/Store/DBusNotificationSink.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QStringList>
#include <QVariantMap>

namespace corvane {

namespace {
const char* kService = "org.freedesktop.Notifications";
const char* kPath = "/org/freedesktop/Notifications";
const char* kInterface = "org.freedesktop.Notifications";
}  // namespace

DBusNotificationSink::DBusNotificationSink(QObject* parent) : NotificationSink(parent) {}

// The first answer, yes or no, is kept for the life of the object, so the blocking call below runs
// at most once and waits up to 1000 ms.
bool DBusNotificationSink::available() {
    if (available_) return *available_;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        available_ = false;
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "GetServerInformation");
    QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
    available_ = reply.type() == QDBusMessage::ReplyMessage;
    // Signals are subscribed to only once a server has answered, and before the first post, so no
    // click is missed.
    if (*available_ && !connected_) {
        connected_ = true;
        bus.connect(kService, kPath, kInterface, "ActionInvoked", this, SLOT(onActionInvoked(uint, QString)));
        bus.connect(kService, kPath, kInterface, "NotificationClosed", this, SLOT(onClosed(uint, uint)));
    }
    return *available_;
}

void DBusNotificationSink::post(const UserNotification& n) {
    if (!available()) return;
    // An id of 0 asks the server for a new notification.
    uint replaces = 0;
    if (auto it = shownIDs_.find(n.identifier); it != shownIDs_.end()) replaces = it->second;
    QStringList actions;
    // Actions are pairs of key and label; "default" is the key sent when the notification itself
    // is clicked.
    if (n.sessionID) actions << "default" << "Open";
    QVariantMap hints;
    hints.insert("sound-name", QStringLiteral("message-new-instant"));
    hints.insert("desktop-entry", QStringLiteral("tovarin"));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
    // Notify fixes the order and types of these arguments, hence the uint id and the int timeout;
    // -1 leaves the expiry to the server.
    call << QStringLiteral("Tovarin") << replaces << QString() << n.title << n.body << actions << hints << int(-1);
    // The server's id routes a later click to the session; it arrives without blocking the caller.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    // The identifier and session are captured by value, because the reference `n` may be gone when
    // the reply comes.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, identifier = n.identifier, session = n.sessionID](QDBusPendingCallWatcher* w) {
                QDBusPendingReply<uint> reply = *w;
                if (!reply.isError()) {
                    shownIDs_[identifier] = reply.value();
                    if (session) sessionByServerID_[reply.value()] = *session;
                }
                w->deleteLater();
            });
}

void DBusNotificationSink::onActionInvoked(uint id, const QString& action) {
    if (action != "default" && action != "Open") return;
    auto it = sessionByServerID_.find(id);
    // Ids without an entry, such as those of notifications posted without a session, are ignored.
    if (it == sessionByServerID_.end()) return;
    Q_EMIT sessionActivated(it->second);
}

void DBusNotificationSink::onClosed(uint id, uint) {
    sessionByServerID_.erase(id);
    // This map is keyed by identifier, so the closed id is searched for by value. After id 7
    // closes, the next post under its identifier sends 0 rather than 7.
    for (auto it = shownIDs_.begin(); it != shownIDs_.end();) {
        if (it->second == id) it = shownIDs_.erase(it);
        else ++it;
    }
}

}  // namespace corvane

#pragma once
// Where the application's notifications go: an interface, so tests can use a fake; the running
// application posts to the desktop's notification service (DBusNotificationSink).

#include <QObject>
#include <QString>
#include <optional>

namespace corvane {

struct UserNotification {
    QString identifier;
    QString title;
    QString body;
    // The session a click opens; none for limit notifications.
    std::optional<QString> sessionID;
};

// Where notifications go. `available` tells whether a notification service answers.
class NotificationSink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool available() = 0;
    virtual void post(const UserNotification& notification) = 0;

Q_SIGNALS:
    // The user clicked the notification that carried this session id.
    void sessionActivated(const QString& sessionID);
};

}  // namespace corvane

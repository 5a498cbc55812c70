#pragma once
// Notifications through the desktop's notification service (org.freedesktop.Notifications on the
// session bus); a click on one that carries a session reports the session.

#include <map>
#include <optional>

#include "Corvane/Store/NotificationSink.h"

namespace corvane {

// The freedesktop notification service on the session bus. A notification posted again under the
// same identifier replaces the shown one.
class DBusNotificationSink final : public NotificationSink {
    Q_OBJECT
public:
    explicit DBusNotificationSink(QObject* parent = nullptr);
    bool available() override;
    void post(const UserNotification& notification) override;

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& action);
    void onClosed(uint id, uint reason);

private:
    std::optional<bool> available_;
    bool connected_ = false;
    std::map<QString, uint> shownIDs_;          // identifier -> server id
    std::map<uint, QString> sessionByServerID_;  // server id -> session id
};

}  // namespace corvane

#pragma once
// The application's two notifications: a session that finished its work and a rate limit that
// crossed a warning threshold. They go to the desktop's notification service
// (org.freedesktop.Notifications over D-Bus) through a small sink interface, so tests can use a
// fake; a click on a finished-session notification opens the session.

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <optional>

#include "Corvane/Store/CoreModel.h"

namespace corvane {

class Preferences;
class AccountsService;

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

class Notifier final : public QObject {
    Q_OBJECT
public:
    Notifier(Preferences& prefs, AccountsService& accounts, NotificationSink& sink, std::function<double()> clock,
             QObject* parent = nullptr);

    // Called once at launch.
    void setUp();
    // On Linux there is no permission prompt: notifications are allowed when the service answers.
    void askPermission();
    bool authorized() const { return authorized_; }

    void sessionFinished(const ludrel::SessionSummary& session, double duration);
    void limitCrossed(const ludrel::LimitWindow& window, double threshold);

    // What a click on a session's notification does (the application opens the session).
    void setOpenSession(std::function<void(const QString&)> open) { openSession_ = std::move(open); }
    const std::map<std::string, double>& lastLimitAlert() const { return lastLimitAlert_; }
    // Forgets what was announced for a window (it reset), so its next crossing is announced again.
    void clearLimitAlert(const std::string& windowKey) { lastLimitAlert_.erase(windowKey); }

private:
    bool available();

    Preferences& prefs_;
    AccountsService& accounts_;
    NotificationSink& sink_;
    std::function<double()> clock_;
    std::function<void(const QString&)> openSession_;
    bool authorized_ = false;
    std::map<std::string, double> lastLimitAlert_;
};

}  // namespace corvane

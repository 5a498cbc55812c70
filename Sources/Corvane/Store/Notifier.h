#pragma once
// The application's two notifications: a session that finished its work and a rate limit that
// crossed a warning threshold. They go to a NotificationSink (the desktop's notification service in the
// running application, a fake in tests); a click on a finished-session notification opens the session.

#include <QObject>
#include <QString>
#include <functional>
#include <map>

#include "Corvane/Store/CoreModel.h"
#include "Corvane/Store/NotificationSink.h"

namespace corvane {

class Preferences;
class AccountsService;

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
    // Whether the desktop's notification service answers.
    bool available();

    void sessionFinished(const ludrel::SessionSummary& session, double duration);
    void limitCrossed(const ludrel::LimitWindow& window, double threshold);

    // What a click on a session's notification does (the application opens the session).
    void setOpenSession(std::function<void(const QString&)> open) { openSession_ = std::move(open); }
    const std::map<std::string, double>& lastLimitAlert() const { return lastLimitAlert_; }
    // Forgets what was announced for a window (it reset), so its next crossing is announced again.
    void clearLimitAlert(const std::string& windowKey) { lastLimitAlert_.erase(windowKey); }

private:

    Preferences& prefs_;
    AccountsService& accounts_;
    NotificationSink& sink_;
    std::function<double()> clock_;
    std::function<void(const QString&)> openSession_;
    bool authorized_ = false;
    std::map<std::string, double> lastLimitAlert_;
};

}  // namespace corvane

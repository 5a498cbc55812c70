#include "Corvane/Store/Notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDateTime>
#include <QVariantMap>
#include <cmath>

#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/AccountsService.h"
#include "Corvane/Theme/Fmt.h"

namespace corvane {

namespace {
const char* kService = "org.freedesktop.Notifications";
const char* kPath = "/org/freedesktop/Notifications";
const char* kInterface = "org.freedesktop.Notifications";

QString q(const std::string& s) { return QString::fromStdString(s); }

QString agentShortName(ludrel::AgentID agent) {
    const ludrel::AgentProvider* reader = ludrel::ProviderRegistry::provider(agent);
    return reader ? q(reader->descriptor().shortName) : QStringLiteral("Agent");
}

// Percent figures are cut towards zero, as a whole number.
QString whole(double v) {
    if (!std::isfinite(v)) return "0";
    return QString::number(static_cast<long long>(std::trunc(v)));
}
}  // namespace

// ---- the D-Bus sink ----

DBusNotificationSink::DBusNotificationSink(QObject* parent) : NotificationSink(parent) {}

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
    if (*available_ && !connected_) {
        connected_ = true;
        bus.connect(kService, kPath, kInterface, "ActionInvoked", this, SLOT(onActionInvoked(uint, QString)));
        bus.connect(kService, kPath, kInterface, "NotificationClosed", this, SLOT(onClosed(uint, uint)));
    }
    return *available_;
}

void DBusNotificationSink::post(const UserNotification& n) {
    if (!available()) return;
    uint replaces = 0;
    if (auto it = shownIDs_.find(n.identifier); it != shownIDs_.end()) replaces = it->second;
    QStringList actions;
    if (n.sessionID) actions << "default" << "Open";
    QVariantMap hints;
    hints.insert("sound-name", QStringLiteral("message-new-instant"));
    hints.insert("desktop-entry", QStringLiteral("tovarin"));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
    call << QStringLiteral("Tovarin") << replaces << QString() << n.title << n.body << actions << hints << int(-1);
    // The server's id routes a later click to the session; it arrives without blocking the caller.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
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
    if (it == sessionByServerID_.end()) return;
    Q_EMIT sessionActivated(it->second);
}

void DBusNotificationSink::onClosed(uint id, uint) {
    sessionByServerID_.erase(id);
    for (auto it = shownIDs_.begin(); it != shownIDs_.end();) {
        if (it->second == id) it = shownIDs_.erase(it);
        else ++it;
    }
}

// ---- the notifier ----

Notifier::Notifier(Preferences& prefs, AccountsService& accounts, NotificationSink& sink, std::function<double()> clock,
                   QObject* parent)
    : QObject(parent), prefs_(prefs), accounts_(accounts), sink_(sink), clock_(std::move(clock)) {
    connect(&sink_, &NotificationSink::sessionActivated, this, [this](const QString& id) {
        if (openSession_) openSession_(id);
    });
}

bool Notifier::available() { return sink_.available(); }

void Notifier::setUp() {
    if (!available()) return;
    if (prefs_.onboarded() && (prefs_.notifyFinished() || prefs_.notifyLimits())) askPermission();
}

void Notifier::askPermission() {
    if (!available() || prefs_.scripted()) return;
    authorized_ = true;
}

void Notifier::sessionFinished(const ludrel::SessionSummary& session, double duration) {
    if (!prefs_.notifyFinished()) return;
    const QString name = agentShortName(session.agent);
    const long long seconds = static_cast<long long>(std::floor(clock_()));
    UserNotification n;
    n.identifier = "finished-" + q(session.id()) + "-" + QString::number(seconds);
    n.title = name + " finished · " + q(session.projectName());
    n.body = q(ludrel::TextClean::oneLine(session.title, 90)) + " — worked " + Fmt::duration(duration);
    n.sessionID = q(session.id());
    if (available() && authorized_) sink_.post(n);
}

void Notifier::limitCrossed(const ludrel::LimitWindow& window, double threshold) {
    if (!prefs_.notifyLimits()) return;
    const std::string accountID = ludrel::AccountTag::id(window.agent, window.account);
    const std::string key = accountID + ":" + window.kind;
    if (auto it = lastLimitAlert_.find(key); it != lastLimitAlert_.end() && it->second >= threshold) return;
    lastLimitAlert_[key] = threshold;

    QString label = agentShortName(window.agent);
    if (accounts_.trackedCount(window.agent) > 1) {
        if (auto account = accounts_.account(accountID)) label += " · " + q(accounts_.visibleName(*account));
    }
    // A reset that lies ahead reads as a countdown; one that has passed reads "now" (a past reading
    // would otherwise say "resets 5m ago").
    QString reset;
    if (window.resetsAt) {
        const double ahead = *window.resetsAt - clock_();
        reset = " · resets " + (ahead >= 1 ? "in " + Fmt::duration(ahead) : QStringLiteral("now"));
    }
    const QString used = whole(window.usedPercent);
    UserNotification n;
    n.identifier = "limit-" + q(key) + "-" + whole(threshold);
    n.title = label + " " + q(window.label) + " at " + used + "%";
    n.body = "You've used " + used + "% of your " + q(window.label).toLower() + " limit" + reset + ".";
    if (available() && authorized_) sink_.post(n);
}

}  // namespace corvane

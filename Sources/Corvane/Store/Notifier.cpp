/*
 * Turns a finished session or a crossed limit into a notification and hands it to the sink. Both
 * paths check the user's preference first, build the text, and post only when the service answers
 * and askPermission has set the authorised flag. Limit alerts also remember the highest threshold
 * announced for each window, which keeps a repeated crossing quiet until clearLimitAlert forgets
 * it.
 */
#include "Corvane/Store/Notifier.h"

#include <QDateTime>
#include <cmath>

#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/AccountsService.h"
#include "CorvaneTheme/Fmt.h"
#include "CorvaneTheme/QtString.h"

namespace corvane {

namespace {

QString agentShortName(ludrel::AgentID agent) {
    const ludrel::AgentProvider* reader = ludrel::ProviderRegistry::provider(agent);
    return reader ? q(reader->descriptor().shortName) : QStringLiteral("Agent");
}

// Percent figures are cut towards zero, as a whole number.
QString whole(double v) {
    // Infinity and NaN are caught first because casting them to an integer is undefined. Otherwise
    // 89.9 gives "89", so a figure never reads higher than what was reached.
    if (!std::isfinite(v)) return "0";
    return QString::number(static_cast<long long>(std::trunc(v)));
}
}  // namespace

Notifier::Notifier(Preferences& prefs, AccountsService& accounts, NotificationSink& sink, std::function<double()> clock,
                   QObject* parent)
    : QObject(parent), prefs_(prefs), accounts_(accounts), sink_(sink), clock_(std::move(clock)) {
    connect(&sink_, &NotificationSink::sessionActivated, this, [this](const QString& id) {
        // The callback is looked up at click time, so setOpenSession may be called after
        // construction; until then a click does nothing.
        if (openSession_) openSession_(id);
    });
}

bool Notifier::available() { return sink_.available(); }

void Notifier::setUp() {
    if (!available()) return;
    // Before onboarding is done the flag stays off here; finishing the onboarding with
    // notifications on calls askPermission itself.
    if (prefs_.onboarded() && (prefs_.notifyFinished() || prefs_.notifyLimits())) askPermission();
}

void Notifier::askPermission() {
    if (!available() || prefs_.scripted()) return;
    authorized_ = true;
}

void Notifier::sessionFinished(const ludrel::SessionSummary& session, double duration) {
    if (!prefs_.notifyFinished()) return;
    const QString name = agentShortName(session.agent());
    // Whole seconds in the identifier keep two finishes of the same session apart, unless both
    // fall within one second.
    const long long seconds = static_cast<long long>(std::floor(clock_()));
    UserNotification n;
    n.identifier = "finished-" + q(session.id()) + "-" + QString::number(seconds);
    n.title = name + " finished · " + q(session.projectName());
    n.body = q(ludrel::TextClean::oneLine(session.title, 90)) + " — worked " + Fmt::duration(duration);
    n.sessionID = q(session.id());
    if (available() && authorized_) sink_.post(n);
}

void Notifier::limitCrossed(const ludrel::LimitWindow& window, double threshold) {
    // A window that names no agent is of no login the user could be told about.
    if (!prefs_.notifyLimits() || !window.agent) return;
    const ludrel::AgentID agent = *window.agent;
    const std::string accountID = *window.accountID();
    const std::string key = window.id();
    // With 75 announced, another 75 is dropped and 90 goes through; after 90, a 75 is dropped as
    // well.
    if (auto it = lastLimitAlert_.find(key); it != lastLimitAlert_.end() && it->second >= threshold) return;
    lastLimitAlert_[key] = threshold;

    QString label = agentShortName(agent);
    // The account is named only when the agent has several tracked, since the agent's name alone
    // is then ambiguous.
    if (accounts_.trackedCount(agent) > 1) {
        if (auto account = accounts_.account(accountID)) label += " · " + q(accounts_.visibleName(*account));
    }
    // A reset that lies ahead reads as a countdown; one that has passed reads "now" (a past reading
    // would otherwise say "resets 5m ago").
    QString reset;
    if (window.resetsAt) {
        // Both values are in seconds. Less than one second ahead already counts as "now", which
        // avoids a countdown of zero.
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

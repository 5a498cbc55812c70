/*
 * Connects the onboarding screens to the running services. Signals from the session feed, the
 * accounts and the retention service lead to recompute, which builds a fresh snapshot and
 * announces it only if it differs from the last. On finishing, the flow replays the user's choices
 * through LiveOnboardingEffects, which writes them to the preferences and services. The retention
 * helpers at the top work only on the statuses they are given.
 */
#include "Corvane/Store/OnboardingState.h"

#include <algorithm>

#include "Corvane/Store/AccountsService.h"
#include "Corvane/Store/AgentStore.h"
#include "Corvane/Store/LimitsService.h"
#include "Corvane/Store/NavigationState.h"
#include "Corvane/Store/Notifier.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/RetentionService.h"
#include "Corvane/Store/SessionFeed.h"
#include "Ludrel/Model/AgentTraits.h"
#include "Ludrel/Util/Text.h"

namespace corvane {

using ludrel::AgentID;
using Status = ludrel::ClaudeRetention::Status;

// ---- the retention choice ----

std::optional<int> OnboardingRetention::existing(const std::vector<Status>& statuses) {
    // Stays empty when no root qualifies, which lets the caller tell "no setting of the user's
    // own" from a number. With roots set to 30 and 365 the result is 365, so preselecting it
    // shortens neither.
    std::optional<int> out;
    for (const Status& s : statuses)
        if (s.isSet && !s.managed) out = std::max(out.value_or(s.days), s.days);
    return out;
}

QString OnboardingRetention::intro(const QString& agent, const std::vector<Status>& statuses) {
    // Takes the smallest count, unlike existing, because the sentence warns about the earliest
    // deletion: with 30 and 365 it speaks of 30 days. Roots without an explicit setting count too,
    // and the default applies when there is no unmanaged root at all.
    std::optional<int> smallest;
    for (const Status& s : statuses)
        if (!s.managed) smallest = std::min(smallest.value_or(s.days), s.days);
    const int days = smallest.value_or(ludrel::ClaudeRetention::defaultDays);
    if (days > 364) return agent + QStringLiteral(" keeps your sessions for ") + RetentionChoice::spoken(days) + ".";
    return agent + QStringLiteral(" deletes a session ") + QString::number(days) +
           QStringLiteral(" days after you last used it. Tovarin keeps a record of every session either way, but only ") +
           agent + QStringLiteral(" keeps the conversation itself.");
}

std::optional<QString> OnboardingRetention::editNote(const std::vector<Status>& statuses, int days, const std::string& home) {
    QStringList paths;
    // Managed roots are left out, and so are roots already at the chosen count. With days at 365,
    // roots at 30 and 365 name only the first one's file.
    for (const Status& s : statuses)
        if (!s.managed && s.days != days)
            paths << QString::fromStdString(ludrel::PathDisplay::abbreviate(ludrel::ClaudeRetention::settingsPath(s.root), home));
    if (paths.isEmpty()) return std::nullopt;
    // Two paths read "a and b", three read "a, b and c"; a single path comes out of the join
    // unchanged.
    QString joined = paths.size() <= 2 ? paths.join(" and ")
                                       : paths.mid(0, paths.size() - 1).join(", ") + " and " + paths.back();
    return QStringLiteral("When you finish, Tovarin sets cleanupPeriodDays in ") + joined +
           QStringLiteral(" and keeps a copy of the original.");
}

std::optional<QString> OnboardingRetention::managedNote(const QString& agent, const std::vector<Status>& statuses) {
    // The empty test is needed because all_of is true for an empty list, and front below needs an
    // element. One unmanaged root is enough to drop the note.
    if (statuses.empty() || !std::all_of(statuses.begin(), statuses.end(), [](const Status& s) { return s.managed; }))
        return std::nullopt;
    return QStringLiteral("Your organization sets how long %1 keeps sessions: %2 days.").arg(agent).arg(statuses.front().days);
}

// ---- live effects ----

void LiveOnboardingEffects::setKeychainConsent(bool on) {
    if (!context_.prefs) return;
    // The one switch covers every agent that needs consent, not just the agent shown in the
    // live-limits row.
    for (AgentID agent : LimitsService::needingConsent()) context_.prefs->setLimitsConsent(agent, on);
}

std::vector<QString> LiveOnboardingEffects::applyRetention(int days) { return retention_.set(days, retention_.roots()); }

void LiveOnboardingEffects::setOpenAtLogin(bool on) {
    Preferences* p = context_.prefs;
    // Returning early when the setting already matches avoids rewriting the login item; scripted
    // runs leave it alone too.
    if (!p || p->scripted() || p->launchAtLogin() == on) return;
    p->setLaunchAtLogin(on);
    // The setting is read back to learn whether the change took hold. Only a failed switch-on is
    // told to the user.
    if (p->launchAtLogin() != on && on)
        context_.showToast(QStringLiteral("Couldn't add Tovarin to the programs started at login."), ToastKind::error);
}

void LiveOnboardingEffects::setNotifications(bool on) {
    if (!context_.prefs) return;
    context_.prefs->setNotifyFinished(on);
    context_.prefs->setNotifyLimits(on);
    // Permission is asked after the preferences are stored, and only when turning on; turning off
    // relies on the two preferences, which the notifier checks before each post.
    if (on && context_.notifier) context_.notifier->askPermission();
}

void LiveOnboardingEffects::markOnboarded() {
    if (context_.prefs) context_.prefs->setOnboarded(true);
    // Ends a showing forced from the diagnostics, which the stored "onboarded" value alone would
    // not end.
    navigation_.setDebugOnboarding(false);
    if (context_.limits) context_.limits->refreshAll(true);
}

// ---- state ----

OnboardingState::OnboardingState(const AppContext& context, SessionFeed& feed, NavigationState& navigation,
                                 RetentionService& retention, QObject* parent)
    : QObject(parent), context_(context), feed_(feed), navigation_(navigation), retention_(retention) {
    connect(&feed_, &SessionFeed::installedAgentsChanged, this, &OnboardingState::recompute);
    connect(&feed_, &SessionFeed::indexingChanged, this, &OnboardingState::recompute);
    connect(&feed_, &SessionFeed::dataVersionChanged, this, &OnboardingState::recompute);
    connect(&retention_, &RetentionService::changed, this, &OnboardingState::recompute);
    if (context_.accounts) connect(context_.accounts, &AccountsService::foundChanged, this, &OnboardingState::recompute);
    // A first snapshot is built at once from what the services already know. The refresh follows
    // the connections, so its result reaches recompute through the changed signal.
    recompute();
    retention_.refresh();
}

std::string OnboardingState::home() const {
    return context_.home.empty() ? ludrel::PathDisplay::home() : context_.home;
}

void OnboardingState::recompute() {
    Snapshot next;
    for (AgentID agent : feed_.installedAgents()) {
        FoundAgent f;
        f.agent = agent;
        const ludrel::AgentProvider* reader = feed_.provider(agent);
        // Without a provider in the feed the name comes from the agent's default descriptor, so an
        // installed agent still gets its row.
        f.name = QString::fromStdString(reader ? reader->descriptor().name : ludrel::defaultDescriptor(agent).name);
        const int accounts = context_.accounts ? int(context_.accounts->accounts(agent).size()) : 0;
        f.line = OnboardingCopy::agentLine(int(feed_.store(agent).stats().interactive), accounts,
                                           feed_.indexing().contains(agent));
        next.agents.push_back(std::move(f));
    }
    for (AgentID agent : feed_.installedAgents()) {
        const ludrel::AgentTraits& traits = ludrel::agentTraits(agent);
        // The first match in the installed order wins for each role, and one agent may fill both.
        if (!next.consentAgent && traits.limitsNeedConsent()) next.consentAgent = agent;
        if (!next.retentionAgent && traits.retentionSetting) next.retentionAgent = agent;
    }
    if (next.consentAgent && context_.accounts) next.consentAccounts = int(context_.accounts->accounts(*next.consentAgent).size());
    if (retention_.filled()) next.retention = retention_.statuses();
    // The retention choice starts at the user's own setting, once it is known: Continue alone changes
    // no file that already says what the user chose.
    if (retention_.filled() && !keepDaysTaken_) {
        // Set once and never cleared here, so later recomputes don't overwrite a count the user
        // has picked since.
        keepDaysTaken_ = true;
        OnboardingChoices c = flow_.choices();
        // With no setting of the user's own, the first root's current count is used; with no roots
        // at all the flow's default of 365 stays.
        if (auto own = OnboardingRetention::existing(next.retention)) c.keepDays = *own;
        else if (!next.retention.empty()) c.keepDays = next.retention.front().days;
        flow_.setChoices(c);
    }
    // Several signals can arrive without any visible difference; stopping here spares the view a
    // repaint.
    if (next == snapshot_) return;
    snapshot_ = std::move(next);
    Q_EMIT changed();
}

void OnboardingState::finish() {
    // The effects object lives only for this call, as finish uses it synchronously and keeps no
    // reference.
    LiveOnboardingEffects effects(context_, navigation_, retention_);
    const std::vector<QString> failures =
        flow_.finish(snapshot_.consentAgent.has_value(), snapshot_.retentionAgent.has_value(), effects);
    // Several roots may fail, but only the first sentence is shown, so one finish raises at most
    // one retention toast.
    if (!failures.empty()) context_.showToast(failures.front(), ToastKind::error);
}

}  // namespace corvane

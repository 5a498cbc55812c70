/*
 * Turns the settings store, the accounts and the limits service into the one snapshot the section
 * paints, and passes the user's switches on to them. The setters leave the snapshot alone: it
 * moves only in recompute, which the constructor runs once and the connected signals run again.
 * Recompute builds a fresh snapshot from scratch and swaps it in, with a signal, only if it
 * differs from the one held.
 */
#include "Corvane/Store/LimitsSettingsState.h"

#include <algorithm>

#include "Corvane/Store/AccountsService.h"
#include "Corvane/Store/LimitsService.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/Scheduler.h"
#include "CorvaneTheme/Fmt.h"
#include "Ludrel/Model/AgentTraits.h"

namespace corvane {

using ludrel::AgentID;

// The service's list is copied and sorted once, on the first call; agents with an equal endpoint
// keep the service's order. The reference stays valid for the life of the program.
const std::vector<AgentID>& LimitsSettingsState::agents() {
    static const std::vector<AgentID> list = [] {
        std::vector<AgentID> out = LimitsService::supported();
        std::stable_sort(out.begin(), out.end(), [](AgentID a, AgentID b) {
            return ludrel::agentTraits(a).limitsEndpoint < ludrel::agentTraits(b).limitsEndpoint;
        });
        return out;
    }();
    return list;
}

LimitsSettingsState::LimitsSettingsState(const AppContext& context, QObject* parent)
    : QObject(parent), context_(context) {
    if (context_.prefs) connect(context_.prefs, &Preferences::changed, this, &LimitsSettingsState::recompute);
    if (context_.limits) connect(context_.limits, &LimitsService::changed, this, &LimitsSettingsState::recompute);
    if (context_.accounts) {
        connect(context_.accounts, &AccountsService::foundChanged, this, &LimitsSettingsState::recompute);
        connect(context_.accounts, &AccountsService::loginsChanged, this, &LimitsSettingsState::recompute);
    }
    recompute();
}

void LimitsSettingsState::recompute() {
    Snapshot next;
    if (!LimitsService::needingConsent().empty()) next.consentAgent = LimitsService::needingConsent().front();
    const Preferences* p = context_.prefs;
    const LimitsService* limits = context_.limits;
    const AccountsService* accounts = context_.accounts;
    if (p) {
        next.remoteLimits = p->remoteLimits();
        next.refreshMinutes = p->refreshMinutes();
        const auto& asking = LimitsService::needingConsent();
        // all_of is true for an empty list, so the empty check keeps the switch off when no agent
        // asks. With two asking agents and leave for only one, the switch reads as off and no
        // error lines are gathered.
        next.consent = !asking.empty() && std::all_of(asking.begin(), asking.end(),
                                                      [p](AgentID agent) { return p->limitsConsent(agent); });
    }
    const double now = context_.scheduler ? context_.scheduler->now() : 0;
    // Under the consent switch: what the reads it allowed ran into.
    if (limits && next.consent) {
        for (AgentID agent : LimitsService::needingConsent()) {
            const bool several = accounts && accounts->trackedCount(agent) >= 2;
            for (const LimitTarget& t : limits->targets(agent)) {
                auto e = limits->lastError().find(t.id());
                if (e == limits->lastError().end()) continue;
                ErrorLine line{t.id(), std::nullopt, QString::fromStdString(e->second),
                               limits->fetching().contains(t.id())};
                // several is true only when accounts is set, so the pointer needs no check of its
                // own here.
                if (several && t.account) line.account = QString::fromStdString(accounts->visibleName(*t.account));
                next.errors.push_back(std::move(line));
            }
        }
    }
    for (AgentID agent : agents()) {
        AgentRow row;
        row.agent = agent;
        row.name = QString::fromStdString(ludrel::defaultDescriptor(agent).name);
        row.on = !p || !p->remoteLimitsDisabled().contains(agent);
        if (limits) {
            const auto targets = limits->targets(agent);
            if (targets.size() >= 2) row.accounts = QString::number(targets.size()) + QStringLiteral(" accounts");
            // The first target with an error decides the row, even after one that read well: with
            // a snapshot for the first target and an error for the second, the row shows the error
            // and no status.
            for (const LimitTarget& t : targets) {
                if (auto e = limits->lastError().find(t.id()); e != limits->lastError().end()) {
                    row.error = QString::fromStdString(e->second);
                    break;
                }
            }
            if (!row.error) {
                for (const LimitTarget& t : targets) {
                    auto s = limits->snapshots.find(t.id());
                    if (s == limits->snapshots.end()) continue;
                    row.status = QString::number(s->second.windows.size()) + QStringLiteral(" windows · ") +
                                 Fmt::relative(s->second.asOf(), now);
                    break;
                }
            }
        }
        next.agents.push_back(std::move(row));
    }
    // The status text holds an age, so a recompute can differ through passing time alone.
    if (next == snapshot_) return;
    snapshot_ = std::move(next);
    Q_EMIT changed();
}

void LimitsSettingsState::setRemoteLimits(bool on) {
    if (context_.prefs) context_.prefs->setRemoteLimits(on);
}

void LimitsSettingsState::setRefreshMinutes(double minutes) {
    if (context_.prefs) context_.prefs->setRefreshMinutes(minutes);
}

void LimitsSettingsState::setConsent(bool on) {
    if (!context_.prefs) return;
    // Every asking agent gets the same value, because recompute shows the switch as on only when
    // none lacks consent.
    for (AgentID agent : LimitsService::needingConsent()) context_.prefs->setLimitsConsent(agent, on);
}

void LimitsSettingsState::setAgentLive(AgentID agent, bool on) {
    if (!context_.prefs) return;
    // A copy is edited and written back whole. The set names the agents switched off, so turning
    // one on erases it.
    auto set = context_.prefs->remoteLimitsDisabled();
    if (on) set.erase(agent);
    else set.insert(agent);
    context_.prefs->setRemoteLimitsDisabled(set);
}

void LimitsSettingsState::retry(const std::string& target) {
    if (context_.limits) context_.limits->retry(target);
}

void LimitsSettingsState::refreshNow() {
    if (context_.limits) context_.limits->refreshAll(true);
}

}  // namespace corvane

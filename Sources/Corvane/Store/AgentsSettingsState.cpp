/*
 * Builds the settings page's snapshot from the preferences, the session feed and the accounts
 * service, and carries edits back to them. Signals from these three lead to recompute, which
 * rebuilds the whole snapshot and emits changed only if it differs. An edit changes the
 * preferences or accounts first and then, where needed, starts detection, account discovery or a
 * limits refresh; it leaves snapshot_ alone and relies on those signals. Preferences and accounts
 * may be null, in which case their edits do nothing and the rows fall back to defaults.
 */
#include "Corvane/Store/AgentsSettingsState.h"

#include <algorithm>

#include "Corvane/Store/LimitsService.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/SessionFeed.h"
#include "CorvaneTheme/QtString.h"
#include "Ludrel/Model/AccountDiscovery.h"
#include "Ludrel/Model/AgentTraits.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/Text.h"

namespace corvane {

using ludrel::AgentAccount;
using ludrel::AgentID;

namespace {

bool contains(const std::vector<AgentID>& list, AgentID agent) {
    return std::find(list.begin(), list.end(), agent) != list.end();
}

}  // namespace

// Strips both ends, line breaks included, and keeps inner spaces, so a pasted " /a b " becomes "/a
// b".
QString AgentsSettingsState::trimmedPath(const QString& text) { return text.trimmed(); }

AgentsSettingsState::AgentsSettingsState(const AppContext& context, SessionFeed& feed, QObject* parent)
    : QObject(parent), context_(context), feed_(feed) {
    if (context_.prefs) connect(context_.prefs, &Preferences::changed, this, &AgentsSettingsState::recompute);
    if (context_.accounts) {
        connect(context_.accounts, &AccountsService::foundChanged, this, &AgentsSettingsState::recompute);
        connect(context_.accounts, &AccountsService::loginsChanged, this, &AgentsSettingsState::recompute);
    }
    connect(&feed_, &SessionFeed::installationsChanged, this, &AgentsSettingsState::recompute);
    connect(&feed_, &SessionFeed::installedAgentsChanged, this, &AgentsSettingsState::recompute);
    recompute();
}

std::string AgentsSettingsState::home() const {
    return context_.home.empty() ? ludrel::PathDisplay::home() : context_.home;
}

void AgentsSettingsState::recompute() {
    Snapshot next;
    const Preferences* p = context_.prefs;
    const AccountsService* accounts = context_.accounts;
    const std::string h = home();
    for (AgentID agent : ludrel::allAgentIDs()) {
        AgentRow row;
        row.agent = agent;
        const ludrel::AgentProvider* reader = feed_.provider(agent);
        row.name = q(reader ? reader->descriptor().name : ludrel::defaultDescriptor(agent).name);
        auto it = feed_.installations().find(agent);
        if (it != feed_.installations().end() && it->second.isInstalled) {
            row.status = it->second.dataPaths.empty() ? QStringLiteral("Installed")
                                                      : q(ludrel::PathDisplay::abbreviate(it->second.dataPaths.front(), h));
            if (it->second.unreadable) row.problem = q(*it->second.unreadable);
        } else {
            row.status = QStringLiteral("Not detected");
        }
        row.customPath = p && p->pathOverrides().contains(agent);
        row.enabled = !p || !p->disabledAgents().contains(agent);
        next.agents.push_back(std::move(row));
    }
    if (accounts) {
        const auto& supported = LimitsService::supported();
        for (AgentID agent : ludrel::AccountDiscovery::agents()) {
            const auto tracked = accounts->accounts(agent);
            // Untracked accounts alone do not bring up a section: it takes a tracked account or an
            // installed agent. An installed agent with none tracked gets a section without account
            // rows but with the hint.
            if (tracked.empty() && !contains(feed_.installedAgents(), agent)) continue;
            AccountsSection section;
            section.agent = agent;
            section.title = q(ludrel::defaultDescriptor(agent).name) + QStringLiteral(" accounts");
            section.footer = tracked.size() >= 2;
            std::vector<std::string> added;
            if (p)
                if (auto f = p->accountFolders().find(std::string(ludrel::rawValue(agent))); f != p->accountFolders().end())
                    added = f->second;
            for (size_t i = 0; i < tracked.size(); ++i) {
                const AgentAccount& a = tracked[i];
                AccountRow row;
                row.id = a.id();
                row.name = q(accounts->visibleName(a));
                if (a.plan) row.plan = q(*a.plan);
                const QString folder = q(ludrel::PathDisplay::abbreviate(a.root, h));
                // An account shown under its e-mail has just the folder here, so the address does
                // not appear twice; one named "Work" gets e-mail and folder.
                row.subtitle = a.email && q(*a.email) != row.name ? q(*a.email) + QStringLiteral(" · ") + folder : folder;
                if (!a.signedIn) row.signInHint = q(AccountsService::signInHint(a, h));
                row.liveShown = std::find(supported.begin(), supported.end(), agent) != supported.end();
                row.liveOn = !p || !p->remoteLimitsOffAccounts().contains(row.id);
                // Needs preferences, the general switch on and the agent not switched off, while
                // liveOn is the account's own switch and defaults to on. With the general switch
                // off, an account can thus have liveOn true and liveEnabled false.
                row.liveEnabled = p && p->remoteLimits() && !p->remoteLimitsDisabled().contains(agent);
                row.color = accounts->color(a);
                row.colorChoice = accounts->colorChoice(a);
                row.index = int(i);
                row.count = int(tracked.size());
                // The root must equal, character for character, a folder stored for this agent in
                // the preferences.
                row.removable = std::find(added.begin(), added.end(), a.root) != added.end();
                section.rows.push_back(std::move(row));
            }
            for (const AgentAccount& a : accounts->untracked(agent)) {
                UntrackedRow row;
                row.id = a.id();
                // The name falls from the e-mail to "Default" for the primary account, then to the
                // last folder name less one leading dot: "/home/u/.work" gives "work".
                if (a.email) row.name = q(*a.email);
                else if (a.isPrimary) row.name = QStringLiteral("Default");
                else {
                    QString last = q(a.root).section('/', -1);
                    if (last.startsWith('.')) last.remove(0, 1);
                    row.name = last;
                }
                row.folder = q(ludrel::PathDisplay::abbreviate(a.root, h));
                section.untracked.push_back(std::move(row));
            }
            // An agent that AccountDiscovery lists must have a folder in its traits, since this
            // reads it directly.
            const ludrel::AgentFolder& folder = *ludrel::agentTraits(agent).folder;
            section.hint = QStringLiteral("Folders like ") + q(folder.otherLoginExample()) + QStringLiteral(" (") +
                           q(folder.envVar) + QStringLiteral(") are found on their own.");
            next.accounts.push_back(std::move(section));
        }
    }
    // Several of the connected signals may follow one edit; comparing here keeps equal results
    // from raising changed again.
    if (next == snapshot_) return;
    snapshot_ = std::move(next);
    Q_EMIT changed();
}

void AgentsSettingsState::setEnabled(AgentID agent, bool on) {
    if (!context_.prefs) return;
    // The disabled agents are what is stored, so an agent not in the set is on. The set is copied,
    // edited and stored whole before detection starts.
    auto set = context_.prefs->disabledAgents();
    if (on) set.erase(agent);
    else set.insert(agent);
    context_.prefs->setDisabledAgents(set);
    feed_.reloadDetection();
}

void AgentsSettingsState::redetect() { feed_.reloadDetection(); }

QString AgentsSettingsState::pathOverride(AgentID agent) const {
    if (!context_.prefs) return {};
    auto it = context_.prefs->pathOverrides().find(agent);
    return it == context_.prefs->pathOverrides().end() ? QString() : q(it->second);
}

void AgentsSettingsState::savePath(AgentID agent, const QString& text) {
    if (!context_.prefs) return;
    auto overrides = context_.prefs->pathOverrides();
    const QString path = trimmedPath(text);
    // Erasing rather than storing an empty path matters: customPath tests only whether an entry
    // exists.
    if (path.isEmpty()) overrides.erase(agent);
    else overrides[agent] = path.toStdString();
    context_.prefs->setPathOverrides(overrides);
    feed_.reloadDetection();
}

// Asks for the account by id first, then goes through the untracked ones, so a row of either kind
// can be acted on. A result implies that context_.accounts is set, which lets callers use it
// without another check.
std::optional<AgentAccount> AgentsSettingsState::find(const std::string& id) const {
    if (!context_.accounts) return std::nullopt;
    if (auto a = context_.accounts->account(id)) return a;
    for (AgentID agent : ludrel::AccountDiscovery::agents())
        for (const AgentAccount& a : context_.accounts->untracked(agent))
            if (a.id() == id) return a;
    return std::nullopt;
}

std::optional<QString> AgentsSettingsState::customName(const std::string& id) const {
    auto a = find(id);
    if (!a || !context_.accounts->hasCustomName(*a)) return std::nullopt;
    return q(context_.accounts->visibleName(*a)).trimmed();
}

QString AgentsSettingsState::defaultName(const std::string& id) const {
    auto a = find(id);
    return a ? q(context_.accounts->defaultName(*a)) : QString();
}

// This and the next two change how an account is shown, not which ones are tracked, so no account
// refresh follows; an unknown id does nothing.
void AgentsSettingsState::rename(const std::string& id, const QString& name) {
    if (auto a = find(id)) context_.accounts->rename(*a, name.toStdString());
}

void AgentsSettingsState::setColor(const std::string& id, AccountColor color) {
    if (auto a = find(id)) context_.accounts->setColor(*a, color);
}

void AgentsSettingsState::move(const std::string& id, int by) {
    if (auto a = find(id)) context_.accounts->move(*a, by);
}

void AgentsSettingsState::stopTracking(const std::string& id) {
    auto a = find(id);
    if (!a) return;
    // The service is told first and the accounts are refreshed after, so the refresh starts from
    // the new tracking state; track and forget keep the same order.
    context_.accounts->stopTracking(*a);
    feed_.refreshAccounts();
}

void AgentsSettingsState::track(const std::string& id) {
    auto a = find(id);
    if (!a) return;
    context_.accounts->track(*a);
    feed_.refreshAccounts();
}

void AgentsSettingsState::forget(const std::string& id) {
    auto a = find(id);
    if (!a) return;
    context_.accounts->forget(*a);
    feed_.refreshAccounts();
}

void AgentsSettingsState::setAccountLive(const std::string& id, bool on) {
    if (!context_.prefs) return;
    auto set = context_.prefs->remoteLimitsOffAccounts();
    if (on) set.erase(id);
    else set.insert(id);
    context_.prefs->setRemoteLimitsOffAccounts(set);
    // The switch is stored even for an id that is not found; the lookup only serves to name the
    // agent whose limits are refreshed.
    auto a = find(id);
    if (a && context_.limits) context_.limits->refresh(a->agent, true);
}

std::optional<QString> AgentsSettingsState::addFolder(AgentID agent, const QString& text) {
    if (!context_.accounts) return QString();
    const std::string h = home();
    // Trimmed first, then brought to a standard form against home; that one form serves the check,
    // the message and the account added.
    const std::string root = ludrel::AccountRoots::standard(trimmedPath(text).toStdString(), h);
    if (root.empty()) return QString();
    if (!ludrel::FS::isDir(root))
        return QStringLiteral("There's no folder at ") + q(ludrel::PathDisplay::abbreviate(root, h)) + QStringLiteral(".");
    context_.accounts->addFolder(root, agent, h);
    feed_.refreshAccounts();
    feed_.reloadDetection();
    return std::nullopt;
}

}  // namespace corvane

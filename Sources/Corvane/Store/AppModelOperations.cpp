// Session operations, links of the application's scheme and the menu-bar choices of the root state.
#include <QUrlQuery>
#include <algorithm>

#include "Ludrel/Util/AppIdentity.h"
#include "Ludrel/Model/AgentTraits.h"
#include "Corvane/Store/AppModel.h"
#include "Corvane/Store/MenuBarPair.h"
#include "Corvane/Store/PublishedPages.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Theme/AgentTheme.h"

namespace corvane {

using ludrel::AgentID;
using ludrel::SessionSummary;

namespace {
std::string plural(int n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }
// Takes off one period at most, so that joining sentences with ". " does not double it.
std::string withoutFinalPeriod(std::string s) {
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}
// The length is passed along because a string_view need not end in a null character.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
}  // namespace

// Builds one sentence for each kind of result that occurred. Two moved and one skipped give "Moved
// 2 sessions to the Trash. Skipped 1 session still running" as a warning. Of several errors or
// unsupported sessions, only the first one's text is shown.
std::optional<DeleteOutcome::Toast> DeleteOutcome::toast() const {
    std::vector<std::string> parts;
    if (moved >= 1) parts.push_back("Moved " + plural(moved, "session") + " to the Trash");
    if (skipped > 0) parts.push_back("Skipped " + plural(skipped, "session") + " still running");
    if (!unsupported.empty())
        parts.push_back(DeleteSupport::reason(unsupported.front().agent, unsupported.front().storage.kind));
    if (!errors.empty())
        parts.push_back("Couldn't move " + plural(int(errors.size()), "session") + " to the Trash: " + errors.front());
    // Nothing to report, for example after a call with an empty list.
    if (parts.empty()) return std::nullopt;
    std::string message;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) message += ". ";
        message += withoutFinalPeriod(parts[i]);
    }
    // The worst result decides: one error makes the whole toast an error, even when other sessions
    // were moved.
    const ToastKind kind = !errors.empty() ? ToastKind::error
                           : (skipped > 0 || !unsupported.empty()) ? ToastKind::warning
                                                                   : ToastKind::success;
    return Toast{message, kind};
}

// ---- lookups ----

const SessionSummary* AppModel::session(const std::string& id) const {
    // Null when the id has no colon, names an unknown agent, or belongs to an agent whose store is
    // absent or lacks the session. Callers must check.
    const auto colon = id.find(':');
    if (colon == std::string::npos) return nullptr;
    auto agent = ludrel::agentIDFromRaw(std::string_view(id).substr(0, colon));
    if (!agent) return nullptr;
    AgentStore* st = existingStore(*agent);
    return st ? st->session(id) : nullptr;
}

// Does nothing while a modal is up. On an agent's screen it asks for that screen's search field;
// elsewhere it opens the palette.
void AppModel::find() {
    if (services_.isModal && services_.isModal()) return;
    if (selection_.isAgent()) {
        ++searchFocusRequest_;
        Q_EMIT searchFocusRequestChanged();
        std::weak_ptr<bool> alive = alive_;
        // Posted rather than emitted here, so listeners to the counter's change can react before
        // the focus is asked for. The model may be gone by then, hence the check.
        services_.scheduler->post([this, alive] {
            if (!alive.expired()) Q_EMIT focusSearchRequested();
        });
        return;
    }
    setPaletteOpen(true);
}

void AppModel::openSettings(std::optional<SettingsTab> tab) {
    // The tab is set before the selection, so the settings screen is already on the right tab when
    // it appears. Without a tab the last one stays.
    if (tab && *tab != settingsTab_) setSettingsTab(*tab);
    if (!(selection_ == SidebarItem::settings())) setSelection(SidebarItem::settings());
    Q_EMIT bringForwardRequested();
}

// Changes the whole batch in one write to the preferences. A single session gets no toast; for
// several, the number shown is how many were passed in, not how many actually changed.
void AppModel::setFavorite(const std::vector<SessionSummary>& sessions, bool on) {
    if (sessions.empty()) return;
    auto favorites = services_.prefs->favorites();
    for (const auto& s : sessions) {
        if (on) favorites.insert(s.id());
        else favorites.erase(s.id());
    }
    services_.prefs->setFavorites(favorites);
    if (sessions.size() > 1) {
        const QString n = QString::number(sessions.size());
        showToast(on ? "Added " + n + " sessions to Favorites" : "Removed " + n + " sessions from Favorites",
                  ToastKind::success);
    }
}

std::vector<SessionSummary> AppModel::favoriteSessions() const {
    std::vector<SessionSummary> found;
    // A favourite whose session is not loaded is left out of the list but stays in the
    // preferences.
    for (const auto& id : services_.prefs->favorites())
        if (const SessionSummary* s = session(id)) found.push_back(*s);
    std::stable_sort(found.begin(), found.end(), [](const SessionSummary& a, const SessionSummary& b) {
        return a.updatedAt.value_or(-1e300) > b.updatedAt.value_or(-1e300);
    });
    return found;
}

// Throws when the agent has no reader, and passes on what the provider throws.
void AppModel::rename(const SessionSummary& session, const std::string& name) {
    const ludrel::AgentProvider* reader = provider(session.agent);
    // Without a reader nothing can be renamed; saying so beats a silent success.
    if (!reader)
        throw ludrel::ProviderError::unsupported(std::string(ludrel::rawValue(session.agent)) +
                                                 " doesn't support renaming sessions.");
    // Comes first, so that a failure leaves the pending renames, the store and the index
    // untouched.
    reader->rename(session, name, providerContext());
    const std::string id = session.id();
    auto pending = services_.prefs->pendingRenames();
    bool keep = false;
    // For these agents a rename made while the session is not idle is also kept as pending, and
    // applyPendingRenames repeats it once the session is idle. In the other cases an older pending
    // name is removed, or it would later overwrite this one.
    if (ludrel::agentTraits(session.agent).renameWaitsForIdle) {
        const auto& live = store(session.agent).live();
        auto it = live.find(id);
        keep = it != live.end() && it->second != ludrel::LiveState::idle;
    }
    if (keep) pending[id] = name;
    else pending.erase(id);
    services_.prefs->setPendingRenames(pending);
    // A new name starts with a full set of attempts.
    renameAttempts_.erase(id);

    // Holds its own copy of the name, because it runs here on the store and again later on a
    // worker for the index.
    auto change = [name](SessionSummary& s) {
        s.customTitle = name;
        s.resolveTitle();
    };
    // The store is patched at once so the new title shows without waiting; the index follows in
    // the background and the rescan then reads what is really on disk.
    store(session.agent).patch(id, change, now_);
    bumpDataVersion();
    auto index = services_.index;
    const AgentID agent = session.agent;
    services_.scheduler->background([index, agent, id, change] { index->update(agent, std::nullopt, id, change); });
    scheduleRescan(agent, followUpDelay);
}

// Sessions whose agent is at work or still has the session open are left alone: the agent could
// write to the file again and bring the session back half-made.
DeleteOutcome AppModel::deleteSessions(const std::vector<SessionSummary>& sessions) {
    DeleteOutcome outcome;
    // Grouped by agent, so each store gets one removal and one rescan however many of its sessions
    // were moved.
    std::map<AgentID, std::set<std::string>> moved;
    for (const auto& s : sessions) {
        const std::string id = s.id();
        const auto& live = store(s.agent).live();
        auto it = live.find(id);
        // A session without a live entry counts as idle and may be deleted.
        const ludrel::LiveState state = it == live.end() ? ludrel::LiveState::idle : it->second;
        if (ludrel::isWorking(state) || state == ludrel::LiveState::open) {
            ++outcome.skipped;
            continue;
        }
        const ludrel::AgentProvider* reader = provider(s.agent);
        if (!reader) continue;
        if (!reader->descriptor().capabilities.contains(ludrel::AgentCapabilities::delete_)) {
            outcome.unsupported.push_back(s);
            continue;
        }
        // A failure is noted and the loop goes on, so one bad session does not stop the rest. Only
        // ids whose delete returned normally enter `moved`.
        try {
            reader->delete_(s, providerContext());
            moved[s.agent].insert(id);
        } catch (const std::exception& e) {
            outcome.errors.emplace_back(e.what());
        }
    }
    for (const auto& [agent, ids] : moved) {
        store(agent).remove(ids, now_);
        auto favorites = services_.prefs->favorites();
        bool changed = false;
        // The erase stands left of the `||` so that it runs for each id; the other way round, the
        // first hit would keep the later favourites from being removed.
        for (const auto& id : ids) changed = favorites.erase(id) > 0 || changed;
        if (changed) services_.prefs->setFavorites(favorites);
        scheduleRescan(agent, followUpDelay);
        outcome.moved += int(ids.size());
    }
    if (outcome.moved >= 1) bumpDataVersion();
    return outcome;
}

// Refreshes the accounts and, once the model has started, brings the watchers, scans and limits in
// line with the agents whose accounts changed. Before the start only the accounts themselves are
// refreshed.
void AppModel::refreshAccounts() {
    const std::set<AgentID> changed = services_.accounts->refresh(providerContext());
    if (changed.empty() || !started_) return;
    restartWatchers();
    bool any = false;
    for (AgentID agent : changed) {
        // A change for an agent that is not installed leads to no rescan and no limits refresh.
        if (std::find(installedAgents_.begin(), installedAgents_.end(), agent) == installedAgents_.end()) continue;
        scheduleRescan(agent, 0);
        any = true;
    }
    if (any) {
        std::weak_ptr<bool> alive = alive_;
        services_.scheduler->post([this, alive] {
            if (!alive.expired()) services_.limits->refreshAll(false);
        });
    }
    bumpDataVersion();
}

// ---- links ----

std::optional<QUrl> AppModel::publishedPage(const QUrl& url) {
    // Accepts only the application's own scheme with the host "published" and a `url` item. The
    // caller gets a page only if normalizedLink accepts the value and the result parses strictly.
    if (url.scheme() != q(ludrel::AppIdentity::urlScheme) || url.host() != "published") return std::nullopt;
    const QUrlQuery query(url);
    if (!query.hasQueryItem("url")) return std::nullopt;
    // Percent escapes are resolved before the check, so "%3A" is judged as ":".
    const QString value = query.queryItemValue("url", QUrl::FullyDecoded);
    auto link = PublishedPages::normalizedLink(value.toStdString());
    if (!link) return std::nullopt;
    QUrl page(QString::fromStdString(*link), QUrl::StrictMode);
    if (!page.isValid()) return std::nullopt;
    return page;
}

// Links of another scheme are ignored. The host picks the screen and the path is its argument; an
// unknown host leads to the overview.
void AppModel::open(const QUrl& url) {
    if (url.scheme().isEmpty() || url.scheme() != q(ludrel::AppIdentity::urlScheme)) return;
    // The slashes are trimmed while the path is still encoded, so an escaped slash inside the
    // argument survives: "/a%2F" is cut to "a%2F" and only then decoded to "a/".
    QString path = url.path(QUrl::FullyEncoded);
    while (path.startsWith('/')) path.remove(0, 1);
    while (path.endsWith('/')) path.chop(1);
    const QString argument = QUrl::fromPercentEncoding(path.toUtf8());
    const QString host = url.host();
    auto isInstalled = [this](AgentID a) {
        return std::find(installedAgents_.begin(), installedAgents_.end(), a) != installedAgents_.end();
    };

    if (host == "session") {
        // openSession brings the window forward itself, and does so only when the session exists.
        openSession(argument.toStdString());
        return;
    }
    if (host == "usage") {
        setSelection(SidebarItem::usage());
    } else if (host == "published") {
        // A valid page goes to the external opener and the window is not raised. Otherwise the
        // link leads to the published pages of the first installed agent that has them, or to the
        // overview if there is none.
        if (auto page = publishedPage(url)) {
            if (services_.openExternal) services_.openExternal(*page);
            return;
        }
        auto publisher = std::find_if(ludrel::allAgentIDs().begin(), ludrel::allAgentIDs().end(), [&](AgentID a) {
            return ludrel::agentTraits(a).publishedPages && isInstalled(a);
        });
        if (publisher != ludrel::allAgentIDs().end()) {
            setSelection(SidebarItem::agent(*publisher));
            dashboard(*publisher).setPath({"published-pages"});
        } else {
            setSelection(SidebarItem::overview());
        }
    } else if (host == "agent") {
        auto agent = ludrel::agentIDFromRaw(argument.toStdString());
        if (agent && isInstalled(*agent)) {
            setSelection(SidebarItem::agent(*agent));
            DashboardState& dash = dashboard(*agent);
            // Resets the dashboard to its top level, whatever was open in it before.
            dash.setPath({});
            const QUrlQuery query(url);
            if (query.hasQueryItem("account")) {
                const std::string account = query.queryItemValue("account", QUrl::FullyDecoded).toStdString();
                // An account id that is not known is ignored and the dashboard keeps its present
                // account.
                if (services_.accounts->account(account)) dash.setAccount(account);
            }
        } else {
            setSelection(SidebarItem::overview());
        }
    } else {
        setSelection(SidebarItem::overview());
    }
    Q_EMIT bringForwardRequested();
}

void AppModel::openSession(const std::string& id) {
    const SessionSummary* s = session(id);
    if (!s) return;
    // The agent is copied out of the session first, so nothing after the selection change depends
    // on `s`.
    const AgentID agent = s->agent;
    setSelection(SidebarItem::agent(agent));
    dashboard(agent).setPath({id});
    Q_EMIT bringForwardRequested();
}

// ---- menu-bar choices ----

std::vector<AgentID> AppModel::menuBarAgents() {
    std::vector<AgentID> out;
    // Runs over a copy, so the calls inside cannot invalidate the iteration. An agent qualifies
    // with one loaded session or one target that has limit windows, and is listed once, in
    // installed order.
    for (AgentID agent : std::vector<AgentID>(installedAgents_)) {
        if (!store(agent).sessions().empty()) {
            out.push_back(agent);
            continue;
        }
        for (const auto& target : services_.limits->targets(agent)) {
            if (!services_.limits->windows(target.id()).empty()) {
                out.push_back(agent);
                break;
            }
        }
    }
    return out;
}

std::optional<AgentID> AppModel::menuBarAgent() {
    const auto agents = menuBarAgents();
    // The user's choice counts only while that agent still qualifies. After it comes the first
    // agent with limit windows, then simply the first of the list.
    if (auto chosen = services_.prefs->menuBarAgent())
        if (std::find(agents.begin(), agents.end(), *chosen) != agents.end()) return chosen;
    if (agents.empty()) return std::nullopt;
    for (AgentID agent : agents)
        for (const auto& target : services_.limits->targets(agent))
            if (!services_.limits->windows(target.id()).empty()) return agent;
    return agents.front();
}

// Tries the pinned account first, then the first with limit windows, then the first of all. A pin
// whose account has gone is passed over.
std::optional<ludrel::AgentAccount> AppModel::menuBarAccount(AgentID agent) const {
    const auto accounts = services_.accounts->accounts(agent);
    const auto& pinned = services_.prefs->menuBarAccounts();
    if (auto it = pinned.find(std::string(ludrel::rawValue(agent))); it != pinned.end())
        for (const auto& a : accounts)
            if (a.id() == it->second) return a;
    for (const auto& a : accounts)
        if (!services_.limits->windows(a.id()).empty()) return a;
    if (accounts.empty()) return std::nullopt;
    return accounts.front();
}

std::vector<std::string> AppModel::menuBarLimitIDs() {
    std::vector<std::string> ids;
    const auto& supported = LimitsService::supported();
    for (AgentID agent : menuBarAgents()) {
        // An agent can be in the menu bar for its sessions alone, so those without limits support
        // are left out here.
        if (std::find(supported.begin(), supported.end(), agent) == supported.end()) continue;
        for (const auto& target : services_.limits->targets(agent)) ids.push_back(target.id());
    }
    return ids;
}

std::vector<std::string> AppModel::menuBarPairIDs() {
    const auto available = menuBarLimitIDs();
    std::vector<std::string> withWindows;
    for (const auto& id : available)
        if (!services_.limits->windows(id).empty()) withWindows.push_back(id);
    // The fallback runs from most to least wanted and may repeat ids. If the agent's account is A,
    // its targets with windows are A and B, and another agent has C, it holds A, A, B, A, B, C.
    std::vector<std::string> fallback;
    if (auto agent = menuBarAgent()) {
        auto account = menuBarAccount(*agent);
        // Without an account the agent's raw name serves as the id.
        fallback.push_back(account ? account->id() : std::string(ludrel::rawValue(*agent)));
        for (const auto& target : services_.limits->targets(*agent))
            if (std::find(withWindows.begin(), withWindows.end(), target.id()) != withWindows.end())
                fallback.push_back(target.id());
    }
    fallback.insert(fallback.end(), withWindows.begin(), withWindows.end());
    return MenuBarPair::resolved(services_.prefs->menuBarPair(), available, fallback);
}

// With one tracked account the agent's name is enough. With more, the account's label follows: two
// accounts, one named "Work", give the agent's name, " · " and "Work". An id that does not split
// is returned as it is.
std::string AppModel::menuBarLimitName(const std::string& id) const {
    auto parts = ludrel::AccountTag::split(id);
    if (!parts) return id;
    const ludrel::AgentProvider* reader = provider(parts->first);
    const std::string name = reader ? reader->descriptor().name : std::string(ludrel::rawValue(parts->first));
    if (services_.accounts->trackedCount(parts->first) > 1) {
        if (auto account = services_.accounts->account(id)) {
            const ludrel::AgentAccount shown = services_.accounts->shown(*account);
            // The account names are stored under these keys: the account's UUID when it has one,
            // otherwise its root directory. Changing the form would lose the names already saved.
            const std::string key = shown.accountUUID ? "id:" + *shown.accountUUID : "dir:" + account->root;
            const auto& names = services_.prefs->accountNames();
            std::string label;
            if (auto it = names.find(key); it != names.end())
                if (auto t = ludrel::trimmedNonEmpty(it->second)) label = *t;
            // Used when no name was set or the one set is blank.
            if (label.empty()) label = services_.accounts->defaultName(*account);
            return name + " · " + label;
        }
    }
    return name;
}

// An account has its own colour only when its agent has several tracked; otherwise the agent's
// brand colour is used, and an id that does not split gets that of AgentID::claude.
QColor AppModel::menuBarLimitColor(const std::string& id) const {
    if (auto account = services_.accounts->account(id))
        if (services_.accounts->trackedCount(account->agent) > 1) return services_.accounts->colorChoice(*account);
    auto parts = ludrel::AccountTag::split(id);
    return Themes::of(parts ? parts->first : AgentID::claude).brand;
}

}  // namespace corvane

/*
 * Keeps the screen of one session in step with the application's stores. Change signals from the
 * agent's store, the preferences, the dashboard and the accounts lead to refresh(), which looks
 * the session up by id, rewrites the snapshot in place, tells the document what to load and emits
 * changed(). The view then paints from the snapshot, and the actions on the session use the
 * reference held there, so they do nothing or report it once the session has gone. The document
 * has to exist before the first refresh(), which ends the constructor.
 */
#include "Corvane/Store/SessionScreenState.h"

#include <QUrl>

#include "Corvane/Store/AccountsService.h"
#include "Corvane/Store/AgentStore.h"
#include "Corvane/Store/CardFingerprint.h"
#include "Corvane/Store/DashboardState.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/PublishedPages.h"
#include "Corvane/Store/RenameNotice.h"
#include "Corvane/Store/ScrollDeferral.h"
#include "Corvane/Store/SessionActions.h"
#include "Corvane/Store/SessionDigestHooks.h"
#include "Corvane/Store/SessionFeed.h"
#include "Corvane/Store/SessionOperations.h"
#include "Corvane/Store/SettingsChoices.h"
#include "Corvane/Store/SessionScreenText.h"
#include "CorvaneTheme/QtString.h"
#include "Ludrel/Model/AgentTraits.h"
#include "Ludrel/Util/FS.h"

namespace corvane {

// Only the first colon splits the id, so the part after it may hold colons itself: "claude:a:b"
// gives "claude". An id without a colon names no agent, and the constructor then connects to no
// store.
std::optional<ludrel::AgentID> SessionScreenState::agentOf(const std::string& id) {
    const size_t colon = id.find(':');
    if (colon == std::string::npos) return std::nullopt;
    return ludrel::agentIDFromRaw(std::string_view(id).substr(0, colon));
}

SessionScreenState::SessionScreenState(const Parts& parts, std::string sessionID, DashboardState* dashboard,
                                       std::function<void(const std::string&)> openWindow,
                                       SessionDocument::Services reading, QObject* parent)
    : QObject(parent), parts_(parts), id_(std::move(sessionID)), agent_(agentOf(id_)), dashboard_(dashboard),
      openWindow_(std::move(openWindow)) {
    SessionDocument::Services services = std::move(reading);
    // The scheduler is the parts' own even when the caller passed one in `reading`; context,
    // deferral and digest are filled in only where the caller left them unset.
    services.scheduler = parts_.context.scheduler;
    // The lambdas below capture plain pointers to the feed and the scroll deferral, not `this`, so
    // the document's services do not depend on members of this object.
    SessionFeed* feed = &parts_.feed;
    if (!services.context) services.context = [feed] { return feed->providerContext(); };
    if (!services.defer) {
        ScrollDeferral* scroll = parts_.context.scroll;
        services.defer = [scroll](const QString& key, std::function<void()> work) {
            // Without a scroll deferral the work runs at once, so the document's work is not lost,
            // merely not delayed.
            if (scroll) scroll->afterScroll(key, std::move(work));
            else work();
        };
    }
    if (!services.digest.build) services.digest = sessionDigestHooks();
    // Parented to this object, so Qt deletes it along with the screen.
    doc_ = new SessionDocument(id_, std::move(services), this);

    // The store is found from the id's prefix, not from the session, so a session that is not
    // known yet is noticed when its store reports it later.
    if (agent_) {
        AgentStore& store = parts_.feed.store(*agent_);
        connect(&store, &AgentStore::sessionsChanged, this, &SessionScreenState::refresh);
        connect(&store, &AgentStore::liveChanged, this, &SessionScreenState::refresh);
    }
    if (parts_.context.prefs)
        connect(parts_.context.prefs, &Preferences::changed, this, [this](const QString& key) {
            // These are the settings that end up in the snapshot. The prompts' order is missing
            // because promptsNewestFirst() reads it straight from the preferences.
            if (key == QLatin1String("favorites") || key == QLatin1String("terminal") || key == QLatin1String("accountNames") ||
                key == QLatin1String("accountColors"))
                refresh();
        });
    if (dashboard_) connect(dashboard_, &DashboardState::pathChanged, this, &SessionScreenState::refresh);
    if (AccountsService* accounts = parts_.context.accounts) {
        connect(accounts, &AccountsService::foundChanged, this, &SessionScreenState::refresh);
        connect(accounts, &AccountsService::loginsChanged, this, &SessionScreenState::refresh);
    }
    // Opening the session again (the palette, a notification) while this screen shows it moves it to the
    // tab asked for, as a fresh screen would open on it.
    connect(&SessionDetailState::Requests::instance(), &SessionDetailState::Requests::made, this, [this](const std::string& id) {
        // The check on `shown_` comes before the request is taken. While the session is not on
        // screen the request stays where it is, and showContent() takes it when the content
        // appears.
        if (id != id_ || !shown_) return;
        if (auto tab = SessionDetailState::takeInitialTab(id_)) selectTab(*tab);
    });
    refresh();
}

// Runs when the session's content comes on screen. The requested tab is taken first because the
// last step depends on it: a screen that opens on Artifacts reads them right away, as selectTab()
// would return early for a tab that is already selected.
void SessionScreenState::showContent(const ludrel::SessionSummary& s) {
    if (auto tab = SessionDetailState::takeInitialTab(id_)) snapshot_.tab = *tab;
    doc_->activate();
    doc_->load(s);
    if (snapshot_.tab == DetailTab::artifacts && !doc_->artifacts()) doc_->readArtifactsNow(s);
}

void SessionScreenState::refresh() {
    ludrel::SessionRef s = parts_.feed.sharedSession(id_);
    Snapshot& n = snapshot_;
    n.session = s;
    n.now = parts_.feed.now();
    // Only `session` and `now` are fresh here. The other fields keep the values of the last known
    // session, so a reader of the snapshot must test `session` first. The `shown_` flag makes the
    // deactivation happen once per disappearance.
    if (!s) {
        if (shown_) {
            shown_ = false;
            doc_->deactivate();
        }
        Q_EMIT changed();
        return;
    }
    const uint64_t fingerprint = cardFingerprint(*s);
    // A first or renewed appearance goes through showContent(), which also activates the document.
    // Later calls load again only when the fingerprint differs, so a mere change of live state or
    // settings updates the snapshot without touching the document.
    if (!shown_) {
        shown_ = true;
        fingerprint_ = fingerprint;
        showContent(*s);
    } else if (fingerprint != fingerprint_) {
        fingerprint_ = fingerprint;
        doc_->load(*s);
    }

    const ludrel::AgentProvider* reader = parts_.feed.provider(s->agent());
    n.agentName = reader ? std::optional<std::string>(reader->descriptor().name) : std::nullopt;
    n.resume = reader && reader->resumeCommand(*s).has_value();
    n.canRename = reader && reader->sessionCapabilities(*s).contains(ludrel::AgentCapabilities::rename);
    const auto& live = parts_.feed.store(s->agent()).live();
    // A session that is missing from the live map counts as idle.
    auto it = live.find(id_);
    n.live = it == live.end() ? ludrel::LiveState::idle : it->second;
    const Preferences* prefs = parts_.context.prefs;
    n.favorite = prefs && prefs->favorites().count(id_) > 0;
    n.terminal = q(std::string(rawValue(prefs ? prefs->terminal() : TerminalApp{})));
    // Uses `agentName`, so it has to come after the reader lookup above.
    n.back = dashboard_ ? std::optional<QString>(SessionScreenText::backLabel(dashboard_->path(), n.agentName, s->agent()))
                        : std::nullopt;
    // The snapshot is reused between calls, so both account fields are cleared first; otherwise an
    // account that can no longer be found would stay on screen.
    n.account.reset();
    n.accountLine.reset();
    if (AccountsService* accounts = parts_.context.accounts) {
        if (auto a = accounts->account(ludrel::AccountTag::id(s->agent(), s->account()))) {
            const size_t tracked = accounts->trackedCount(s->agent());
            const QString folder = q(a->folder());
            const QString name = q(accounts->visibleName(*a));
            // With one tracked account that is primary, neither field is set. With one that is not
            // primary, only the account line is set. With two or more, both are.
            if (tracked >= 2)
                n.account = AccountPill{name, accounts->color(*a), a->email ? q(*a->email) + QStringLiteral(" · ") + folder : folder};
            if (tracked >= 2 || !a->isPrimary) {
                QString line = name;
                // The visible name can be the e-mail itself; it is then left out here so that the
                // line does not show it twice.
                if (a->email && q(*a->email) != name) line += QStringLiteral(" · ") + q(*a->email);
                n.accountLine = line + QStringLiteral(" · ") + folder;
            }
        }
    }
    // Keeps the order of installedEditors(), because openInEditor() takes an index into that list.
    n.editors.clear();
    for (const auto& e : SessionActions::installedEditors()) n.editors.push_back(e.name);
    n.home = parts_.context.home.empty() ? std::nullopt : std::optional<std::string>(parts_.context.home);
    Q_EMIT changed();
}

// `active_` starts true, so a first call with true does nothing. On return the session is loaded
// again from the snapshot, which refresh() has kept current while the screen was hidden.
void SessionScreenState::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    if (!active) {
        doc_->deactivate();
        return;
    }
    doc_->activate();
    if (snapshot_.session) doc_->load(*snapshot_.session);
}

// Choosing the current tab again neither reads nor emits. Only the tab changes here, so changed()
// is emitted without a full refresh().
void SessionScreenState::selectTab(DetailTab tab) {
    if (tab == snapshot_.tab) return;
    snapshot_.tab = tab;
    if (tab == DetailTab::artifacts && snapshot_.session && !doc_->artifacts()) doc_->readArtifactsNow(*snapshot_.session);
    Q_EMIT changed();
}

void SessionScreenState::back() {
    if (!dashboard_) return;
    auto path = dashboard_->path();
    // Calling pop_back() on an empty vector is undefined, hence the early return.
    if (path.empty()) return;
    path.pop_back();
    dashboard_->setPath(path);
}

void SessionScreenState::resume() {
    if (snapshot_.session) SessionActions::resumeInTerminal(*snapshot_.session, parts_.feed);
}

void SessionScreenState::copyResume() {
    if (snapshot_.session) SessionActions::copyResume(*snapshot_.session, parts_.feed);
}

void SessionScreenState::toggleFavorite() {
    if (!snapshot_.session) return;
    // Reads the preference itself rather than the snapshot's flag, so the toggle starts from the
    // stored state. Without preferences it counts as off.
    const bool on = parts_.context.prefs && parts_.context.prefs->favorites().count(id_) > 0;
    parts_.operations.setFavorite(ludrel::SessionList({snapshot_.session}), !on);
}

void SessionScreenState::openInWindow() {
    // The callback may be empty, and calling an empty std::function throws.
    if (openWindow_) openWindow_(id_);
}

void SessionScreenState::revealProject() {
    if (snapshot_.session) SessionActions::revealProject(*snapshot_.session);
}

void SessionScreenState::revealTranscript() {
    if (snapshot_.session) SessionActions::revealTranscript(*snapshot_.session);
}

void SessionScreenState::openInEditor(size_t editor) {
    const auto& list = SessionActions::installedEditors();
    // The index comes from a menu built earlier, so it is checked against the list as it is now.
    if (snapshot_.session && editor < list.size()) SessionActions::open(*snapshot_.session, list[editor]);
}

void SessionScreenState::exportMarkdown() {
    if (snapshot_.session && parts_.context.scheduler)
        SessionActions::exportMarkdown(*snapshot_.session, parts_.feed, *parts_.context.scheduler);
}

void SessionScreenState::copySessionID() {
    if (snapshot_.session) copyText(q(snapshot_.session->nativeID()), QStringLiteral("Session ID copied"));
}

std::optional<QString> SessionScreenState::rename(const std::string& name) {
    if (!snapshot_.session) return QStringLiteral("The session is no longer there.");
    // A copy of the reference, so `s` still names this session if a signal during the rename makes
    // refresh() replace the one in the snapshot.
    const ludrel::SessionRef s = snapshot_.session;
    try {
        parts_.operations.rename(*s, name);
    } catch (const std::exception& e) {  // a reader's ProviderError carries the sentence to show
        return q(e.what());
    }
    // For agents whose rename waits for idle, the announcement differs while the session is live.
    // The state is read from the store, where a missing entry means idle.
    bool waits = false;
    if (ludrel::agentTraits(s->agent()).renameWaitsForIdle) {
        const auto& live = parts_.feed.store(s->agent()).live();
        auto it = live.find(s->id());
        waits = it != live.end() && it->second != ludrel::LiveState::idle;
    }
    // The toast callback captures the context, which outlives this screen, and not `this`.
    const AppContext* c = &parts_.context;
    announceRename(
        s->agent(), q(name), waits,
        [c](const QString& message, ToastKind kind, const QString& title, std::function<void()> action) {
            c->showToast(message, kind, title, std::move(action));
        },
        [](const QString& text) { SessionActions::copy(text); });
    return std::nullopt;
}

void SessionScreenState::copyText(const QString& text, const std::optional<QString>& confirmation) {
    if (SessionActions::copy(text) && confirmation) toast(*confirmation, ToastKind::success);
}

void SessionScreenState::toast(const QString& message, ToastKind kind) { parts_.context.showToast(message, kind); }

void SessionScreenState::revealFile(const std::string& path) {
    auto& d = SessionActions::desktop();
    // Checked at the click, since the file may have been deleted after the session wrote it.
    if (!ludrel::FS::exists(path)) {
        toast(QStringLiteral("File no longer exists"), ToastKind::warning);
        return;
    }
    if (d.reveal) d.reveal(q(path));
}

void SessionScreenState::openFile(const std::string& path) { SessionActions::openFile(path); }

void SessionScreenState::openLink(const std::string& url) {
    // A page's address comes from the agent's records: only the publishing service's own secure
    // pages are handed to the browser.
    auto link = PublishedPages::normalizedLink(url);
    if (!link || !parts_.context.openExternal) return;
    // StrictMode makes a malformed address an invalid QUrl instead of letting Qt correct it.
    parts_.context.openExternal(QUrl(q(*link), QUrl::StrictMode));
}

bool SessionScreenState::promptsNewestFirst() const {
    return parts_.context.prefs && parts_.context.prefs->promptsNewestFirst();
}

void SessionScreenState::setPromptsNewestFirst(bool on) {
    if (parts_.context.prefs) parts_.context.prefs->setPromptsNewestFirst(on);
}

}  // namespace corvane

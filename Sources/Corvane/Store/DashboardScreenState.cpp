/*
 * Turns one agent's store, settings, limits and filter choices into a snapshot that a dashboard
 * view can paint, and carries the view's actions back to the parts that do the work. Signals from
 * those parts meet in inputsMoved, which drops, delays or forwards them to refresh and then
 * recomputeNow. That method lets the choices object filter and sort, fills a new snapshot, hands a
 * copy to the choices object, and emits changed. Actions such as open, delete or favorite mostly
 * write to the choices or the operations object, and the signals those raise lead back to the same
 * path.
 */
#include "Corvane/Store/DashboardScreenState.h"
#include "Corvane/Probe/DevProbe.h"

#include <QFileInfo>
#include <QUrl>
#include <algorithm>

#include "Corvane/Store/AccountsService.h"
#include "Corvane/Store/AgentLink.h"
#include "Corvane/Store/DeleteOutcome.h"
#include "Corvane/Store/LimitCardModel.h"
#include "Corvane/Store/LimitsService.h"
#include "Corvane/Store/LiveTracker.h"
#include "Corvane/Store/MenuBarChoices.h"
#include "Corvane/Store/Navigation.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/PublishedPages.h"
#include "Corvane/Store/SessionActions.h"
#include "Corvane/Store/SessionDetailState.h"
#include "Corvane/Store/SessionFeed.h"
#include "Corvane/Store/SessionOperations.h"
#include "CorvaneTheme/QtString.h"
#include "Ludrel/Model/AgentTraits.h"

namespace corvane {

using ludrel::SessionSummary;

// Connects the inputs to inputsMoved and builds the first snapshot. The parts and choices are held
// by reference, so they must outlive this object. Passing this as the connection context makes Qt
// drop the lambdas when the object is destroyed.
DashboardScreenState::DashboardScreenState(const Parts& parts, DashboardState& choices, ludrel::AgentID agent,
                                           std::function<void(const std::string&)> openWindow, QObject* parent)
    : QObject(parent),
      parts_(parts),
      agent_(agent),
      store_(parts.feed.store(agent)),
      state_(choices),
      openWindow_(std::move(openWindow)) {
    auto now = [this] { inputsMoved(false); };
    for (auto signal : {&AgentStore::versionChanged, &AgentStore::liveChanged, &AgentStore::statsChanged,
                        &AgentStore::workingSignatureChanged, &AgentStore::metaChanged})
        connect(&store_, signal, this, now);
    // Layout and selection are not among the inputs that DashboardState hashes. Their signals
    // rebuild the snapshot, but the list is not filtered or sorted again.
    for (auto signal : {&DashboardState::projectChanged, &DashboardState::sourceChanged, &DashboardState::accountChanged,
                        &DashboardState::sortChanged, &DashboardState::namedOnlyChanged,
                        &DashboardState::favoritesOnlyChanged, &DashboardState::includeProgrammaticChanged,
                        &DashboardState::layoutChanged, &DashboardState::selectingChanged,
                        &DashboardState::selectedChanged})
        connect(&state_, signal, this, now);
    // Search has its own connection because it alone passes true, which makes a burst of
    // keystrokes wait for the debounce.
    connect(&state_, &DashboardState::searchChanged, this, [this] { inputsMoved(true); });
    // The signal is passed on for each path change, but the snapshot is rebuilt only when the path
    // has become empty. Pushing a second screen on top of a first recomputes nothing.
    connect(&state_, &DashboardState::pathChanged, this, [this] {
        Q_EMIT pathChanged();
        if (!covered()) inputsMoved(false);
    });
    Preferences& prefs = *parts_.context.prefs;
    connect(&prefs, &Preferences::changed, this, [this](const QString& key) {
        // These are the settings the snapshot depends on, directly or through accounts and limits.
        // A new setting read in recomputeNow or limits needs its key here, or a change to it would
        // not by itself repaint the dashboard.
        static const QStringList read{"favorites", "showCost", "liteCards", "accountNames", "accountColors",
                                      "menuBarAccounts"};
        if (read.contains(key) || key.toStdString() == ludrel::agentTraits(agent_).consentKey) inputsMoved(false);
    });
    connect(&parts_.feed, &SessionFeed::scanProgressChanged, this, [this] {
        // Only this agent's count matters here; the others' move four times a second during a cold scan.
        const auto& all = parts_.feed.scanProgress();
        const auto it = all.find(agent_);
        const std::optional<ludrel::ScanProgress::Count> mine =
            it == all.end() ? std::nullopt : std::optional<ludrel::ScanProgress::Count>(it->second);
        // The count is compared with the one in the current snapshot, so a tick that leaves this
        // agent's progress as shown costs no recompute.
        if (mine != snapshot_.data.progress) inputsMoved(false);
    });
    for (auto signal : {&SessionFeed::nowChanged, &SessionFeed::indexingChanged, &SessionFeed::installationsChanged})
        connect(&parts_.feed, signal, this, now);
    connect(&parts_.live, &LiveTracker::workingSubagentsChanged, this, now);
    connect(&parts_.feed, &SessionFeed::problemsChanged, this, [this](ludrel::AgentID agent) {
        if (agent == agent_) inputsMoved(false);
    });
    // The pages object may be null, and it is listened to only for agents whose traits include
    // published pages.
    if (PublishedPages* pages = parts_.context.pages; pages && ludrel::agentTraits(agent_).publishedPages)
        connect(pages, &PublishedPages::changed, this, now);
    // Called directly and not through inputsMoved, so snapshot() is filled from construction on,
    // even when the path already holds a screen.
    recomputeNow();
}

// Going off view leaves the snapshot as it is. Coming back recomputes at once, which picks up
// whatever moved in between. Repeating the current value does nothing.
void DashboardScreenState::setActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    if (active_) inputsMoved(false);
}

// Decides when a moved input leads to a recompute: not now, after the debounce, or at once.
// searchOnly is true only for search edits.
void DashboardScreenState::inputsMoved(bool searchOnly) {
    stale_ = true;
    // A covered or hidden dashboard keeps its snapshot; uncovering or showing it recomputes at once.
    if (covered() || !active_) {
        // A pending search timer has no use while nothing is painted, since the recompute on
        // return reads the current search text anyway.
        if (debounce_) debounce_->cancel();
        return;
    }
    // Only text that differs from the last computed search waits. Typing a letter and deleting it
    // within 140 ms brings the text back to lastSearch_, so the timer is cancelled and the refresh
    // runs at once.
    if (searchOnly && state_.search() != lastSearch_) {
        if (debounce_) debounce_->cancel();
        debounce_ = parts_.context.scheduler->after(searchDebounce, [this] { refresh(); });
        return;
    }
    // Any other input overtakes a waiting search. The refresh reads the current search text, so
    // cancelling the timer loses no keystroke.
    if (debounce_) debounce_->cancel();
    refresh();
}

void DashboardScreenState::refresh() {
    // The timer may fire after the dashboard went off view, so the condition is tested again here.
    // Without a frozen snapshot to keep showing, the recompute goes ahead regardless.
    if ((covered() || !active_) && state_.frozen()) return;
    recomputeNow();
}

// Builds a whole new snapshot and swaps it in. The choices object must recompute first, because
// visible() and total() are read from it below.
void DashboardScreenState::recomputeNow() {
    const HangNote note("recompute");
    // Recorded before anything else so that inputsMoved can tell a new search text from one
    // already computed.
    lastSearch_ = state_.search();
    const auto before = state_.lastKey();
    state_.recompute(store_);
    // recompute returns early when its inputs hash to the same key, so the counter moves only when
    // the list was really filtered again.
    if (state_.lastKey() != before) ++recomputes_;
    Preferences& prefs = *parts_.context.prefs;

    Snapshot next;
    next.agent = agent_;
    // Without a provider for the agent, the name, vendor and tagline stay at their defaults.
    if (const ludrel::AgentProvider* reader = parts_.feed.provider(agent_)) {
        next.name = reader->descriptor().name;
        next.vendor = reader->descriptor().vendor;
        next.tagline = reader->descriptor().tagline;
    }
    DashboardState::Snapshot& d = next.data;
    d.favorites = prefs.favorites();
    d.visible = state_.visible();
    d.stats = store_.stats();
    d.working = store_.workingCount();
    d.total = state_.total();
    d.meta = store_.sharedMeta();
    d.live = store_.live();
    // The tracker's map covers more than one agent, and its ids begin with the agent's raw value
    // and a colon. rfind with position 0 is a starts-with test, and the colon keeps an agent whose
    // name merely begins the same from matching.
    for (const auto& [id, n] : parts_.live.workingSubagents())
        if (id.rfind(std::string(ludrel::rawValue(agent_)) + ":", 0) == 0) d.subagents[id] = n;
    d.now = parts_.feed.now();
    d.showCost = prefs.showCost();
    // The project choices follow the same switch as the rows, so the filter does not offer a
    // project known only from programmatic sessions while those are hidden.
    d.projects = state_.includeProgrammatic() ? store_.projectRootsAll() : store_.projectRoots();
    d.sources = store_.sources();
    d.programmaticSources = store_.programmaticSources();
    d.hasFavorites = !d.visible.empty() || std::any_of(store_.sessions().begin(), store_.sessions().end(),
                                                       [&](const SessionSummary& s) { return d.favorites.count(s.id()); });
    AccountsService& accounts = *parts_.context.accounts;
    // One badge rule for the dashboard, the account pill and the limit cards.
    const auto badges = LimitCards::badges(accounts, agent_);
    // An empty badge map leaves the account lists empty too. When there are badges, each listed
    // account must have one, because at() throws for a missing id.
    if (!badges.empty()) {
        for (const ludrel::AgentAccount& a : accounts.accounts(agent_)) {
            const AccountBadge& badge = badges.at(a.id());
            next.accounts.push_back({a.id(), badge.name});
            d.accounts.push_back(a.id());
        }
        for (const auto& [id, badge] : badges) next.badges[id] = {badge.name, badge.color};
    }
    // Points into the feed's map and is used again further down for the unreadable folder, so the
    // map must not change in between.
    const ludrel::AgentInstallation* installation = nullptr;
    if (auto it = parts_.feed.installations().find(agent_); it != parts_.feed.installations().end()) {
        installation = &it->second;
        d.note = installation->note;
    }
    d.inputs = state_.inputs(store_);
    d.storeEmpty = store_.sessions().empty();
    d.indexing = parts_.feed.indexing().count(agent_) > 0;
    // Progress is copied only while the agent is being indexed. A count left over from a finished
    // scan is not shown.
    if (auto it = parts_.feed.scanProgress().find(agent_); d.indexing && it != parts_.feed.scanProgress().end())
        d.progress = it->second;
    next.lite = prefs.liteCards();
    next.publishesPages = ludrel::agentTraits(agent_).publishedPages;
    // Every page of the record counts, those added by hand too: the same number the pages screen shows.
    if (next.publishesPages && parts_.context.pages) next.pageCount = int64_t(parts_.context.pages->store().pages.size());
    next.limits = limits();
    next.problems = parts_.feed.problems(agent_);
    // A data folder that cannot be read is said from detection on, first, and once (its scan reports
    // the same sentence).
    if (installation && installation->unreadable &&
        std::find(next.problems.begin(), next.problems.end(), *installation->unreadable) == next.problems.end())
        next.problems.insert(next.problems.begin(), *installation->unreadable);

    // d refers to next.data, so this must come before next is moved from. The signal comes last,
    // so that a slot calling snapshot() already gets the new one.
    state_.setFrozen(d);
    snapshot_ = std::move(next);
    stale_ = false;
    Q_EMIT changed();
}

// Builds the limits slot: a request for consent, an empty slot when there is no reading for the
// key, or up to two bars with their age and error.
DashboardModel::Limits DashboardScreenState::limits() const {
    Limits out;
    // Checked before any account or reading is looked up, so nothing but the request is returned
    // until consent is given.
    if (ludrel::agentTraits(agent_).limitsNeedConsent() && !parts_.context.prefs->limitsConsent(agent_)) {
        out.askConsent = true;
        return out;
    }
    // The account the filter names while it is still tracked, else the one the menu bar follows, else
    // the agent itself: a filter left on an account that is gone falls back, it does not empty the slot.
    const AccountsService& accounts = *parts_.context.accounts;
    std::optional<ludrel::AgentAccount> account;
    // The filter's account must also belong to this agent. One that does not is passed over, and
    // the menu bar's choice is used.
    if (state_.account())
        if (auto a = accounts.account(*state_.account()); a && a->agent == agent_) account = a;
    if (!account) account = parts_.menuBar.account(agent_);
    // Readings are filed under the account id, or under the agent's raw value when no account
    // applies.
    const std::string key = account ? account->id() : std::string(ludrel::rawValue(agent_));
    const auto& snaps = parts_.context.limits->snapshots;
    auto it = snaps.find(key);
    if (it == snaps.end()) return out;
    const double now = parts_.feed.now();
    for (const ludrel::LimitWindow& w : parts_.context.limits->windows(key)) {
        // The slot has room for two bars, so the first two windows in the service's order are
        // taken.
        if (out.bars.size() == 2) break;
        LimitBar bar{q(w.label), w.usedPercent, w.resetsAt, std::nullopt};
        // Pace is the share of the window that has passed, in percent, to set beside the used
        // share. A 300-minute window is 18000 s long; with 4500 s left until the reset, 13500 s
        // have passed and pace is 75. The clamp keeps it between 0 and 100 when the clock lies
        // outside the window, and the test for a positive length prevents a division by zero.
        if (w.resetsAt && w.windowMinutes && *w.windowMinutes > 0) {
            const double length = double(*w.windowMinutes) * 60;
            bar.pace = 100 * std::clamp(now - (*w.resetsAt - length), 0.0, length) / length;
        }
        out.bars.push_back(bar);
    }
    // The account is named only when the agent has two or more tracked, since with one there is
    // nothing to tell apart.
    if (account && accounts.trackedCount(agent_) >= 2) out.account = LimitCards::accountLine(accounts, *account);
    out.readAt = it->second.asOf();
    // A reading is stale if the service marks it so or if it is more than 600 s old: 601 s is
    // stale, exactly 600 s is not. Without a time, the service's mark alone decides.
    out.stale = it->second.stale || (out.readAt && now - *out.readAt > staleAfter);
    if (it->second.error) out.error = q(*it->second.error);
    return out;
}

// Asks the session's own agent, not the dashboard's, what can be done with it. Without a reader,
// the defaults and the short name "App" are returned.
DashboardModel::Abilities DashboardScreenState::abilities(const SessionSummary& s) const {
    Abilities a;
    a.shortName = QStringLiteral("App");
    const ludrel::AgentProvider* reader = parts_.feed.provider(s.agent());
    if (!reader) return a;
    a.hasReader = true;
    const auto caps = reader->sessionCapabilities(s);
    a.canRename = caps.contains(ludrel::AgentCapabilities::rename);
    a.canDelete = caps.contains(ludrel::AgentCapabilities::delete_);
    a.resume = reader->resumeCommand(s).has_value();
    // The link is offered only if it passes the same check that openInAgent makes before using it.
    if (auto link = reader->openURL(s); link && agentLinkAllowed(*link, s.agent())) a.openURL = link;
    a.shortName = q(reader->descriptor().shortName);
    return a;
}

std::vector<std::string> DashboardScreenState::editors() const {
    std::vector<std::string> names;
    for (const auto& e : SessionActions::installedEditors()) names.push_back(e.name);
    return names;
}

QString DashboardScreenState::terminalName() const { return q(std::string(rawValue(parts_.context.prefs->terminal()))); }

std::optional<std::string> DashboardScreenState::resumeCommand(const SessionSummary& s) const {
    const ludrel::AgentProvider* reader = parts_.feed.provider(s.agent());
    return reader ? reader->resumeCommand(s) : std::nullopt;
}

// Returns nothing when the agent supports deletion, otherwise the sentence that explains why not.
// The storage kind is taken from the first session and left unset when the store is empty.
std::optional<QString> DashboardScreenState::cantDelete() const {
    const ludrel::AgentProvider* reader = parts_.feed.provider(agent_);
    if (reader && reader->descriptor().capabilities.contains(ludrel::AgentCapabilities::delete_)) return std::nullopt;
    std::optional<ludrel::StorageRef::Kind> kind;
    if (!store_.sessions().empty()) kind = store_.sessions().front().storage.kind;
    return q(DeleteSupport::reason(agent_, kind));
}

// The tab request has to come before setPath, which emits pathChanged during the call and may
// bring the session screen up before it returns.
void DashboardScreenState::open(const SessionSummary& s, Tab tab) {
    // The session screen takes the request when it comes on screen.
    switch (tab) {
    case Tab::conversation: SessionDetailState::requestInitialTab(s.id(), DetailTab::conversation); break;
    case Tab::prompts: SessionDetailState::requestInitialTab(s.id(), DetailTab::prompts); break;
    case Tab::artifacts: SessionDetailState::requestInitialTab(s.id(), DetailTab::artifacts); break;
    }
    auto path = state_.path();
    path.push_back(s.id());
    state_.setPath(path);
}

void DashboardScreenState::openInWindow(const SessionSummary& s) {
    if (openWindow_) openWindow_(s.id());
}

// Removes the top screen. Removing the last one uncovers the dashboard, and the pathChanged
// handler then recomputes it.
void DashboardScreenState::popScreen() {
    auto path = state_.path();
    if (path.empty()) return;
    path.pop_back();
    state_.setPath(path);
}

void DashboardScreenState::showPublishedPages() {
    auto path = state_.path();
    // The path holds plain strings, so this fixed entry stands in the same stack as session ids.
    path.push_back("published-pages");
    state_.setPath(path);
}

void DashboardScreenState::setFavorite(const ludrel::SessionList& sessions, bool on) {
    parts_.operations.setFavorite(sessions, on);
}

// Works on each selected session in the store, including those the current filters hide, then ends
// selection mode.
void DashboardScreenState::favoriteSelected() {
    ludrel::SessionList picks;
    const ludrel::SessionList& all = store_.sessions();
    for (size_t i = 0; i < all.size(); ++i)
        if (state_.selected().count(all[i].id())) picks.push_back(all.ref(i));
    const auto& favorites = parts_.context.prefs->favorites();
    // One pick that is not yet a favorite is enough to add them all; they are removed only when
    // all of them are favorites. With three picked and two already favorites, all three end up as
    // favorites. This is settled before setFavorite, which may change the set being read.
    const bool add = std::any_of(picks.begin(), picks.end(), [&](const SessionSummary& s) { return !favorites.count(s.id()); });
    parts_.operations.setFavorite(picks, add);
    state_.setSelected({});
    state_.setSelecting(false);
}

// Collects the whole selection and counts how much of it is off screen. With five selected and a
// filter showing three of them, sessions holds five and hidden is 2. A selected id no longer in
// the store is skipped.
DashboardModel::DeleteTargets DashboardScreenState::selectedForDelete() const {
    DeleteTargets t;
    std::set<std::string> shown;
    for (const auto& s : state_.visible()) shown.insert(s->id());
    const ludrel::SessionList& all = store_.sessions();
    for (size_t i = 0; i < all.size(); ++i) {
        const std::string& id = all[i].id();
        if (!state_.selected().count(id)) continue;
        t.sessions.push_back(all.ref(i));
        if (!shown.count(id)) ++t.hidden;
    }
    return t;
}

void DashboardScreenState::performDelete(const ludrel::SessionList& sessions, bool bulk) {
    const DeleteOutcome outcome = parts_.operations.deleteSessions(sessions);
    if (bulk) {
        // A bulk delete ends selection mode whatever the outcome says; the toast below reports the
        // result.
        state_.setSelected({});
        state_.setSelecting(false);
    } else {
        // One card's delete leaves the rest of a selection in progress alone.
        auto selected = state_.selected();
        for (const auto& s : sessions) selected.erase(s.id());
        state_.setSelected(selected);
    }
    if (auto t = outcome.toast()) toast(q(t->message), t->kind);
}

void DashboardScreenState::copyResume(const SessionSummary& s) { SessionActions::copyResume(s, parts_.feed); }
void DashboardScreenState::resumeInTerminal(const SessionSummary& s) { SessionActions::resumeInTerminal(s, parts_.feed); }
void DashboardScreenState::revealProject(const SessionSummary& s) { SessionActions::revealProject(s); }

void DashboardScreenState::revealTranscript(const SessionSummary& s) { SessionActions::revealTranscript(s); }

// The index refers to the order editors() returned. The list is fetched again, so an index past
// its end is ignored.
void DashboardScreenState::openInEditor(const SessionSummary& s, size_t editor) {
    const auto& list = SessionActions::installedEditors();
    if (editor < list.size()) SessionActions::open(s, list[editor]);
}

void DashboardScreenState::openInAgent(const SessionSummary& s) {
    // Asked again: the link is used only as the reader gives it now, and only with its own scheme.
    const ludrel::AgentProvider* reader = parts_.feed.provider(s.agent());
    if (!reader) return;
    auto link = reader->openURL(s);
    if (!link || !agentLinkAllowed(*link, s.agent())) return;
    // StrictMode keeps QUrl from repairing a malformed link into something other than the text
    // that was checked.
    if (parts_.context.openExternal) parts_.context.openExternal(QUrl(q(*link), QUrl::StrictMode));
}

void DashboardScreenState::exportMarkdown(const SessionSummary& s) { SessionActions::exportMarkdown(s, parts_.feed, *parts_.context.scheduler); }

void DashboardScreenState::copyText(const QString& text) {
    if (auto& set = SessionActions::desktop().setClipboard) set(text);
}

void DashboardScreenState::toast(const QString& message, ToastKind kind, const QString& actionTitle,
                                 std::function<void()> action) {
    parts_.context.showToast(message, kind, actionTitle, std::move(action));
}

// Returns nothing on success and the message to show on failure, so no std::exception from the
// reader reaches the view.
std::optional<QString> DashboardScreenState::rename(const SessionSummary& s, const std::string& name) {
    try {
        parts_.operations.rename(s, name);
    } catch (const std::exception& e) {  // a reader's ProviderError carries the sentence to show
        return QString::fromStdString(e.what());
    }
    return std::nullopt;
}

// Tells whether a rename has to wait for the session to go idle. That holds only for agents with
// this trait, and a session missing from the live map counts as not waiting.
bool DashboardScreenState::renameWaits(const SessionSummary& s) const {
    if (!ludrel::agentTraits(s.agent()).renameWaitsForIdle) return false;
    const auto& live = parts_.feed.store(s.agent()).live();
    auto it = live.find(s.id());
    return it != live.end() && it->second != ludrel::LiveState::idle;
}

void DashboardScreenState::allowLoginRead() {
    // Consent is stored before the refresh is requested, so a refresh that checks the setting
    // already finds it given.
    parts_.context.prefs->setLimitsConsent(agent_, true);
    parts_.context.limits->refreshAll(true);
}

}  // namespace corvane

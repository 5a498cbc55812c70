/*
 * Keeps the tray panel's snapshot up to date while the panel is shown and turns its buttons into
 * calls on the settings, limits, feed and navigation. A signal from a service leads to `soon`,
 * which posts one `recompute`; that builds a whole new snapshot with `make`, rearms the block
 * timer and emits `changed` if the result differs. Most buttons do not touch the snapshot
 * themselves: they change a service, whose own signal brings the panel up to date. Callbacks given
 * to the scheduler can outlive this object, so they check a shared flag before they use it.
 */
#include "Corvane/Store/MenuBarPanelState.h"

#include <algorithm>

#include "Corvane/Store/AccountsService.h"
#include "Corvane/Store/Analytics.h"
#include "Corvane/Store/AppContext.h"
#include "Corvane/Store/LimitsService.h"
#include "Corvane/Store/LiveTracker.h"
#include "Corvane/Store/MenuBarChoices.h"
#include "Corvane/Store/MenuBarLabel.h"
#include "Corvane/Store/NavigationState.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/SessionFeed.h"
#include "Ludrel/Model/AgentTraits.h"

namespace corvane {

using ludrel::AgentID;

MenuBarPanelState::MenuBarPanelState(Parts parts, Actions actions, QObject* parent)
    : QObject(parent), parts_(parts), actions_(std::move(actions)) {
    // The connections stay in place while the panel is hidden; `soon` is what drops their signals
    // then.
    auto moved = [this] { soon(); };
    const AppContext& c = parts_.context;
    connect(c.prefs, &Preferences::changed, this, moved);
    connect(c.limits, &LimitsService::changed, this, moved);
    connect(c.accounts, &AccountsService::foundChanged, this, moved);
    connect(&parts_.live, &LiveTracker::workingSessionsChanged, this, moved);
    connect(&parts_.live, &LiveTracker::openSessionsChanged, this, moved);
    connect(&parts_.live, &LiveTracker::liveApplied, this, moved);
    connect(&parts_.feed, &SessionFeed::dataVersionChanged, this, moved);
    connect(&parts_.feed, &SessionFeed::installedAgentsChanged, this, moved);
    connect(&parts_.feed, &SessionFeed::nowChanged, this, moved);
    if (parts_.analytics) connect(parts_.analytics, &Analytics::panelsChanged, this, moved);
}

// A posted callback has no handle to cancel it by, so lowering the flag is what makes it return
// before it touches the destroyed object.
MenuBarPanelState::~MenuBarPanelState() {
    *alive_ = false;
    if (blockEnd_) blockEnd_->cancel();
}

void MenuBarPanelState::setActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    if (active) {
        // Changes that came while hidden were dropped, so the old snapshot may be stale. This runs
        // directly rather than through `soon`, so the new one is ready when the call returns.
        recompute();
    } else if (blockEnd_) {
        blockEnd_->cancel();
        blockEnd_.reset();
    }
}

void MenuBarPanelState::soon() {
    if (!active_ || pending_) return;
    pending_ = true;
    std::weak_ptr<bool> alive = alive_;
    parts_.context.scheduler->post([this, alive] {
        if (alive.expired() || !*alive.lock()) return;
        // Cleared before `active_` is tested. If the panel was hidden in the meantime and the flag
        // stayed set, `soon` would return early from then on and the panel would stop following
        // changes.
        pending_ = false;
        if (active_) recompute();
    });
}

void MenuBarPanelState::recompute() {
    Snapshot next = make();
    // The timer is replaced on each pass, before the comparison below can return, because the
    // block may have a new end or be gone.
    if (blockEnd_) blockEnd_->cancel();
    blockEnd_.reset();
    if (active_ && next.block) {
        std::weak_ptr<bool> alive = alive_;
        // The extra 0.5 puts the wake-up past the end, so that `make` then finds the block over
        // and leaves it out. With an end of 1000 and a clock of 990 the delay is 10.5.
        blockEnd_ = parts_.context.scheduler->after(next.block->end - next.now + 0.5, [this, alive] {
            if (alive.expired() || !*alive.lock()) return;
            // This timer has already fired; dropping its handle first keeps `recompute` from
            // cancelling it.
            blockEnd_.reset();
            recompute();
        });
    }
    if (next == snap_) return;
    snap_ = std::move(next);
    Q_EMIT changed();
}

MenuBarPanelModel::Snapshot MenuBarPanelState::make() {
    const AppContext& c = parts_.context;
    Snapshot s;
    // The clock of the wall, not the feed's 15-second one: the block row goes when its end passes.
    s.now = c.scheduler->now();
    s.working = parts_.live.workingSessions().size();
    s.appearance = c.prefs->appearance();
    s.agent = parts_.choices.agent();

    // An agent without a provider in the feed is shown by its raw value, so the name is not left
    // out.
    auto shortName = [&](AgentID agent) {
        const ludrel::AgentProvider* reader = parts_.feed.provider(agent);
        return QString::fromStdString(reader ? reader->descriptor().shortName : std::string(ludrel::rawValue(agent)));
    };
    auto fullName = [&](AgentID agent) {
        const ludrel::AgentProvider* reader = parts_.feed.provider(agent);
        return QString::fromStdString(reader ? reader->descriptor().name : std::string(ludrel::rawValue(agent)));
    };
    const auto agents = parts_.choices.agents();
    if (agents.size() >= 2)
        for (AgentID agent : agents) s.chips.push_back({agent, shortName(agent), s.agent == agent});

    if (s.agent) {
        const AgentID agent = *s.agent;
        s.agentName = shortName(agent);
        const auto targets = c.limits->targets(agent);
        std::vector<MenuBarLabel::TargetReading> readings;
        for (const auto& t : targets) {
            const std::string id = t.id();
            auto snap = c.limits->snapshots.find(id);
            // Three flags for each target, matched by position: it has limit windows, its last
            // snapshot carries an error, a fetch for it is under way.
            readings.push_back({!c.limits->windows(id).empty(),
                                snap != c.limits->snapshots.end() && snap->second.error.has_value(),
                                c.limits->fetching().count(id) > 0});
        }
        const bool consent = c.prefs->limitsConsent(agent);
        s.showsLimits = MenuBarLabel::showsLimitsCard(agent, readings, consent);
        if (s.showsLimits) {
            // The call-out needs all three: no target, an agent whose limits need consent, and
            // consent not given. An agent that already has a target gets the card even without
            // consent.
            if (targets.empty() && ludrel::agentTraits(agent).limitsNeedConsent() && !consent) {
                s.consentCallout = true;
                s.consentHint = LimitCards::consentHint(agent, c.accounts->trackedCount(agent));
            } else {
                s.limits = LimitCards::accountsCard(*c.limits, *c.accounts, *c.prefs, parts_.choices, agent, s.now,
                                                    fullName(agent));
            }
        }
        if (parts_.analytics) {
            if (const auto* panel = parts_.analytics->panelData(agent)) {
                s.usageKnown = true;
                s.days7 = panel->days7;
                s.today = panel->today;
                s.month = panel->month;
                // The strict comparison also means that a block in the snapshot has time left, so
                // the delay computed in `recompute` is above 0.5.
                if (panel->block && panel->block->end > s.now)
                    s.block = Block{panel->block->end, panel->block->tokens, panel->block->cost};
            }
        }
    }

    const auto& working = parts_.live.workingSessions();
    const auto& open = parts_.live.openSessions();
    // Counted before the cap. With 3 working and 4 open sessions the total is 7, while the list
    // holds the 3 working ones and the first open one.
    s.runningTotal = working.size() + open.size();
    const auto& live = parts_.live.live();
    auto add = [&](const ludrel::SessionList& list) {
        for (const auto& session : list) {
            if (s.running.size() >= runningShown) return;
            // A session the tracker has no state for is listed as idle.
            auto state = live.find(session.id());
            s.running.push_back({session.id(), session.agent(), QString::fromStdString(session.title),
                                 QString::fromStdString(session.projectName()),
                                 state == live.end() ? ludrel::LiveState::idle : state->second});
        }
    };
    add(working);
    add(open);
    return s;
}

void MenuBarPanelState::chooseAgent(AgentID agent) { parts_.context.prefs->setMenuBarAgent(agent); }

void MenuBarPanelState::cycleAppearance() {
    parts_.context.prefs->setAppearance(nextAppearance(parts_.context.prefs->appearance()));
}

void MenuBarPanelState::refresh() {
    parts_.context.limits->refreshAll(true);
    for (AgentID agent : parts_.feed.installedAgents()) parts_.feed.scheduleRescan(agent, 0);
}

// Closes the panel first, then brings up the main window. Both callbacks are optional, and calling
// an empty std::function would throw.
void MenuBarPanelState::leave() {
    if (actions_.close) actions_.close();
    if (parts_.context.showMainWindow) parts_.context.showMainWindow();
}

void MenuBarPanelState::openSession(const std::string& id) {
    if (actions_.openSession) actions_.openSession(id);
    leave();
}

void MenuBarPanelState::openOverview() {
    // Selects only when something else is selected, so the navigation state is not set again for
    // nothing.
    if (!(parts_.navigation.selection() == SidebarItem::overview()))
        parts_.navigation.setSelection(SidebarItem::overview());
    leave();
}

void MenuBarPanelState::openMain() { leave(); }

void MenuBarPanelState::openSettings() {
    leave();
    parts_.navigation.openSettings();
}

void MenuBarPanelState::quit() {
    if (actions_.close) actions_.close();
    if (actions_.quit) actions_.quit();
}

void MenuBarPanelState::allowLoginRead() {
    for (AgentID agent : LimitsService::needingConsent()) {
        // Consent is stored before the refresh, so the refresh already runs under it. The loop
        // covers each agent that needs consent, not just the one the panel follows.
        parts_.context.prefs->setLimitsConsent(agent, true);
        parts_.context.limits->refresh(agent, true);
    }
}

void MenuBarPanelState::retryLimits(const std::string& targetID) { parts_.context.limits->retry(targetID); }

void MenuBarPanelState::pickPin(const std::string& targetID) {
    const AppContext& c = parts_.context;
    const auto agent = parts_.choices.agent();
    if (!agent) return;
    // The id is looked up among the followed agent's current targets, so one from a target that
    // has since gone matches nothing and the click has no effect.
    for (const LimitTarget& t : c.limits->targets(*agent))
        if (t.id() == targetID) return LimitCards::pin(*c.prefs, parts_.choices, t).pick();
    // A lone target without an account is keyed by the agent itself.
    if (targetID == ludrel::rawValue(*agent)) LimitCards::pin(*c.prefs, parts_.choices, LimitTarget{*agent, std::nullopt}).pick();
}

}  // namespace corvane

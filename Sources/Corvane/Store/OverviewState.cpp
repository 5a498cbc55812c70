/*
 * Turns the usage cache, the live lists, the stores and the limits service into one snapshot for
 * the Overview screen, and its numbers into the words shown there. Signals from those sources lead
 * to `recompute`, which copies the last snapshot, asks for the figures, and while the screen is on
 * view fills in the clock and the agents before `takeLive` and `takeLimits`, which read both from
 * the half-built copy. The finished copy then replaces the old one and `changed` goes out. The
 * text and chart rules are static and touch no state, so they depend on their arguments alone.
 */
#include "Corvane/Store/OverviewState.h"

#include <algorithm>
#include <set>

#include "Corvane/Store/AccountsService.h"
#include "Corvane/Store/AgentStore.h"
#include "Corvane/Store/Analytics.h"
#include "Corvane/Store/LimitsService.h"
#include "Corvane/Store/LiveTracker.h"
#include "Corvane/Store/NavigationState.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/SessionFeed.h"
#include "Corvane/Store/SessionOperations.h"
#include "CorvaneTheme/Fmt.h"
#include "Ludrel/Providers/AgentProvider.h"

namespace corvane {

namespace {
}  // namespace

// ---- rules ----

QString OverviewModel::greeting(int hour) {
    // Both ends of each range are included. Hours 22, 23 and 0 to 4 match none of the three and
    // reach the last line, as would a number outside the clock.
    if (hour >= 5 && hour <= 11) return QStringLiteral("Good morning");
    if (hour >= 12 && hour <= 16) return QStringLiteral("Good afternoon");
    if (hour >= 17 && hour <= 21) return QStringLiteral("Good evening");
    return QStringLiteral("Burning the midnight oil");
}

QString OverviewModel::statusLine(size_t working, size_t workingAgents, size_t installed) {
    // With nothing working, `workingAgents` is not looked at; the count shown is that of the
    // installed agents.
    if (working == 0) return Fmt::plural(int64_t(installed), "agent") + QStringLiteral(" on this computer · everything is quiet.");
    // The verb has to follow the session count too, so that part is chosen here while the agent
    // noun is left to Fmt::plural: 1 and 1 give "1 session is working right now across 1 agent."
    return QString::number(working) + (working == 1 ? QStringLiteral(" session is") : QStringLiteral(" sessions are")) +
           QStringLiteral(" working right now across ") + Fmt::plural(int64_t(workingAgents), "agent") + QLatin1Char('.');
}

QString OverviewModel::workingCaption(size_t working, size_t open) {
    return QString::number(working) + QStringLiteral(" working · ") + QString::number(open) + QStringLiteral(" waiting for you");
}

QString OverviewModel::favoritesCaption(size_t count) {
    // The limit is inclusive: at exactly `favoritesShown` the screen still lists them all, so only
    // a larger count needs the wording about the most recent.
    if (count <= favoritesShown) return QString::number(count) + QStringLiteral(" starred");
    return QStringLiteral("the ") + QString::number(favoritesShown) + QStringLiteral(" most recent of ") + QString::number(count);
}

QString OverviewModel::sessions(int64_t n) { return Fmt::plural(n, "session"); }

QString OverviewModel::stateWord(ludrel::LiveState state) {
    // Without a default case a compiler can warn when a state is added and not handled. Idle
    // shares the empty result after the switch.
    switch (state) {
        case ludrel::LiveState::running: return QStringLiteral("working");
        case ludrel::LiveState::waiting: return QStringLiteral("tool running");
        case ludrel::LiveState::open: return QStringLiteral("waiting for you");
        case ludrel::LiveState::idle: break;
    }
    return {};
}

std::optional<QString> OverviewModel::liveTime(const RowStatus& status, double launchedAt, double now) {
    // `liveSince` can be missing even for a working session, and without it there is no span to
    // measure.
    if (!ludrel::isWorking(status.state) || !status.liveSince) return std::nullopt;
    // Sessions found working at start-up have no known start.
    if (*status.liveSince <= launchedAt + 5) return std::nullopt;
    // With launchedAt 1000, a session live since 1005 has already been refused above. One live
    // since 1006 gives nothing at 1065 (59 s) and its first text at 1066 (60 s). A start ahead of
    // `now` makes the difference negative and gives nothing either.
    if (now - *status.liveSince < 60) return std::nullopt;
    return Fmt::duration(now - *status.liveSince);
}

std::optional<QString> OverviewModel::subagentText(int n) {
    // Zero and negative counts both give no text, so the caller can leave the part out instead of
    // showing "0 subagents".
    if (n < 1) return std::nullopt;
    return Fmt::plural(n, "subagent");
}

QString OverviewModel::metricTitle(ActivityMetric metric) {
    switch (metric) {
        case ActivityMetric::tokens: return QStringLiteral("Tokens");
        case ActivityMetric::cost: return QStringLiteral("Cost");
        case ActivityMetric::active: return QStringLiteral("Active time");
    }
    return {};
}

// Chart values for active time are in hours, while tokens and cost keep their own units.
// `axisLabel` and `readOut` undo this factor, so the three must change together: 5400 s becomes a
// bar of 1.5, and 1.5 is read out as 5400 s again.
double OverviewModel::barValue(ActivityMetric metric, const ludrel::UsageEngine::DayPoint& point) {
    switch (metric) {
        case ActivityMetric::tokens: return double(point.tokens);
        case ActivityMetric::cost: return point.cost;
        case ActivityMetric::active: return double(point.activeSeconds) / 3600.0;
    }
    return 0;
}

QString OverviewModel::axisLabel(ActivityMetric metric, double value, double top) {
    switch (metric) {
        case ActivityMetric::tokens: return Fmt::tokensAxis(value, top);
        case ActivityMetric::cost: return Fmt::moneyAxis(value, top);
        // Value and top are both turned back into seconds. Scaling one alone would make the
        // label's unit be picked for the wrong axis height.
        case ActivityMetric::active: return Fmt::durationAxis(value * 3600.0, top * 3600.0);
    }
    return {};
}

QString OverviewModel::readOut(ActivityMetric metric, double value) {
    switch (metric) {
        // The cast drops any fraction, since tokens are counted in whole numbers.
        case ActivityMetric::tokens: return Fmt::tokens(int64_t(value));
        case ActivityMetric::cost: return Fmt::money(value);
        case ActivityMetric::active: return Fmt::duration(value * 3600.0);
    }
    return {};
}

// ---- state ----

OverviewState::OverviewState(const Parts& parts, std::function<void(const std::string&)> openSession, QObject* parent)
    : QObject(parent), parts_(parts), open_(std::move(openSession)) {
    // One slot serves all the sources, so a change in any of them rebuilds the snapshot by the
    // same path. Passing `this` as the context ends each connection when this object is destroyed.
    auto again = [this] { recompute(); };
    connect(&parts_.analytics, &Analytics::overviewChanged, this, again);
    connect(&parts_.feed, &SessionFeed::dataVersionChanged, this, again);
    connect(&parts_.feed, &SessionFeed::nowChanged, this, again);
    connect(&parts_.feed, &SessionFeed::installedAgentsChanged, this, again);
    connect(&parts_.live, &LiveTracker::workingSessionsChanged, this, again);
    connect(&parts_.live, &LiveTracker::openSessionsChanged, this, again);
    connect(&parts_.live, &LiveTracker::liveApplied, this, again);
    connect(&parts_.live, &LiveTracker::workingSubagentsChanged, this, again);
    // The settings, limits and accounts are optional; one that is absent is not listened to, and
    // the methods below test for it again before use.
    if (parts_.context.prefs) connect(parts_.context.prefs, &Preferences::changed, this, again);
    if (parts_.context.limits) connect(parts_.context.limits, &LimitsService::changed, this, again);
    if (parts_.context.accounts) {
        connect(parts_.context.accounts, &AccountsService::foundChanged, this, again);
        connect(parts_.context.accounts, &AccountsService::loginsChanged, this, again);
    }
    // `active_` starts true, so this fills a whole snapshot before the owner can read it. Nobody
    // can be connected to `changed` yet, so the owner has to read `snapshot()` itself.
    recompute();
}

void OverviewState::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    // Only coming into view rebuilds. Going hidden leaves the snapshot as it stands and emits
    // nothing.
    if (active_) recompute();
}

// Needs `next.agents` and `next.figures` already set: the tiles follow the first, the recent rows
// and the week's totals come from the second.
void OverviewState::takeLive(Snapshot& next) const {
    next.working = parts_.live.workingSessions();
    next.open = parts_.live.openSessions();
    next.favorites = parts_.operations.favoriteSessions();
    // `next` began as a copy of the last snapshot, so a session that has since gone idle would
    // keep its old row without this.
    next.status.clear();
    const auto& since = parts_.live.liveSince();
    const auto& subagents = parts_.live.workingSubagents();
    // Joins one session's state, start and subagent count from three separate maps; whatever is
    // missing keeps its default. A session that appears in several lists is noted more than once,
    // with the same result.
    auto note = [&](const ludrel::SessionSummary& s) {
        RowStatus st;
        if (const AgentStore* store = parts_.feed.existingStore(s.agent())) {
            if (auto it = store->live().find(s.id()); it != store->live().end()) st.state = it->second;
        }
        if (auto it = since.find(s.id()); it != since.end()) st.liveSince = it->second;
        if (auto it = subagents.find(s.id()); it != subagents.end()) st.subagents = it->second;
        // A row equal to the default is not stored, which keeps the map down to sessions with
        // something to show.
        if (st != RowStatus{}) next.status[s.id()] = st;
    };
    for (const auto& s : next.working) note(s);
    for (const auto& s : next.open) note(s);
    // Only the favourites the screen shows get a row state, so a long list costs no more lookups
    // than a short one.
    for (size_t i = 0; i < next.favorites.size() && i < favoritesShown; ++i) note(next.favorites[i]);
    if (next.figures)
        for (const ludrel::SessionSummary* s : next.figures->recent) note(*s);

    next.tiles.clear();
    for (ludrel::AgentID agent : next.agents) {
        Tile tile;
        tile.agent = agent;
        const ludrel::AgentProvider* provider = parts_.feed.provider(agent);
        tile.name = QString::fromStdString(provider ? provider->descriptor().name : ludrel::defaultDescriptor(agent).name);
        // An installed agent may have no store yet; its tile then still appears, with its name and
        // zero counts.
        if (const AgentStore* store = parts_.feed.existingStore(agent)) {
            tile.sessions = store->stats().interactive;
            tile.scripted = store->stats().programmatic;
            tile.working = store->workingCount();
            std::optional<double> scriptedLast;
            // The first session a person started ends the walk, and the first scripted one is kept
            // in reserve. Times are not compared, so the result is the newest only because the
            // list runs newest first. Scripted at 900 then a person's at 700 gives 700; scripted
            // at 900 and 800 alone gives 900.
            for (const auto& s : store->sessions()) {
                if (!s.isProgrammatic) {
                    tile.lastActivity = s.updatedAt;
                    break;
                }
                if (!scriptedLast) scriptedLast = s.updatedAt;
            }
            // An agent only scripts use: its tokens are real, and so is when it last ran.
            if (!tile.lastActivity && tile.sessions == 0) tile.lastActivity = scriptedLast;
        }
        tile.counted = next.figures != nullptr;
        // An agent without an entry keeps zero totals although `counted` is true: the figures are
        // known and it used nothing. Before the figures exist the same zeros come with `counted`
        // false.
        if (next.figures)
            if (auto it = next.figures->byAgent7.find(agent); it != next.figures->byAgent7.end()) tile.week = it->second;
        next.tiles.push_back(std::move(tile));
    }
}

void OverviewState::takeLimits(Snapshot& next) const {
    // Cleared before the test for the services, so a missing one leaves no cards instead of those
    // copied from the last snapshot.
    next.limits.clear();
    next.limitsReadAt.reset();
    const AppContext& c = parts_.context;
    if (!c.limits || !c.accounts || !c.prefs) return;
    const LimitsService& limits = *c.limits;
    LimitCards::Selection selection;
    // Targets are gathered in the order of `next.agents`, the sidebar's order.
    for (ludrel::AgentID agent : next.agents)
        for (const LimitTarget& t : limits.targets(agent)) selection.targets.push_back(t);
    // These two lambdas hold `limits` by reference, and the second hands out pointers into its
    // map, so `selection` must not outlive this call.
    selection.hasWindows = [&](const std::string& id) { return !limits.windows(id).empty(); };
    selection.snapshot = [&](const std::string& id) -> const ludrel::LimitsSnapshot* {
        auto it = limits.snapshots.find(id);
        return it == limits.snapshots.end() ? nullptr : &it->second;
    };
    selection.fetching = limits.fetching();
    for (ludrel::AgentID agent : LimitsService::needingConsent())
        if (LimitCards::consentNeeded(*c.prefs, agent)) selection.consentNeeded.insert(agent);
    for (const LimitTarget& t : LimitCards::overviewTargets(selection)) {
        const ludrel::AgentProvider* provider = parts_.feed.provider(t.agent);
        const QString name =
            QString::fromStdString(provider ? provider->descriptor().name : std::string(ludrel::rawValue(t.agent)));
        // Uses `next.now`, which `recompute` sets before it calls this.
        next.limits.push_back(LimitCards::card(limits, *c.accounts, *c.prefs, t, false, next.now, name));
    }
    // Looks through all stored snapshots, not just those with a card. `value_or(*at)` lets the
    // first dated one compare with itself. Readings at 100, 300 and 200 give 300; with `now` at
    // 250 the line below brings that down to 250.
    for (const auto& [id, snap] : limits.snapshots)
        if (auto at = snap.asOf()) next.limitsReadAt = std::max(next.limitsReadAt.value_or(*at), *at);
    // A reading has happened: one stamped ahead of the app's clock (a vendor's clock, or ours held back
    // while scrolling) reads as just now, never "in 4h 53m".
    if (next.limitsReadAt) next.limitsReadAt = std::min(*next.limitsReadAt, next.now);
}

void OverviewState::recompute() {
    // Starting from the old snapshot carries over the chart's metric and hovered day, and while
    // hidden the lists, tiles and cards as well.
    Snapshot next = snapshot_;
    // Asked for even while hidden, because the snapshot holds a bare pointer into the cache and
    // must not keep one the cache has replaced.
    next.figures = parts_.analytics.overviewData(active_);
    if (active_) {
        next.now = parts_.feed.now();
        next.launchedAt = parts_.feed.launchedAt();
        next.agents = parts_.feed.installedAgents();
        next.installedCount = int(next.agents.size());
        next.showCost = parts_.context.prefs ? parts_.context.prefs->showCost() : true;
        takeLive(next);
        takeLimits(next);
    }
    // A reference from `snapshot()` stays valid, but pointers and iterators into its lists do not
    // outlive this line. `changed` follows every time, even if nothing differs.
    snapshot_ = std::move(next);
    Q_EMIT changed();
}

void OverviewState::setMetric(ActivityMetric metric) {
    // The metric is only a choice of view, so the snapshot is altered in place and no source is
    // asked again.
    if (metric == snapshot_.metric) return;
    snapshot_.metric = metric;
    Q_EMIT changed();
}

void OverviewState::setHoveredDay(std::optional<double> day) {
    // Two empty values count as equal too, so moving the pointer within one day, or outside the
    // chart, redraws nothing.
    if (day == snapshot_.hoveredDay) return;
    snapshot_.hoveredDay = day;
    Q_EMIT changed();
}

void OverviewState::openSession(const std::string& id) {
    // Calling an empty std::function would throw, so without a handler the click does nothing.
    if (open_) open_(id);
}

void OverviewState::openAgent(ludrel::AgentID agent) { parts_.navigation.setSelection(SidebarItem::agent(agent)); }

void OverviewState::retryLimits(const std::string& targetID) {
    if (parts_.context.limits) parts_.context.limits->retry(targetID);
}

void OverviewState::allowClaudeLogin() {
    if (!parts_.context.prefs || !parts_.context.limits) return;
    // The consent is stored before the read starts, so that read may use the login.
    for (ludrel::AgentID agent : LimitsService::needingConsent()) {
        // If the consent is new, this emits `Preferences::changed` at once, and `recompute` runs
        // before the reading below is asked for.
        parts_.context.prefs->setLimitsConsent(agent, true);
        parts_.context.limits->refresh(agent, true);
    }
}

}  // namespace corvane

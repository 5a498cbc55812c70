/*
 * Polls which sessions are at work or open and publishes the result. A timer chain starts each
 * pass: recent sessions are gathered on the caller's thread, the processes and the readers are
 * consulted in a background job, and the states come back through the scheduler. Then working
 * subagents are folded into their parents, stretches of work are timed and long ones announced,
 * and the stores and the two session lists are updated. Passes can overlap, so each carries a
 * rising number.
 */
#include "Corvane/Store/LiveTracker.h"
#include "Corvane/Probe/DevProbe.h"

#include <algorithm>
#include <utility>

#include "Corvane/Store/Notifier.h"
#include "Corvane/Store/ScrollDeferral.h"
#include "Corvane/Store/SessionFeed.h"

namespace corvane {

using ludrel::AgentID;
using ludrel::LiveState;
using ludrel::SessionSummary;

namespace {
std::optional<AgentID> agentOfID(const std::string& id) {
    const auto colon = id.find(':');
    if (colon == std::string::npos) return std::nullopt;
    return ludrel::agentIDFromRaw(std::string_view(id).substr(0, colon));
}

// A session without an update time counts as older than any other and goes last; equal times keep
// their incoming order.
ludrel::SessionList newestFirst(ludrel::SessionList list) {
    std::stable_sort(list.refs().begin(), list.refs().end(), [](const ludrel::SessionRef& a, const ludrel::SessionRef& b) {
        return a->updatedAt.value_or(-1e300) > b->updatedAt.value_or(-1e300);
    });
    return list;
}

}  // namespace


LiveTracker::LiveTracker(const AppContext& context, SessionFeed& feed, QObject* parent)
    : QObject(parent), context_(context), feed_(feed), alive_(std::make_shared<bool>(true)) {
    // The lists hold the stores' summaries: a newer list of a store (a working session that grew)
    // is taken at once, not at the next change of live state.
    connect(&feed_, &SessionFeed::dataVersionChanged, this, &LiveTracker::relist);
}

// Expires the weak pointers held by waiting timers and posted results, which then return before
// they touch the tracker.
LiveTracker::~LiveTracker() { alive_.reset(); }

void LiveTracker::start() {
    // A second start would add a second timer chain beside the first.
    if (started_) return;
    started_ = true;
    tick();
}

void LiveTracker::tick() {
    refresh();
    std::weak_ptr<bool> alive = alive_;
    // The period is chosen anew at each tick, so a change of the application's activity counts
    // from the next tick, not for the wait already running. The wait does not depend on the pass
    // having finished.
    const double period = context_.scheduler->appActive() ? periodActive : periodInactive;
    context_.scheduler->after(period, [this, alive] {
        if (!alive.expired()) tick();
    });
}

void LiveTracker::refresh(std::function<void()> done) {
    const HangNote note("live");
    const std::vector<AgentID> agents = feed_.installedAgents();
    const double cutoff = context_.scheduler->now() - candidateWindow;
    auto candidates = std::make_shared<std::map<AgentID, ludrel::SessionList>>();
    for (AgentID agent : agents) {
        const auto& sessions = feed_.store(agent).sessions();
        // Counts only the leading run of recent sessions, so it relies on the store listing the
        // newest first. Updates at cutoff + 30, cutoff + 5 and cutoff - 1 give 2; a session
        // without a time ends the run.
        size_t count = 0;
        while (count < sessions.size() && sessions[count].updatedAt && *sessions[count].updatedAt > cutoff) ++count;
        if (count > 0)
            (*candidates)[agent] = ludrel::SessionList(
                ludrel::SessionList::Refs(sessions.refs().begin(), sessions.refs().begin() + long(count)));
    }
    const ludrel::ProviderContext ctx = feed_.providerContext();
    // Passes are numbered; a result that arrives after a newer one was applied is dropped.
    const uint64_t generation = ++generation_;
    // Looked up before the job starts, so the background part works on copies and pointers and
    // leaves the feed alone. readers[i] belongs to agents[i] and may be null.
    std::vector<const ludrel::AgentProvider*> readers;
    for (AgentID agent : agents) readers.push_back(feed_.provider(agent));
    auto processes = context_.processes;
    std::weak_ptr<bool> alive = alive_;
    Scheduler* scheduler = context_.scheduler;
    scheduler->background([=, this] {
        const ludrel::ProcessSnapshot snapshot = processes ? processes() : ludrel::ProcessSnapshot{};
        auto result = std::make_shared<AgentStore::LiveMap>();
        for (size_t i = 0; i < agents.size(); ++i) {
            if (!readers[i]) continue;
            auto it = candidates->find(agents[i]);
            if (it == candidates->end() || it->second.empty()) continue;
            for (auto& [id, state] : readers[i]->liveStates(it->second, ctx, snapshot)) (*result)[id] = state;
        }
        scheduler->post([=, this] {
            if (alive.expired()) return;
            // Checked again inside, because the scroll deferral may run this later, when the
            // tracker is gone. For the same reason done can be called before the states are
            // applied.
            auto work = [this, alive, result, generation] {
                if (!alive.expired()) apply(*result, generation);
            };
            if (context_.scroll) context_.scroll->afterScroll("live", work);
            else work();
            if (done) done();
        });
    });
}

void LiveTracker::apply(const AgentStore::LiveMap& computed, uint64_t generation) {
    if (generation <= applied_) return;
    applied_ = generation;

    auto find = [this](const std::string& id) { return feed_.session(id); };

    // The loop reads computed and edits folded, so erasing entries does not disturb it. Two
    // working subagents of an idle parent give the parent a count of 2 and the state running, and
    // both leave the map; a parent already at work keeps its own state.
    AgentStore::LiveMap folded = computed;
    std::map<std::string, int> counts;
    for (const auto& [id, state] : computed) {
        if (!ludrel::isWorking(state)) continue;
        const SessionSummary* s = find(id);
        if (!s) continue;
        auto parent = s->parentSessionID();
        if (!parent) continue;
        ++counts[*parent];
        auto p = folded.find(*parent);
        if (p == folded.end() || !ludrel::isWorking(p->second)) folded[*parent] = LiveState::running;
        folded.erase(id);
    }
    // Compared before the early return below: a second subagent under a working parent changes the
    // count while the folded states stay equal.
    if (counts != workingSubagents_) {
        workingSubagents_ = counts;
        Q_EMIT workingSubagentsChanged();
    }
    if (folded == live_) return;
    const double t = context_.scheduler->now();

    bool sinceChanged = false;
    // Only the step into work sets a start time; a move from one working state to another keeps
    // the old one.
    for (const auto& [id, state] : folded) {
        if (!ludrel::isWorking(state)) continue;
        auto prev = live_.find(id);
        if (prev == live_.end() || !ludrel::isWorking(prev->second)) {
            liveSince_[id] = t;
            sinceChanged = true;
        }
    }
    // A stretch ends when the session stops working or is missing from the new map. Seen at work
    // at 1000 and idle at 1090, it worked 90 seconds. This needs the old live_, which is therefore
    // replaced only after both loops.
    for (const auto& [id, state] : live_) {
        if (!ludrel::isWorking(state)) continue;
        auto next = folded.find(id);
        if (next != folded.end() && ludrel::isWorking(next->second)) continue;
        auto since = liveSince_.find(id);
        if (since != liveSince_.end()) {
            // Measured from when this application first saw the stretch at work, not from the
            // active time the reader recorded: many readers record none, and their sessions must
            // be announced all the same.
            const double worked = t - since->second;
            if (worked >= finishedThreshold && context_.notifier)
                if (const SessionSummary* s = find(id)) context_.notifier->sessionFinished(*s, worked);
            liveSince_.erase(since);
            sinceChanged = true;
        }
    }
    if (sinceChanged) Q_EMIT liveSinceChanged();
    live_ = folded;
    Q_EMIT liveApplied();

    std::map<AgentID, AgentStore::LiveMap> groups;
    for (const auto& [id, state] : folded)
        if (auto agent = agentOfID(id)) groups[*agent][id] = state;
    // groups[agent] makes an empty map for an agent with nothing live, so its store also hears
    // that its last live session ended.
    for (AgentID agent : feed_.installedAgents()) feed_.store(agent).setLive(groups[agent]);
    relist();
}

void LiveTracker::relist() {
    ludrel::SessionList working, open;
    for (const auto& [id, state] : live_) {
        if (!ludrel::isWorking(state) && state != LiveState::open) continue;
        // An id the feed cannot resolve is left out of both lists but stays in live_, so a later
        // relist can still pick it up.
        if (ludrel::SessionRef s = feed_.sharedSession(id)) (ludrel::isWorking(state) ? working : open).push_back(std::move(s));
    }
    working = newestFirst(std::move(working));
    open = newestFirst(std::move(open));
    if (working != workingSessions_) {
        workingSessions_ = std::move(working);
        Q_EMIT workingSessionsChanged();
    }
    if (open != openSessions_) {
        openSessions_ = std::move(open);
        Q_EMIT openSessionsChanged();
    }
}

}  // namespace corvane

// The live status pass of the root state: which recent sessions are running, waiting or open.
#include <algorithm>

#include "Corvane/Store/AppModel.h"
#include "Corvane/Store/Notifier.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/ScrollDeferral.h"

namespace corvane {

using ludrel::AgentID;
using ludrel::LiveState;
using ludrel::SessionSummary;

namespace {
// The part before the first colon names the agent. An id without a colon, or with a prefix that
// agentIDFromRaw does not know, gives none.
std::optional<AgentID> agentOfID(const std::string& id) {
    const auto colon = id.find(':');
    if (colon == std::string::npos) return std::nullopt;
    return ludrel::agentIDFromRaw(std::string_view(id).substr(0, colon));
}

// A session without a date counts as -1e300 and so sorts last; sessions with equal dates keep
// their incoming order.
std::vector<SessionSummary> newestFirst(std::vector<SessionSummary> list) {
    std::stable_sort(list.begin(), list.end(), [](const SessionSummary& a, const SessionSummary& b) {
        return a.updatedAt.value_or(-1e300) > b.updatedAt.value_or(-1e300);
    });
    return list;
}

std::vector<std::string> idsOf(const std::vector<SessionSummary>& list) {
    std::vector<std::string> ids;
    ids.reserve(list.size());
    for (const auto& s : list) ids.push_back(s.id());
    return ids;
}
}  // namespace

// Copies the recent sessions on the calling thread, asks the providers for their states on a
// worker, then posts the result back to applyLive. The worker reads only the locals captured here,
// no member of the model.
void AppModel::refreshLive(std::function<void()> done) {
    const std::vector<AgentID> agents = installedAgents_;
    const double cutoff = services_.scheduler->now() - liveCandidateWindow;
    auto candidates = std::make_shared<std::map<AgentID, std::vector<SessionSummary>>>();
    for (AgentID agent : agents) {
        const auto& sessions = store(agent).sessions();
        // Only the leading run of recent sessions is taken: counting stops at the first one that
        // has no date or is not newer than the cutoff, so this relies on the store listing the
        // newest first.
        size_t count = 0;
        while (count < sessions.size() && sessions[count].updatedAt && *sessions[count].updatedAt > cutoff) ++count;
        if (count > 0) (*candidates)[agent] = std::vector<SessionSummary>(sessions.begin(), sessions.begin() + long(count));
    }
    const ludrel::ProviderContext ctx = providerContext();
    // Passes are numbered; a result that arrives after a newer one was applied is dropped.
    const uint64_t generation = ++liveGeneration_;
    // Kept index for index with `agents`, so readers[i] belongs to agents[i]; a null entry is
    // passed over in the worker.
    std::vector<const ludrel::AgentProvider*> readers;
    for (AgentID agent : agents) readers.push_back(provider(agent));
    auto processes = services_.processes;
    std::weak_ptr<bool> alive = alive_;
    Scheduler* scheduler = services_.scheduler;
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
            // The scroll deferral may run this later than the post around it, so it checks once
            // more that the model still exists.
            auto apply = [this, alive, result, generation] {
                if (!alive.expired()) applyLive(*result, generation);
            };
            if (services_.scroll) services_.scroll->afterScroll("live", apply);
            else apply();
            // Runs once the result is handed over, which may be before a scroll-deferred apply has
            // happened.
            if (done) done();
        });
    });
}

void AppModel::applyLive(const AgentStore::LiveMap& computed, uint64_t generation) {
    // With pass 5 applied, a late pass 4 ends here and cannot bring older states back.
    if (generation <= liveApplied_) return;
    liveApplied_ = generation;

    auto find = [this](const std::string& id) -> const SessionSummary* {
        auto agent = agentOfID(id);
        if (!agent) return nullptr;
        AgentStore* st = existingStore(*agent);
        return st ? st->session(id) : nullptr;
    };

    // Working subagents are folded into their parent. If P is open while its children A and B run,
    // the count for P is 2, P becomes running, and A and B leave the map. The loop walks
    // `computed`, so erasing from `folded` does not disturb it.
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
        // A parent that is working already keeps its own state.
        if (p == folded.end() || !ludrel::isWorking(p->second)) folded[*parent] = LiveState::running;
        folded.erase(id);
    }
    // Must come before the early return below: a second child starting under a running parent
    // changes the count from 1 to 2 while the folded states stay equal.
    if (counts != workingSubagents_) {
        workingSubagents_ = counts;
        Q_EMIT workingSubagentsChanged();
    }
    if (folded == live_) return;

    const double t = services_.scheduler->now();
    bool sinceChanged = false;
    for (const auto& [id, state] : folded) {
        if (!ludrel::isWorking(state)) continue;
        auto prev = live_.find(id);
        // The start time is set only on the step into work, so a change from one working state to
        // another does not restart it.
        if (prev == live_.end() || !ludrel::isWorking(prev->second)) {
            liveSince_[id] = t;
            sinceChanged = true;
        }
    }
    // Looks at the previous states for sessions that were working and no longer are, including
    // those that vanished from the new map.
    for (const auto& [id, state] : live_) {
        if (!ludrel::isWorking(state)) continue;
        auto next = folded.find(id);
        if (next != folded.end() && ludrel::isWorking(next->second)) continue;
        auto since = liveSince_.find(id);
        if (since != liveSince_.end()) {
            // Work shorter than finishedThreshold ends without a notification, as does that of a
            // session no store knows now. The start time is erased either way.
            if (t - since->second >= finishedThreshold && services_.notifier)
                if (const SessionSummary* s = find(id)) services_.notifier->sessionFinished(*s, t - since->second);
            liveSince_.erase(since);
            sinceChanged = true;
        }
    }
    if (sinceChanged) Q_EMIT liveSinceChanged();
    // Set before the pending renames are tried, because they read live_ to see which sessions are
    // idle.
    live_ = folded;
    applyPendingRenames();

    std::map<AgentID, AgentStore::LiveMap> groups;
    for (const auto& [id, state] : folded)
        if (auto agent = agentOfID(id)) groups[*agent][id] = state;
    // groups[agent] yields an empty map for an agent without live sessions, which clears the
    // states its store held from the pass before.
    for (AgentID agent : installedAgents_) store(agent).setLive(groups[agent]);

    std::vector<SessionSummary> working, open;
    for (const auto& [id, state] : folded) {
        if (!ludrel::isWorking(state) && state != LiveState::open) continue;
        if (const SessionSummary* s = find(id)) (ludrel::isWorking(state) ? working : open).push_back(*s);
    }
    working = newestFirst(std::move(working));
    open = newestFirst(std::move(open));
    // Whole sessions are compared here, so a changed title is signalled too. The open list below
    // compares only ids and their order.
    if (working != workingSessions_) {
        workingSessions_ = std::move(working);
        Q_EMIT workingSessionsChanged();
    }
    if (idsOf(open) != idsOf(openSessions_)) {
        openSessions_ = std::move(open);
        Q_EMIT openSessionsChanged();
    }
}

// A rename that failed is tried again on later passes; after the last attempt it is dropped and the
// user is told, instead of losing the new name silently.
void AppModel::applyPendingRenames() {
    Preferences& prefs = *services_.prefs;
    const auto pending = prefs.pendingRenames();
    if (pending.empty()) return;
    auto next = pending;
    for (const auto& [id, title] : pending) {
        auto agent = agentOfID(id);
        AgentStore* st = agent ? existingStore(*agent) : nullptr;
        const SessionSummary* s = st ? st->session(id) : nullptr;
        if (s) {
            auto l = live_.find(id);
            // A session that is working or open waits for a later pass; one that is idle or has no
            // live state goes ahead.
            if (l != live_.end() && l->second != LiveState::idle) continue;
            if (const ludrel::AgentProvider* reader = provider(s->agent)) {
                try {
                    reader->rename(*s, title, providerContext());
                } catch (const std::exception& e) {
                    // With a limit of 3, the first and second failures keep the entry for a later
                    // pass; the third falls through to the message and the entry is dropped.
                    if (++renameAttempts_[id] < pendingRenameAttempts) continue;
                    showToast(QString("Couldn't rename \"%1\": %2")
                                  .arg(QString::fromStdString(title), QString::fromStdString(e.what())),
                              ToastKind::error);
                }
            }
            renameAttempts_.erase(id);
            next.erase(id);
            continue;
        }
        const auto colon = id.find(':');
        auto parts = ludrel::AccountTag::split(colon == std::string::npos ? id : id.substr(0, colon));
        if (!parts) continue;
        // The session was not found. If its agent's store has sessions, it is taken as gone and
        // the rename is dropped; an empty store may not have been scanned yet, so the entry stays.
        if (!store(parts->first).sessions().empty()) {
            renameAttempts_.erase(id);
            next.erase(id);
        }
    }
    if (next != pending) prefs.setPendingRenames(next);
}

}  // namespace corvane

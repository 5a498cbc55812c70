// Favourites, renames and deletes of the application's state.
#include "Corvane/Store/SessionOperations.h"

#include <algorithm>
#include <set>

#include "Ludrel/Model/Accounts.h"
#include "Ludrel/Model/AgentTraits.h"
#include "Corvane/Store/LiveTracker.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/SessionFeed.h"

namespace corvane {

using ludrel::AgentID;
using ludrel::LiveState;
using ludrel::SessionSummary;

// The feed is a QObject and can't be copied, so it is held by reference and must outlive this
// object.
SessionOperations::SessionOperations(const AppContext& context, SessionFeed& feed, LiveTracker& live, QObject* parent)
    : QObject(parent), context_(context), feed_(feed), live_(live) {}

// The callback is optional; without one, messages are dropped and the operations still work.
void SessionOperations::toast(const QString& message, ToastKind kind) const {
    if (context_.toast) context_.toast(message, kind);
}

void SessionOperations::setFavorite(const ludrel::SessionList& sessions, bool on) {
    if (sessions.empty()) return;
    auto favorites = context_.prefs->favorites();
    for (const auto& s : sessions) {
        if (on) favorites.insert(s.id());
        else favorites.erase(s.id());
    }
    // Stored once for the whole list, not once per session.
    context_.prefs->setFavorites(favorites);
    if (sessions.size() > 1) {
        const QString n = QString::number(sessions.size());
        toast(on ? "Added " + n + " sessions to Favorites" : "Removed " + n + " sessions from Favorites",
              ToastKind::success);
    }
}

// Favourites whose session isn't in a store are left out of the result but stay in the
// preferences, so they return once the session is read.
ludrel::SessionList SessionOperations::favoriteSessions() const {
    ludrel::SessionList found;
    for (const auto& id : context_.prefs->favorites())
        if (ludrel::SessionRef s = feed_.sharedSession(id)) found.push_back(std::move(s));
    std::stable_sort(found.refs().begin(), found.refs().end(), [](const ludrel::SessionRef& a, const ludrel::SessionRef& b) {
        // Newest first; a session without a time counts as older than any other and ends up last.
        return a->updatedAt.value_or(-1e300) > b->updatedAt.value_or(-1e300);
    });
    return found;
}

void SessionOperations::rename(const SessionSummary& session, const std::string& name) {
    const ludrel::AgentProvider* reader = feed_.provider(session.agent());
    // Without a reader nothing can be renamed; saying so beats a silent success.
    if (!reader)
        throw ludrel::ProviderError::unsupported(std::string(ludrel::rawValue(session.agent())) +
                                                 " doesn't support renaming sessions.");
    // Comes before every change of state: if the reader throws, the preferences, the store and the
    // index keep the old name and the caller gets the exception.
    reader->rename(session, name, feed_.providerContext());
    const std::string id = session.id();
    auto pending = context_.prefs->pendingRenames();
    bool keep = false;
    if (ludrel::agentTraits(session.agent()).renameWaitsForIdle) {
        const auto& live = feed_.store(session.agent()).live();
        auto it = live.find(id);
        // An agent at work may write its old title back, so the name is also kept for
        // `applyPendingRenames` to write again once the session is idle.
        keep = it != live.end() && it->second != ludrel::LiveState::idle;
    }
    if (keep) pending[id] = name;
    else pending.erase(id);
    context_.prefs->setPendingRenames(pending);
    // A new name starts with the full number of attempts.
    renameAttempts_.erase(id);

    // Holds its own copy of the name, since the index runs it later on a worker, after this call
    // may have returned. The store gets the same change at once, so both agree before the rescan.
    auto change = [name](SessionSummary& s) {
        s.customTitle = name;
        s.resolveTitle();
    };
    feed_.store(session.agent()).patch(id, change, feed_.now());
    feed_.bumpDataVersion();
    auto index = context_.index;
    const AgentID agent = session.agent();
    context_.scheduler->background([index, agent, id, change] { index->update(agent, std::nullopt, id, change); });
    feed_.scheduleRescan(agent, SessionFeed::followUpDelay);
}

// Sessions whose agent is at work or still has the session open are left alone: the agent could
// write to the file again and bring the session back half-made.
DeleteOutcome SessionOperations::deleteSessions(const ludrel::SessionList& sessions) {
    DeleteOutcome outcome;
    std::map<AgentID, std::set<std::string>> moved;
    // An explicit iterator, because `at.ref()` is needed below to hand on the shared session and
    // not just its contents.
    for (auto at = sessions.begin(); at != sessions.end(); ++at) {
        const SessionSummary& s = *at;
        const std::string id = s.id();
        const auto& live = feed_.store(s.agent()).live();
        auto it = live.find(id);
        // A session missing from the live map counts as idle.
        const ludrel::LiveState state = it == live.end() ? ludrel::LiveState::idle : it->second;
        if (ludrel::isWorking(state) || state == ludrel::LiveState::open) {
            ++outcome.skipped;
            continue;
        }
        const ludrel::AgentProvider* reader = feed_.provider(s.agent());
        if (!reader) continue;
        if (!reader->sessionCapabilities(s).contains(ludrel::AgentCapabilities::delete_)) {
            outcome.unsupported.push_back(at.ref());
            continue;
        }
        // Caught per session, so one failure is reported and the rest are still deleted. An id
        // enters `moved` only after its delete returned.
        try {
            reader->delete_(s, feed_.providerContext());
            moved[s.agent()].insert(id);
        } catch (const std::exception& e) {
            outcome.errors.emplace_back(e.what());
        }
    }
    // Grouped by agent, so each store is changed once and gets one rescan request however many of
    // its sessions went.
    for (const auto& [agent, ids] : moved) {
        feed_.store(agent).remove(ids, feed_.now());
        auto favorites = context_.prefs->favorites();
        bool changed = false;
        // The erase must stand first: with `changed` in front, the short circuit would skip every
        // id after the first hit.
        for (const auto& id : ids) changed = favorites.erase(id) > 0 || changed;
        if (changed) context_.prefs->setFavorites(favorites);
        feed_.scheduleRescan(agent, SessionFeed::followUpDelay);
        outcome.moved += int(ids.size());
    }
    if (outcome.moved >= 1) feed_.bumpDataVersion();
    return outcome;
}

// A rename that failed is tried again on later passes; after the last attempt it is dropped and the
// user is told, instead of losing the new name silently.
void SessionOperations::applyPendingRenames() {
    Preferences& prefs = *context_.prefs;
    const auto pending = prefs.pendingRenames();
    if (pending.empty()) return;
    // Edits go to a copy, as erasing from the map being walked would invalidate the loop's
    // iterator.
    auto next = pending;
    for (const auto& [id, title] : pending) {
        const SessionSummary* s = feed_.session(id);
        if (s) {
            auto l = live_.live().find(id);
            // Not idle yet, so the name waits for a later pass without using up an attempt.
            if (l != live_.live().end() && l->second != LiveState::idle) continue;
            if (const ludrel::AgentProvider* reader = feed_.provider(s->agent())) {
                try {
                    reader->rename(*s, title, feed_.providerContext());
                } catch (const std::exception& e) {
                    // With a limit of 3, the first two failures keep the entry; the third falls
                    // through to the message and the removal below.
                    if (++renameAttempts_[id] < pendingRenameAttempts) continue;
                    toast(QString("Couldn't rename \"%1\": %2")
                              .arg(QString::fromStdString(title), QString::fromStdString(e.what())),
                          ToastKind::error);
                }
            }
            renameAttempts_.erase(id);
            next.erase(id);
            continue;
        }
        // The session wasn't found, so its agent is taken from the part of the id before the first
        // colon.
        const auto colon = id.find(':');
        auto parts = ludrel::AccountTag::split(colon == std::string::npos ? id : id.substr(0, colon));
        if (!parts) continue;
        // An empty store may just not be filled yet, so the name is kept. If the store has
        // sessions but not this one, the rename has no target and is dropped.
        if (!feed_.store(parts->first).sessions().empty()) {
            renameAttempts_.erase(id);
            next.erase(id);
        }
    }
    // Written only on a real change, so passes that achieve nothing leave the preferences alone.
    if (next != pending) prefs.setPendingRenames(next);
}

}  // namespace corvane

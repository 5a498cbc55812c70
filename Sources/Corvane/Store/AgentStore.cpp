/*
 * Turns a session list into a Prepared value and installs it as the store's state, with signals
 * for what differs. prepareList drops the application's own sessions, sorts, then walks the rows
 * once, filling index, hashes, costs and tally together and reusing work from the previous list.
 * apply compares signatures, swaps the shared list in and adds the time-window figures, which
 * depend on the clock and so are not part of a preparation. patch and remove build a changed list
 * from the installed one and go through the same two steps. Live state travels separately through
 * setLive and leaves the version alone.
 */
#include "Corvane/Store/AgentStore.h"
#include "Corvane/Store/HashMix.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "Corvane/Store/Preferences.h"
#include "Ludrel/Usage/Pricing.h"
#include "Ludrel/Util/SearchText.h"
#include "Corvane/Store/OwnSessions.h"

namespace corvane {

using ludrel::SessionSummary;

namespace {

std::string lastComponentLower(const std::string& root) {
    const auto slash = root.find_last_of('/');
    return ludrel::SearchText::lowercased(slash == std::string::npos ? root : root.substr(slash + 1));
}

// An undated session, or one whose time is NaN, gets a time far in the past and so sorts last. A
// NaN left in the keys would break the strict ordering std::sort requires.
double updatedOrPast(const SessionSummary& s) {
    const double t = s.updatedAt.value_or(-1e300);
    return std::isnan(t) ? -1e300 : t;
}

// Newest first, equal times in their given order. Only pointers move.
void orderNewestFirst(ludrel::SessionList& list) {
    const size_t n = list.size();
    std::vector<std::pair<double, uint32_t>> keys(n);
    // Stays true while no row is newer than the one before it, which saves the sort for a list
    // already in order. Times 9, 9, 5 pass; 5, 9, 9 do not and come out as rows 1, 2, 0, the index
    // settling the tie that std::sort alone would leave open.
    bool ordered = true;
    for (size_t i = 0; i < n; ++i) {
        keys[i] = {updatedOrPast(list[i]), uint32_t(i)};
        if (i > 0 && keys[i].first > keys[i - 1].first) ordered = false;
    }
    if (ordered) return;
    std::sort(keys.begin(), keys.end(),
              [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
    ludrel::SessionList::Refs out;
    out.reserve(n);
    for (const auto& [time, from] : keys) out.push_back(std::move(list.refs()[from]));
    list.refs() = std::move(out);
}

// A session's project root and cost. Rows past `pricedRows` (the first screen's list) keep no cost:
// the full preparation that follows prices them.
SessionMeta freshMeta(const SessionSummary& s, size_t row, std::optional<size_t> pricedRows, const ludrel::PricingTable& pricing) {
    SessionMeta meta;
    meta.projectRoot = s.projectRoot();
    // With pricedRows 2, rows 0 and 1 get a cost, while row 2 returns here with its root only, the
    // cost empty and marked as estimated by default.
    if (pricedRows && row >= *pricedRows) return meta;
    if (auto cost = ludrel::sessionCost(s, pricing)) {
        meta.cost = cost->usd;
        meta.costEstimated = cost->estimated;
        meta.costPartial = cost->partial;
    } else {
        meta.cost.reset();
        meta.costEstimated = true;
        meta.costPartial = false;
    }
    return meta;
}

// The figures of a list counted session by session, and the projects and sources met on the way.
struct ListTally {
    AgentStats& stats;
    std::set<std::string> interactiveRoots, allRoots, allSources, interactiveSources;

    void add(const SessionSummary& s, const SessionMeta& meta) {
        if (s.source) {
            allSources.insert(*s.source);
            if (!s.isProgrammatic) interactiveSources.insert(*s.source);
        }
        stats.activeAllMs = ludrel::saturatingAdd(stats.activeAllMs, s.activeMs);
        stats.tokensAll += s.tokens;
        stats.cost += meta.cost.value_or(0);

        // Sessions with no prompt, message or custom title still add to time, tokens, cost and
        // sources above, but from here on they count neither as sessions nor towards project
        // roots.
        const bool hasContent = s.promptCount > 0 || s.messageCount > 0 || s.titleSource == ludrel::TitleSource::custom;
        if (!hasContent) return;
        const bool named = s.titleSource == ludrel::TitleSource::custom;
        if (s.isProgrammatic) {
            ++stats.programmatic;
            if (named) ++stats.programmaticNamed;
            if (meta.projectRoot) allRoots.insert(*meta.projectRoot);
        } else {
            ++stats.interactive;
            if (named) ++stats.named;
            if (meta.projectRoot) {
                interactiveRoots.insert(*meta.projectRoot);
                allRoots.insert(*meta.projectRoot);
            }
        }
    }

    // Project roots by their last folder's name, case folded; equal names in path order.
    static std::vector<std::string> ordered(const std::set<std::string>& roots) {
        std::vector<std::pair<std::string, std::string>> keyed;
        for (const auto& r : roots) keyed.emplace_back(lastComponentLower(r), r);
        // The set hands the roots over in path order and the stable sort keeps it for equal names:
        // "/a/App" stays before "/b/app".
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::string> out;
        for (auto& [k, r] : keyed) out.push_back(std::move(r));
        return out;
    }

    void finish(AgentStore::Prepared& p) const {
        p.stats.projects = int64_t(interactiveRoots.size());
        p.stats.projectsAll = int64_t(allRoots.size());
        p.projectRoots = ordered(interactiveRoots);
        p.projectRootsAll = ordered(allRoots);
        p.sources.assign(allSources.begin(), allSources.end());
        for (const auto& src : allSources)
            if (!interactiveSources.count(src)) p.programmaticSources.insert(src);
    }
};

// Leaves out the application's own sessions, orders the rest newest first and marks the sample's
// removed ones.
void keepAndOrder(ludrel::SessionList& kept, const AgentStore::PrepareOptions& options) {
    auto& refs = kept.refs();
    refs.erase(std::remove_if(refs.begin(), refs.end(),
                              [&](const ludrel::SessionRef& s) { return CorvaneOwn::isOwn(*s, options.ownFolders); }),
               refs.end());
    orderNewestFirst(kept);
    if (!options.removedSample.empty()) {
        for (size_t i = 0; i < kept.size(); ++i)
            if (!kept[i].removedAt && options.removedSample.count(kept[i].id()))
                kept.with(i, [&](SessionSummary& s) { s.removedAt = options.now - 259200; });
    }
}

}  // namespace

AgentStore::AgentStore(ludrel::AgentID id, const ludrel::PricingTable* pricing, QObject* parent)
    : QObject(parent), id_(id), pricing_(pricing), listed_(std::make_shared<const Prepared>()) {}

// The pointer is kept alive by the installed list, not by the local reference, so hold it no
// longer than until the next apply; sharedSession gives a reference that outlasts it.
const SessionSummary* AgentStore::session(const std::string& id) const {
    const auto& ref = sharedSession(id);
    return ref.get();
}

ludrel::SessionRef AgentStore::sharedSession(const std::string& id) const {
    auto it = listed_->indexByID.find(id);
    if (it == listed_->indexByID.end() || it->second >= listed_->sessions.size()) return nullptr;
    return listed_->sessions.ref(it->second);
}

uint64_t AgentStore::fingerprint(const SessionSummary& s, uint64_t pricingGeneration) {
    return mix64(std::hash<SessionSummary>{}(s), pricingGeneration);
}

// Must mix the same values in the same order as prepareList does for a full list, or the two
// signatures of one list would differ.
uint64_t AgentStore::signature(const ludrel::SessionList& list, uint64_t pricingGeneration) {
    uint64_t h = 0x5157a7u;
    for (const auto& s : list) h = mix64(h, fingerprint(s, pricingGeneration));
    return mix64(h, list.size());
}

AgentStore::Windows AgentStore::windows(const ludrel::SessionList& list, double now) {
    Windows w;
    // The cut-offs are compared as slots, so the slot that holds the moment 24 hours or 7 days ago
    // counts in full. Tokens in the last day go into both sums.
    const int32_t s24 = ludrel::Slot::of(now - 86400);
    const int32_t s7 = ludrel::Slot::of(now - 604800);
    int64_t activeSeconds = 0;
    for (const auto& s : list) {
        for (const auto& b : s.usage) {
            if (b.slot < s7) continue;
            w.t7 += b.tokens;
            if (b.slot >= s24) w.t24 += b.tokens;
        }
        for (const auto& a : s.activity)
            if (a.slot >= s24) activeSeconds = ludrel::saturatingAdd<int64_t>(activeSeconds, a.activeSeconds);
    }
    w.a24 = activeSeconds > INT64_MAX / 1000 ? INT64_MAX : activeSeconds * 1000;
    return w;
}

AgentStore::PrepareOptions AgentStore::options(double now) const {
    PrepareOptions o;
    o.ownFolders = CorvaneOwn::folders();
    o.removedSample = removedSample_;
    o.now = now;
    o.pricing = pricing_;
    return o;
}

AgentStore::Prepared AgentStore::prepare(ludrel::SessionList sessions, const Prepared* previous,
                                         const PrepareOptions& options) {
    // An incomplete list has no hashes and lacks costs past its first rows, so it is treated as no
    // previous list at all.
    return prepareList(std::move(sessions), previous && previous->complete ? previous : nullptr, options, std::nullopt);
}

AgentStore::Prepared AgentStore::prepareFirstScreen(ludrel::SessionList sessions, const PrepareOptions& options,
                                                    size_t pricedRows) {
    return prepareList(std::move(sessions), nullptr, options, pricedRows);
}

// `pricedRows` set: the first screen's list (no hashes, costs of that many rows only).
AgentStore::Prepared AgentStore::prepareList(ludrel::SessionList sessions, const Prepared* previous,
                                             const PrepareOptions& options, std::optional<size_t> pricedRows) {
    Prepared p;
    p.complete = !pricedRows;
    ludrel::SessionList& kept = sessions;
    // Filtering and sorting come first because the loop stores positions, and hashes must run
    // parallel to the rows.
    keepAndOrder(kept, options);

    // The signature is built from the fingerprints (each from the full hash of its summary), so
    // every summary is hashed at most once, and one the previous list held is not hashed again.
    // The first screen's list hashes nothing: its signature is made from the summaries' addresses
    // under a seed of its own, so it cannot equal a full list's.
    uint64_t signatureHash = p.complete ? 0x5157a7u : 0xf1257c4eu;
    p.indexByID.reserve(kept.size());
    p.meta.reserve(kept.size());
    p.hashes.reserve(kept.size());
    ListTally tally{p.stats};
    // Without a table, recorded costs still count and nothing else is priced.
    static const ludrel::PricingTable noPrices;
    const ludrel::PricingTable& pricing = options.pricing ? *options.pricing : noPrices;
    const uint64_t pricingGeneration = pricing.generation();
    p.pricingGeneration = pricingGeneration;

    for (size_t i = 0; i < kept.size(); ++i) {
        const SessionSummary& s = kept[i];
        const std::string& id = s.id();
        // Should an id occur twice, the later row wins here and in meta, while the tally counts
        // both.
        p.indexByID.insert_or_assign(id, i);
        // The previous list's entry of the same id: the same object keeps its hash, and an equal
        // hash under the same prices keeps its derived data.
        std::optional<size_t> before;
        if (previous) {
            auto at = previous->indexByID.find(id);
            if (at != previous->indexByID.end() && at->second < previous->hashes.size()) before = at->second;
        }
        uint64_t hash = 0;
        if (p.complete) {
            // A listed summary is not changed in place, so the same address in both lists means
            // the same content, and its old hash still holds.
            hash = before && previous->sessions.ref(*before).get() == &s ? previous->hashes[*before]
                                                                          : std::hash<SessionSummary>{}(s);
            p.hashes.push_back(hash);
        } else {
            hash = uint64_t(reinterpret_cast<uintptr_t>(&s));
        }
        signatureHash = mix64(signatureHash, mix64(hash, pricingGeneration));

        const SessionMeta* reused = nullptr;
        // Reuse needs an equal hash, not the same object: a session read again with nothing
        // changed keeps its root and cost. A new pricing generation rules reuse out for the whole
        // list, since the old costs were made from other prices.
        if (before && previous->hashes[*before] == hash && previous->pricingGeneration == pricingGeneration) {
            auto at = previous->meta.find(id);
            if (at != previous->meta.end()) reused = &at->second;
        }
        SessionMeta meta = reused ? *reused : freshMeta(s, i, pricedRows, pricing);
        tally.add(s, meta);
        p.meta.insert_or_assign(id, std::move(meta));
    }

    p.signature = mix64(signatureHash, kept.size());
    tally.finish(p);
    p.sessions = std::move(kept);
    return p;
}

template <class T, class Signal>
static void assignNotify(AgentStore* store, T& field, T value, Signal signal) {
    if (field == value) return;
    field = std::move(value);
    Q_EMIT (store->*signal)();
}

// Emits `signal` when the field differs between the two lists.
template <class Field, class Signal>
static void notifyChanged(AgentStore* store, const AgentStore::Prepared& was, const AgentStore::Prepared& now,
                          Field field, Signal signal) {
    if (!(was.*field == now.*field)) Q_EMIT (store->*signal)();
}

bool AgentStore::apply(Prepared prepared, double now) {
    // An equal signature ends here with no signal, and the time windows stay as they were;
    // refreshWindows moves those on.
    if (lastSignature_ && *lastSignature_ == prepared.signature) return false;
    lastSignature_ = prepared.signature;
    // This and the next line read prepared before it is moved into the shared list below.
    const Windows w = windows(prepared.sessions, now);
    AgentStats stats = prepared.stats;
    // A different signature means a different list; no element-wise walk is needed for it.
    const std::shared_ptr<const Prepared> was = std::exchange(listed_, std::make_shared<const Prepared>(std::move(prepared)));
    // The local was holds the old list until the end, so the comparisons can read it and pointers
    // into it stay valid while these signals run.
    Q_EMIT sessionsChanged();
    notifyChanged(this, *was, *listed_, &Prepared::meta, &AgentStore::metaChanged);
    notifyChanged(this, *was, *listed_, &Prepared::projectRoots, &AgentStore::projectRootsChanged);
    notifyChanged(this, *was, *listed_, &Prepared::projectRootsAll, &AgentStore::projectRootsAllChanged);
    notifyChanged(this, *was, *listed_, &Prepared::sources, &AgentStore::sourcesChanged);
    notifyChanged(this, *was, *listed_, &Prepared::programmaticSources, &AgentStore::programmaticSourcesChanged);
    stats.active24Ms = w.a24;
    stats.tokens24 = w.t24;
    stats.tokens7 = w.t7;
    assignNotify(this, stats_, stats, &AgentStore::statsChanged);
    // Raised last, so a slot on versionChanged finds the list, the figures and the version all up
    // to date.
    ++version_;
    Q_EMIT versionChanged();
    return true;
}

// The windows slide with the clock even when the list stays the same, so this updates just those
// figures and leaves the version alone.
void AgentStore::refreshWindows(double now) {
    const Windows w = windows(listed_->sessions, now);
    AgentStats stats = stats_;
    stats.active24Ms = w.a24;
    stats.tokens24 = w.t24;
    stats.tokens7 = w.t7;
    assignNotify(this, stats_, stats, &AgentStore::statsChanged);
}

void AgentStore::setLive(const LiveMap& live) {
    if (live == live_) return;
    live_ = live;
    Q_EMIT liveChanged();
    std::vector<std::string> working;
    for (const auto& [id, state] : live_)
        if (ludrel::isWorking(state)) working.push_back(id);  // the map is ordered: ascending ids
    assignNotify(this, workingCount_, int64_t(working.size()), &AgentStore::workingCountChanged);
    // Zero stands for nothing working, so a hash that happens to be zero becomes 1. When one
    // session stops and another starts, the count stays 1 but this value changes with the ids.
    uint64_t h = 0;
    if (!working.empty()) {
        h = mix64(1, working.size());
        for (const auto& id : working) h = mix64(h, std::hash<std::string>{}(id));
        if (h == 0) h = 1;
    }
    assignNotify(this, workingSignature_, h, &AgentStore::workingSignatureChanged);
}

void AgentStore::patch(const std::string& id, const std::function<void(SessionSummary&)>& change, double now) {
    auto it = listed_->indexByID.find(id);
    if (it == listed_->indexByID.end() || it->second >= listed_->sessions.size()) return;
    // The installed list is immutable, so the change goes into a copy of the list. A preparation
    // of the whole list follows, because the change may move the row or alter its cost; apply then
    // does nothing if the signature comes out the same.
    ludrel::SessionList list = listed_->sessions;
    list.with(it->second, change);
    apply(prepare(std::move(list), listed_.get(), options(now)), now);
}

void AgentStore::remove(const std::set<std::string>& ids, double now) {
    ludrel::SessionList kept;
    kept.reserve(listed_->sessions.size());
    for (size_t i = 0; i < listed_->sessions.size(); ++i)
        if (!ids.count(listed_->sessions[i].id())) kept.push_back(listed_->sessions.ref(i));
    // Ids that are not listed remove nothing; with a full list installed and the same prices, the
    // signature then matches and apply returns early.
    apply(prepare(std::move(kept), listed_.get(), options(now)), now);
}

}  // namespace corvane

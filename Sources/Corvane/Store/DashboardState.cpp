/*
 * Holds one dashboard's filters, sort order, selection and screen stack, and derives from them the
 * ordered list of sessions to show. The setters store a value and emit a signal only when it
 * changes; they do not recompute anything themselves. A listener calls recompute with the store,
 * which hashes the gathered inputs and stops if the hash is the same as last time. Otherwise
 * keptRows picks row numbers, sortRows orders them, and the result is published as the visible
 * list and the total.
 */
#include "Corvane/Store/DashboardState.h"
#include "Corvane/Store/HashMix.h"

#include <QString>
#include <algorithm>
#include <functional>

#include "Corvane/Store/Preferences.h"
#include "Ludrel/Model/SessionMatch.h"
#include "Ludrel/Util/SearchText.h"

namespace corvane {

using ludrel::SessionSummary;

// These texts are also what sessionSortFromRaw compares against, so changing one means the old
// text no longer parses.
std::string_view rawValue(SessionSort sort) {
    switch (sort) {
        case SessionSort::lastActivity: return "Last activity";
        case SessionSort::oldest: return "Oldest";
        case SessionSort::duration: return "Longest";
        case SessionSort::prompts: return "Most prompts";
        case SessionSort::tokens: return "Most tokens";
        case SessionSort::cost: return "Highest cost";
        case SessionSort::named: return "Named first";
        case SessionSort::project: return "Project";
    }
    // Reached only by a value outside the cases above, which then reads as the last-activity sort.
    return "Last activity";
}

// Matches the whole text exactly, case included. A sort has to be listed in allSessionSorts to be
// found.
std::optional<SessionSort> sessionSortFromRaw(std::string_view raw) {
    for (SessionSort s : allSessionSorts)
        if (rawValue(s) == raw) return s;
    return std::nullopt;
}

std::string_view rawValue(DashboardLayout layout) { return layout == DashboardLayout::grid ? "grid" : "list"; }

std::optional<DashboardLayout> dashboardLayoutFromRaw(std::string_view raw) {
    if (raw == "grid") return DashboardLayout::grid;
    if (raw == "list") return DashboardLayout::list;
    return std::nullopt;
}

// Folds each input into one number, which recompute compares in place of the inputs. A new filter
// or sort input must be mixed in here, or changing it would leave the old list standing.
uint64_t DashboardState::Inputs::hash() const {
    uint64_t h = mix64(0, uint64_t(version));
    h = mix64(h, hashText(search));
    h = mix64(h, hashOptional(project));
    h = mix64(h, hashOptional(source));
    h = mix64(h, hashOptional(account));
    h = mix64(h, hashText(std::string(rawValue(sort))));
    h = mix64(h, namedOnly);
    if (favorites) {
        // The size is mixed in plus one to keep an empty set apart from no set. The filter
        // switched on with no favorites mixes 1, while the filter switched off mixes 0.
        h = mix64(h, 1 + favorites->size());
        for (const auto& f : *favorites) h = mix64(h, hashText(f));
    } else {
        h = mix64(h, 0);
    }
    h = mix64(h, includeProgrammatic);
    h = mix64(h, working);
    return h;
}

DashboardState::DashboardState(Preferences& prefs, QObject* parent) : QObject(parent), prefs_(prefs) {}

// Each setter returns early on an equal value, so setting the same thing twice does not trigger a
// recompute. The signal follows the assignment, so slots read the new value.
#define CORVANE_DASH_SETTER(Setter, Type, field, signal) \
    void DashboardState::Setter(Type v) {                \
        if (field == v) return;                          \
        field = v;                                       \
        Q_EMIT signal();                                   \
    }

// setIncludeProgrammaticFlag changes just the flag. setIncludeProgrammatic, further down, also
// drops filters that no longer fit.
CORVANE_DASH_SETTER(setSearch, const std::string&, search_, searchChanged)
CORVANE_DASH_SETTER(setProject, const std::optional<std::string>&, project_, projectChanged)
CORVANE_DASH_SETTER(setSource, const std::optional<std::string>&, source_, sourceChanged)
CORVANE_DASH_SETTER(setAccount, const std::optional<std::string>&, account_, accountChanged)
CORVANE_DASH_SETTER(setSort, SessionSort, sort_, sortChanged)
CORVANE_DASH_SETTER(setNamedOnly, bool, namedOnly_, namedOnlyChanged)
CORVANE_DASH_SETTER(setFavoritesOnly, bool, favoritesOnly_, favoritesOnlyChanged)
CORVANE_DASH_SETTER(setIncludeProgrammaticFlag, bool, includeProgrammatic_, includeProgrammaticChanged)
CORVANE_DASH_SETTER(setLayout, DashboardLayout, layout_, layoutChanged)
CORVANE_DASH_SETTER(setSelecting, bool, selecting_, selectingChanged)
CORVANE_DASH_SETTER(setSelected, const std::set<std::string>&, selected_, selectedChanged)
CORVANE_DASH_SETTER(setPath, const std::vector<std::string>&, path_, pathChanged)
CORVANE_DASH_SETTER(setTotal, int64_t, total_, totalChanged)
#undef CORVANE_DASH_SETTER

void DashboardState::setVisible(std::vector<SessionRef> v) {
    if (visible_ == v) return;  // pointer equality: the same sessions of the same list
    visible_ = std::move(v);
    Q_EMIT visibleChanged();
}

DashboardState::Inputs DashboardState::inputs(const AgentStore& store) const {
    Inputs in;
    in.version = store.version();
    in.search = search_;
    in.project = project_;
    in.source = source_;
    in.account = account_;
    in.sort = sort_;
    in.namedOnly = namedOnly_;
    // Favorites are an input only while their filter is on. Otherwise marking a session would
    // change the hash and refilter the list for nothing.
    if (favoritesOnly_) in.favorites = prefs_.favorites();
    in.includeProgrammatic = includeProgrammatic_;
    in.working = store.workingSignature();
    return in;
}

// Runs the filter and sort only when the inputs differ from the last run. The first call has no
// key to compare with and does the work.
void DashboardState::recompute(const AgentStore& store) {
    const uint64_t key = inputs(store).hash();
    if (lastKey_ && *lastKey_ == key) return;
    lastKey_ = key;
    recomputeNow(store);
}

// Does the work without checking the key. Rows are handled as indexes into the store's session
// list until the end, so that list must not change during the call.
void DashboardState::recomputeNow(const AgentStore& store) {
    const Inputs in = inputs(store);
    int64_t total = 0;
    std::vector<size_t> kept = keptRows(store, in, total);
    sortRows(kept, store, in);
    std::vector<SessionRef> shown;
    shown.reserve(kept.size());
    for (size_t i : kept) shown.push_back(store.shared(i));
    setVisible(std::move(shown));
    setTotal(total);
}

// Returns the indexes that pass the filters, in store order. total counts what is left after
// hiding programmatic and empty sessions but before the user's own filters: of 40 sessions with 5
// programmatic and 3 empty, it is 32, even if a filter then keeps 10.
std::vector<size_t> DashboardState::keptRows(const AgentStore& store, const Inputs& in, int64_t& total) const {
    const std::vector<std::string> tokens = ludrel::SearchText::terms(search_);
    const auto& meta = store.meta();
    const auto& live = store.live();
    const auto& sessions = store.sessions();
    // A session's id is made only for a filter that looks it up.
    const bool needsID = in.favorites || project_;
    std::vector<size_t> kept;
    kept.reserve(sessions.size());
    for (size_t i = 0; i < sessions.size(); ++i) {
        const SessionSummary& s = sessions[i];
        if (!includeProgrammatic_ && s.isProgrammatic) continue;
        // An empty session still counts when it is live. Testing live.empty() first avoids making
        // an id when there is nothing to look up.
        if (s.isEmpty() && (live.empty() || !live.count(s.id()))) continue;
        ++total;
        if (namedOnly_ && s.titleSource != ludrel::TitleSource::custom) continue;
        if (source_ && (!s.source || *s.source != *source_)) continue;
        if (account_ && ludrel::AccountTag::id(s.agent(), s.account()) != *account_) continue;
        if (needsID) {
            const std::string& id = s.id();
            if (in.favorites && !in.favorites->count(id)) continue;
            if (project_) {
                auto m = meta.find(id);
                // With a project filter on, a session whose project root is not known is left out.
                if (m == meta.end() || !m->second.projectRoot || *m->second.projectRoot != *project_) continue;
            }
        }
        // Text matching comes last, so it runs only on rows the other filters have kept.
        if (!tokens.empty() && !ludrel::sessionMatches(s, tokens)) continue;
        kept.push_back(i);
    }
    return kept;
}

// Reorders the kept indexes in place. They arrive in store order and the sorts are stable, so rows
// that compare equal stay in that order.
void DashboardState::sortRows(std::vector<size_t>& kept, const AgentStore& store, const Inputs& in) const {
    const auto& meta = store.meta();
    const auto& live = store.live();
    const auto& sessions = store.sessions();
    // Sorts that look a value up by id compute it once per kept session, not per comparison.
    auto byKey = [&](auto key, auto before) {
        using Key = decltype(key(sessions.front()));
        std::vector<std::pair<Key, size_t>> keyed;
        keyed.reserve(kept.size());
        for (size_t i : kept) keyed.emplace_back(key(sessions[i]), i);
        // before receives the key together with the row index, so a comparison can go back to the
        // session to break a tie.
        std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) { return before(a, b); });
        for (size_t k = 0; k < keyed.size(); ++k) kept[k] = keyed[k].second;
    };
    auto by = [&](auto less) {
        std::stable_sort(kept.begin(), kept.end(), [&](size_t a, size_t b) { return less(sessions[a], sessions[b]); });
    };
    // A session without an update time counts as 0 and so comes after dated ones when the newest
    // go first.
    auto updated = [](const SessionSummary& s) { return s.updatedAt.value_or(0.0); };
    switch (sort_) {
        case SessionSort::lastActivity:
            // No sort happens here: the store's own order is taken as the last-activity order.
            // Working sessions are only moved to the front, both groups keeping their order, so
            // rows 0, 1, 2, 3 with 2 working become 2, 0, 1, 3.
            if (in.working != 0) {
                std::stable_partition(kept.begin(), kept.end(), [&](size_t i) {
                    auto l = live.find(sessions[i].id());
                    return l != live.end() && ludrel::isWorking(l->second);
                });
            }
            break;
        case SessionSort::oldest:
            by([](const SessionSummary& a, const SessionSummary& b) {
                // A missing creation time is treated as older than any real one, so undated
                // sessions come first.
                return a.createdAt.value_or(-1e300) < b.createdAt.value_or(-1e300);
            });
            break;
        case SessionSort::duration:
            by([](const SessionSummary& a, const SessionSummary& b) { return a.spanMs() > b.spanMs(); });
            break;
        case SessionSort::prompts:
            by([](const SessionSummary& a, const SessionSummary& b) { return a.promptCount > b.promptCount; });
            break;
        case SessionSort::tokens:
            by([](const SessionSummary& a, const SessionSummary& b) { return a.tokens.total() > b.tokens.total(); });
            break;
        case SessionSort::cost:
            byKey(
                [&](const SessionSummary& s) {
                    auto m = meta.find(s.id());
                    // A session with no metadata or no known cost sorts as zero, behind those with
                    // a positive cost.
                    return m == meta.end() ? 0.0 : m->second.cost.value_or(0.0);
                },
                [](const auto& a, const auto& b) { return a.first > b.first; });
            break;
        case SessionSort::named:
            by([&](const SessionSummary& a, const SessionSummary& b) {
                // Sessions with a custom title come first, and within each group the most recently
                // updated lead.
                const bool na = a.hasCustomTitle(), nb = b.hasCustomTitle();
                if (na != nb) return na;
                return updated(a) > updated(b);
            });
            break;
        case SessionSort::project:
            // Names are compared in lower case, so two spellings that differ only in case group
            // together. Within a project the latest update comes first.
            byKey([](const SessionSummary& s) { return ludrel::SearchText::lowercased(s.projectName()); },
                  [&](const auto& a, const auto& b) {
                      if (a.first != b.first) return a.first < b.first;  // code-point order of UTF-8 bytes
                      return updated(sessions[a.second]) > updated(sessions[b.second]);
                  });
            break;
    }
}

// Acts on the visible sessions only and leaves hidden selected ones alone. With A, B, C visible
// and A, Z selected, the first call selects A, B, C, Z and the second leaves Z. An empty list
// changes nothing.
void DashboardState::toggleSelectAll() {
    std::set<std::string> ids;
    for (const auto& s : visible_) ids.insert(s->id());
    if (ids.empty()) return;
    const bool all = std::all_of(ids.begin(), ids.end(), [&](const std::string& id) { return selected_.count(id) > 0; });
    std::set<std::string> next = selected_;
    if (all) {
        for (const auto& id : ids) next.erase(id);
    } else {
        next.insert(ids.begin(), ids.end());
    }
    setSelected(next);
}

// Switching programmatic sessions off also clears a source or project filter that is no longer on
// offer, which could otherwise leave an empty list with no visible cause. Switching them on only
// widens the list, so nothing needs clearing.
void DashboardState::setIncludeProgrammatic(bool on, const AgentStore& store) {
    setIncludeProgrammaticFlag(on);
    if (on) return;
    if (source_ && store.programmaticSources().count(*source_)) setSource(std::nullopt);
    if (project_) {
        const auto& roots = store.projectRoots();
        if (std::find(roots.begin(), roots.end(), *project_) == roots.end()) setProject(std::nullopt);
    }
}

// Choosing a programmatic source switches those sessions on as well, because keptRows would
// otherwise drop them before the source is compared. Clearing the source leaves the switch as it
// is.
void DashboardState::pickSource(const std::optional<std::string>& source, const AgentStore& store) {
    setSource(source);
    if (source && store.programmaticSources().count(*source)) setIncludeProgrammaticFlag(true);
}

}  // namespace corvane

// Narrowing the one snapshot to a widget's selection, and the preview placeholder.
#include "CorvWidgetsUI/WidgetSamples/WidgetSamples.h"
#include "CorvWidgetsUI/WidgetSnapshot/WidgetSnapshot.h"

#include <set>

namespace corvwidgets {

namespace {

constexpr std::string_view kAgentPrefix = "agent:";
constexpr std::string_view kAccountPrefix = "account:";

// A text shorter than the prefix compares unequal, so no length check is needed.
bool starts(const std::string& text, std::string_view prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// The first non-empty piece of an account id split at "~".
std::optional<std::string> agentPart(std::string_view account) {
    // Skips empty pieces: "claude~work" and "~claude" both give "claude", while an empty id or "~"
    // gives nothing.
    while (!account.empty()) {
        auto tilde = account.find('~');
        std::string_view piece = account.substr(0, tilde);
        if (!piece.empty()) return std::string(piece);
        if (tilde == std::string_view::npos) break;
        account.remove_prefix(tilde + 1);
    }
    return std::nullopt;
}

}  // namespace

// Compares the whole remainder exactly, case included. An id with neither prefix matches nothing.
bool WidgetSnapshot::matches(const std::string& id, const std::string& agent, const std::string& account) {
    if (starts(id, kAgentPrefix)) return std::string_view(id).substr(kAgentPrefix.size()) == agent;
    if (starts(id, kAccountPrefix)) return std::string_view(id).substr(kAccountPrefix.size()) == account;
    return false;
}

std::optional<std::string> WidgetSnapshot::agentOf(const std::string& id) {
    if (starts(id, kAgentPrefix)) return id.substr(kAgentPrefix.size());
    if (starts(id, kAccountPrefix)) return agentPart(std::string_view(id).substr(kAccountPrefix.size()));
    return std::nullopt;
}

// Used by showing() for an id that has no Choice. An account id without an agent part comes back
// whole, prefix included, so the name isn't blank.
std::string WidgetSnapshot::fallbackName(const std::string& id) {
    if (starts(id, kAgentPrefix)) return id.substr(kAgentPrefix.size());
    if (starts(id, kAccountPrefix)) return agentPart(std::string_view(id).substr(kAccountPrefix.size())).value_or(id);
    return id;
}

WidgetSnapshot WidgetSnapshot::showing(const std::vector<std::string>& ids) const {
    if (ids.empty()) return *this;
    WidgetSnapshot out = *this;

    out.agents.clear();
    std::set<std::string> taken;
    // Ids form the outer loop so that cards follow the selection's order. `taken` stops a card
    // chosen by both its agent and its account from appearing twice.
    for (const auto& id : ids)
        for (const auto& card : agents)
            if (matches(id, card.agent.value_or(card.id), card.id) && taken.insert(card.id).second)
                out.agents.push_back(card);

    // A record without an account is treated as having its agent's identifier as account, so
    // "account:claude" finds it. The lists filtered with this keep the snapshot's order, not the
    // selection's.
    auto anyMatches = [&](const std::string& agent, const std::optional<std::string>& account) {
        for (const auto& id : ids)
            if (matches(id, agent, account.value_or(agent))) return true;
        return false;
    };
    out.working.clear();
    for (const auto& session : working)
        if (anyMatches(session.agent, session.account)) out.working.push_back(session);

    // The totals carry no agent to narrow by, so they are dropped rather than shown for the wrong
    // selection.
    out.today.reset();

    // An absent list stays absent; a present one with no match becomes an empty list.
    if (tiles) {
        out.tiles.emplace();
        std::set<std::string> tilesTaken;
        for (const auto& id : ids)
            for (const auto& tile : *tiles) {
                // Tiles exist per agent, so an account id selects its agent's tile:
                // "account:claude~work" picks "claude".
                bool wanted = starts(id, kAgentPrefix) ? id.substr(kAgentPrefix.size()) == tile.id
                                                       : starts(id, kAccountPrefix) && agentOf(id) == tile.id;
                if (wanted && tilesTaken.insert(tile.id).second) out.tiles->push_back(tile);
            }
    }
    if (recent) {
        out.recent.emplace();
        for (const auto& card : *recent)
            if (anyMatches(card.agent, card.account)) out.recent->push_back(card);
    }

    Focus focus;
    std::set<std::string> focusAgents;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const Choice* choice = nullptr;
        if (choices)
            for (const auto& c : *choices)
                if (c.id == ids[i]) {
                    choice = &c;
                    break;
                }
        // Adds one name per id, in order and with repeats kept, so names line up with the
        // selection.
        focus.names.push_back(choice ? choice->name : fallbackName(ids[i]));
        if (i == 0 && choice) focus.palette = choice->palette;
        if (auto agent = agentOf(ids[i])) focusAgents.insert(*agent);
    }
    // Set only when the ids resolve to a single agent: "agent:claude" with "account:claude~work"
    // gives "claude", but adding "agent:codex" leaves it absent. Ids that yield no agent are not
    // counted.
    if (focusAgents.size() == 1) focus.agent = *focusAgents.begin();
    out.focus = std::move(focus);
    return out;
}

WidgetSnapshot WidgetSnapshot::limitsPlaceholder(double now) {
    WidgetSnapshot s;
    s.generatedAt = now;
    Agent claude;
    // The card leaves `agent` unset, so matches() and glyph() fall back to this id.
    claude.id = "claude";
    claude.name = "Claude Code";
    claude.plan = "Max";
    claude.working = 2;
    claude.windows = {Window{"five_hour", "Session", 42, now + 8100},
                      Window{"seven_day", "Weekly", 67, now + 259200}};
    claude.palette = Palette{{"#C96442", "#D97757"}, {"#D97757", "#E8956F"}, "#D97757", std::nullopt};
    s.agents = {claude};
    s.today = Totals{386000000, 141.0, 32, 17580};
    return s;
}

// Both steps get the same `now`, so the limit card and the insight lists agree on the time.
WidgetSnapshot WidgetSnapshot::placeholder(double now) { return WidgetSamples::filled(limitsPlaceholder(now), now); }

}  // namespace corvwidgets

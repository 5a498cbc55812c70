/*
 * Holds the fixed table of widget kinds and answers lookups in it. The gallery, the host and the
 * widgets' menu rely on the same rows for names, sizes and the choice of agents, so a change to a
 * row reaches them together.
 */
#include "CorvaneWidgets/WidgetKinds.h"

#include <algorithm>

namespace corvwidgets::host {

bool WidgetKind::supports(WidgetFamily family) const {
    return std::find(sizes.begin(), sizes.end(), family) != sizes.end();
}

const std::vector<WidgetKind>& widgetKinds() {
    using F = WidgetFamily;
    static const std::vector<F> all{F::small, F::medium, F::large, F::extraLarge};
    // Built on the first call and never changed, so pointers to its rows stay good until the
    // program ends. The two flags that end a row are ticking and offersShown: "sessions" has both,
    // "agents" only the first. Names must stay string literals, since the window title reads
    // name.data() up to its ending zero.
    static const std::vector<WidgetKind> table{
        {"limits", "Usage limits", "Your agents' session and weekly limits, with live reset countdowns.", all,
         AgentQuery::limits, false, false},
        {"working", "Working now", "Sessions your agents are working in, and the ones waiting for you.",
         {F::medium, F::large}, AgentQuery::sessions, false, false},
        {"agents", "Your agents", "Each agent's sessions, its last seven days of tokens and cost, and when it last worked.",
         all, AgentQuery::tiles, true, false},
        {"sessions", "Sessions", "Your newest or favorite sessions as their cards: project, time, model, tokens and cost.",
         all, AgentQuery::sessions, true, true},
        {"today", "Today", "Today's tokens, API-equivalent cost, prompts and active time across every agent.",
         {F::small, F::medium}, AgentQuery::none, false, false},
        {"projects", "Top projects", "The projects your agents spent the most on in the last 30 days.",
         {F::small, F::medium, F::large}, AgentQuery::none, false, false},
        {"year", "Year in agents", "Your agents' active time, day by day, with your streak.", all, AgentQuery::none,
         false, false},
        {"hours", "When you work", "Prompts by weekday and hour over the last 30 days, and your busiest hour.", all,
         AgentQuery::none, false, false},
        {"published", "Published pages",
         "The pages your Claude Code sessions published to claude.ai, and the account that opens each.",
         {F::small, F::medium, F::large}, AgentQuery::none, true, false},
    };
    return table;
}

// Compares the whole string, case included; null for an unknown kind, which callers have to test.
const WidgetKind* widgetKind(std::string_view kind) {
    for (const auto& k : widgetKinds())
        if (k.kind == kind) return &k;
    return nullptr;
}

}  // namespace corvwidgets::host

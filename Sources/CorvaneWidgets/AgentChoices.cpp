/*
 * Turns selection ids and the snapshot's choices into pairs of id and name for a widget's
 * settings. entities() looks up each id through name(), while suggested() filters the choices
 * themselves and takes their names directly.
 */
#include "CorvaneWidgets/AgentChoices.h"

namespace corvwidgets::host::AgentChoices {

std::string name(const std::string& id, const std::optional<WidgetSnapshot>& snapshot) {
    if (snapshot && snapshot->choices)
        for (const auto& c : *snapshot->choices)
            if (c.id == id) return c.name;
    return WidgetSnapshot::fallbackName(id);
}

std::vector<AgentEntity> suggested(AgentQuery query, const std::optional<WidgetSnapshot>& snapshot) {
    std::vector<AgentEntity> out;
    if (!snapshot || !snapshot->choices || query == AgentQuery::none) return out;
    for (const auto& c : *snapshot->choices) {
        // rfind with position 0 tests for a prefix: "agent:gemini" yields 0 and passes for tiles,
        // "account:claude~work" yields npos and does not.
        const bool offered = query == AgentQuery::sessions || (query == AgentQuery::limits && c.limits) ||
                             (query == AgentQuery::tiles && c.id.rfind("agent:", 0) == 0);
        if (offered) out.push_back({c.id, c.name});
    }
    return out;
}

std::vector<AgentEntity> entities(const std::vector<std::string>& ids, const std::optional<WidgetSnapshot>& snapshot) {
    std::vector<AgentEntity> out;
    out.reserve(ids.size());
    for (const auto& id : ids) out.push_back({id, name(id, snapshot)});
    return out;
}

}  // namespace corvwidgets::host::AgentChoices

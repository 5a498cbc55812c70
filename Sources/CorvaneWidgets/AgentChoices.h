#pragma once
// The agents a widget can be configured for, from the snapshot's choices: which each kind offers,
// and the display name of a stored selection id, also for ids the snapshot no longer offers.

#include "CorvaneWidgets/WidgetKinds.h"
#include "CorvWidgetsUI/WidgetSnapshot/WidgetSnapshot.h"

#include <optional>
#include <string>
#include <vector>

namespace corvwidgets::host {

struct AgentEntity {
    std::string id;
    std::string name;
    bool operator==(const AgentEntity&) const = default;
};

namespace AgentChoices {
// The first choice's name with this id; else the id's agent part ("agent:gemini" → "gemini",
// "account:claude~work" → "claude"); else the id itself.
std::string name(const std::string& id, const std::optional<WidgetSnapshot>& snapshot);
// The choices a query offers, in the snapshot's order: limits only those that read limits, sessions
// every choice, tiles whole agents ("agent:" ids). None without a snapshot or choices.
std::vector<AgentEntity> suggested(AgentQuery query, const std::optional<WidgetSnapshot>& snapshot);
// One entity per id, in the order given, none dropped.
std::vector<AgentEntity> entities(const std::vector<std::string>& ids, const std::optional<WidgetSnapshot>& snapshot);
}  // namespace AgentChoices

}  // namespace corvwidgets::host

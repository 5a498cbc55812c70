#pragma once
// The one place that knows every agent reader: one per AgentID, in the order of AgentID.

#include <memory>
#include <vector>

#include "Ludrel/Model/AgentID.h"
#include "Ludrel/Providers/AgentProvider.h"

namespace ludrel {

namespace ProviderRegistry {

// The 26 readers in the order of AgentID, made once on first use (from any thread) and kept for the
// life of the process.
const std::vector<std::unique_ptr<const AgentProvider>>& all();
// The reader of the agent, or nullptr when no reader carries it.
const AgentProvider* provider(AgentID agent);
// The agents of the readers of all(), in the same order.
std::vector<AgentID> ids();

}  // namespace ProviderRegistry

}  // namespace ludrel

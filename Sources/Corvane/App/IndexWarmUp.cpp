/*
 * Walks the registered readers and asks the index for the cached sessions of each agent that is
 * enabled and installed.
 */
#include "Corvane/App/IndexWarmUp.h"

#include "Ludrel/Index/SessionIndex.h"
#include "Ludrel/Model/ProviderContext.h"
#include "Ludrel/Providers/ProviderRegistry.h"

namespace corvane::IndexWarmUp {

void run(ludrel::SessionIndex& index, const std::set<ludrel::AgentID>& disabled,
         const std::map<ludrel::AgentID, std::string>& overrides) {
    const ludrel::ProviderContext ctx = ludrel::ProviderContext::current(overrides);
    for (const auto& reader : ludrel::ProviderRegistry::all()) {
        const ludrel::AgentID agent = reader->id();
        // Testing `disabled` first spares a turned-off agent the detection.
        if (disabled.count(agent) || !reader->detect(ctx).isInstalled) continue;
        // The result is dropped: the call matters for what the index loads.
        index.cachedSummaries(agent);
    }
}

}  // namespace corvane::IndexWarmUp

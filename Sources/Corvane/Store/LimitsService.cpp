#include "Corvane/Store/LimitsService.h"

#include "Ludrel/Model/AgentTraits.h"

namespace corvane {

using ludrel::AgentID;

void LimitsService::start(AppModel*) { started_ = true; }
void LimitsService::refreshAll(bool) {}

const std::vector<AgentID>& LimitsService::supported() {
    static const std::vector<AgentID> list = [] {
        std::vector<AgentID> out;
        for (AgentID agent : ludrel::allAgentIDs())
            if (ludrel::agentTraits(agent).remoteLimits) out.push_back(agent);
        return out;
    }();
    return list;
}

std::vector<LimitTarget> LimitsService::targets(AgentID agent) const {
    const auto accounts = accounts_.accounts(agent);
    if (accounts.empty()) return {LimitTarget{agent, std::nullopt}};
    std::vector<LimitTarget> out;
    for (const auto& a : accounts) out.push_back({agent, a});
    return out;
}

std::vector<ludrel::LimitWindow> LimitsService::windows(const std::string& targetID) const {
    auto it = snapshots.find(targetID);
    if (it == snapshots.end()) return {};
    return it->second.windows;
}

}  // namespace corvane

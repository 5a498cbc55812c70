/*
 * Hands out one heap-held state per agent, so returned references survive later insertions.
 */
#include "Corvane/Store/Dashboards.h"

namespace corvane {

DashboardState& Dashboards::of(ludrel::AgentID agent) {
    auto& slot = states_[agent];
    if (!slot) slot = std::make_unique<DashboardState>(prefs_);
    return *slot;
}

}  // namespace corvane

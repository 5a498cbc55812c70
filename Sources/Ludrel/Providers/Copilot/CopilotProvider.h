#pragma once
// The Copilot reader.

#include "Ludrel/Providers/AgentProvider.h"

namespace ludrel {

class CopilotProvider final : public UnreadableAgentProvider {
public:
    CopilotProvider();
};

}  // namespace ludrel

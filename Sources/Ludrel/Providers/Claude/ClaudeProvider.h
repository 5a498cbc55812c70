#pragma once
// The Claude reader.

#include "Providers/AgentProvider.h"

namespace ludrel {

class ClaudeProvider final : public UnreadableAgentProvider {
public:
    ClaudeProvider();
};

}  // namespace ludrel

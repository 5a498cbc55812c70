#pragma once
// The Goose reader.

#include "Providers/AgentProvider.h"

namespace ludrel {

class GooseProvider final : public UnreadableAgentProvider {
public:
    GooseProvider();
};

}  // namespace ludrel

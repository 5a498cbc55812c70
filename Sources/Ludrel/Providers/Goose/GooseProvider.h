#pragma once
// The Goose reader.

#include "Ludrel/Providers/AgentProvider.h"

namespace ludrel {

class GooseProvider final : public UnreadableAgentProvider {
public:
    GooseProvider();
};

}  // namespace ludrel

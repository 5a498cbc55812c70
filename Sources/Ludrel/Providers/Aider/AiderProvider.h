#pragma once
// The Aider reader.

#include "Ludrel/Providers/AgentProvider.h"

namespace ludrel {

class AiderProvider final : public UnreadableAgentProvider {
public:
    AiderProvider();
};

}  // namespace ludrel

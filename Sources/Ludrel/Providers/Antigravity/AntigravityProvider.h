#pragma once
// The Antigravity reader.

#include "Ludrel/Providers/AgentProvider.h"

namespace ludrel {

class AntigravityProvider final : public UnreadableAgentProvider {
public:
    AntigravityProvider();
};

}  // namespace ludrel

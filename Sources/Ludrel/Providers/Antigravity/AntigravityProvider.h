#pragma once
// The Antigravity reader.

#include "Providers/AgentProvider.h"

namespace ludrel {

class AntigravityProvider final : public UnreadableAgentProvider {
public:
    AntigravityProvider();
};

}  // namespace ludrel

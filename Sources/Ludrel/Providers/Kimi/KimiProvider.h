#pragma once
// The Kimi reader.

#include "Ludrel/Providers/AgentProvider.h"

namespace ludrel {

class KimiProvider final : public UnreadableAgentProvider {
public:
    KimiProvider();
};

}  // namespace ludrel

#pragma once
// The Pi reader.

#include "Providers/AgentProvider.h"

namespace ludrel {

class PiProvider final : public UnreadableAgentProvider {
public:
    PiProvider();
};

}  // namespace ludrel

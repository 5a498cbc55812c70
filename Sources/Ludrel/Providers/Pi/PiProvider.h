#pragma once
// The Pi reader.

#include "Ludrel/Providers/AgentProvider.h"

namespace ludrel {

class PiProvider final : public UnreadableAgentProvider {
public:
    PiProvider();
};

}  // namespace ludrel

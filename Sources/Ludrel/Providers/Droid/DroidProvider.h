#pragma once
// The Droid reader.

#include "Ludrel/Providers/AgentProvider.h"

namespace ludrel {

class DroidProvider final : public UnreadableAgentProvider {
public:
    DroidProvider();
};

}  // namespace ludrel

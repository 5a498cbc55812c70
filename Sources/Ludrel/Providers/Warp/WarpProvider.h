#pragma once
// The Warp reader.

#include "Ludrel/Providers/AgentProvider.h"

namespace ludrel {

class WarpProvider final : public UnreadableAgentProvider {
public:
    WarpProvider();
};

}  // namespace ludrel

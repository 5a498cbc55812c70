#pragma once
// The Zed reader.

#include "Ludrel/Providers/AgentProvider.h"

namespace ludrel {

class ZedProvider final : public UnreadableAgentProvider {
public:
    ZedProvider();
};

}  // namespace ludrel

#pragma once
// The OpenCode reader.

#include "Ludrel/Providers/AgentProvider.h"

namespace ludrel {

class OpenCodeProvider final : public UnreadableAgentProvider {
public:
    OpenCodeProvider();
};

}  // namespace ludrel

#pragma once
// The Junie reader.

#include "Providers/AgentProvider.h"

namespace ludrel {

class JunieProvider final : public UnreadableAgentProvider {
public:
    JunieProvider();
};

}  // namespace ludrel

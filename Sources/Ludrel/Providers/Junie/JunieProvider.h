#pragma once
// The Junie reader.

#include "Ludrel/Providers/AgentProvider.h"

namespace ludrel {

class JunieProvider final : public UnreadableAgentProvider {
public:
    JunieProvider();
};

}  // namespace ludrel

#pragma once
// The Windsurf reader.

#include "Ludrel/Providers/AgentProvider.h"

namespace ludrel {

class WindsurfProvider final : public UnreadableAgentProvider {
public:
    WindsurfProvider();
};

}  // namespace ludrel

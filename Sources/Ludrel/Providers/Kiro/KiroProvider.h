#pragma once
// The Kiro reader.

#include "Ludrel/Providers/AgentProvider.h"

namespace ludrel {

class KiroProvider final : public UnreadableAgentProvider {
public:
    KiroProvider();
};

}  // namespace ludrel

#pragma once
// The Codex reader.

#include "Providers/AgentProvider.h"

namespace ludrel {

class CodexProvider final : public UnreadableAgentProvider {
public:
    CodexProvider();
};

}  // namespace ludrel

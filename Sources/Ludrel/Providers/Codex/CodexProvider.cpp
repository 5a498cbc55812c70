#include "Providers/Codex/CodexProvider.h"

namespace ludrel {

CodexProvider::CodexProvider() : UnreadableAgentProvider(AgentID::codex) {}

}  // namespace ludrel

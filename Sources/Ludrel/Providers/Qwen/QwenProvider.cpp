#include "Ludrel/Providers/Qwen/QwenProvider.h"

namespace ludrel {

QwenProvider::QwenProvider() : UnreadableAgentProvider(AgentID::qwen) {}

}  // namespace ludrel

#include "Ludrel/Providers/Warp/WarpProvider.h"

namespace ludrel {

WarpProvider::WarpProvider() : UnreadableAgentProvider(AgentID::warp) {}

}  // namespace ludrel

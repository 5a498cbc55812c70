#include "Providers/ProviderRegistry.h"

#include "Providers/Claude/ClaudeProvider.h"
#include "Providers/Codex/CodexProvider.h"
#include "Providers/Gemini/GeminiProvider.h"
#include "Providers/Qwen/QwenProvider.h"
#include "Providers/Copilot/CopilotProvider.h"
#include "Providers/Cursor/CursorProvider.h"
#include "Providers/OpenCode/OpenCodeProvider.h"
#include "Providers/Crush/CrushProvider.h"
#include "Providers/Aider/AiderProvider.h"
#include "Providers/Goose/GooseProvider.h"
#include "Providers/Amp/AmpProvider.h"
#include "Providers/Droid/DroidProvider.h"
#include "Providers/Kimi/KimiProvider.h"
#include "Providers/Cline/ClineProvider.h"
#include "Providers/Roo/RooProvider.h"
#include "Providers/Kilo/KiloProvider.h"
#include "Providers/Continue/ContinueProvider.h"
#include "Providers/Pi/PiProvider.h"
#include "Providers/Kiro/KiroProvider.h"
#include "Providers/Zed/ZedProvider.h"
#include "Providers/Warp/WarpProvider.h"
#include "Providers/Junie/JunieProvider.h"
#include "Providers/Augment/AugmentProvider.h"
#include "Providers/OpenHands/OpenHandsProvider.h"
#include "Providers/Windsurf/WindsurfProvider.h"
#include "Providers/Antigravity/AntigravityProvider.h"

namespace ludrel {

namespace ProviderRegistry {

const std::vector<std::unique_ptr<const AgentProvider>>& all() {
    // Initialised once under the language's guarantee for function-local statics.
    static const std::vector<std::unique_ptr<const AgentProvider>> readers = [] {
        std::vector<std::unique_ptr<const AgentProvider>> list;
        list.reserve(agentCount);
        list.push_back(std::make_unique<const ClaudeProvider>());
        list.push_back(std::make_unique<const CodexProvider>());
        list.push_back(std::make_unique<const GeminiProvider>());
        list.push_back(std::make_unique<const QwenProvider>());
        list.push_back(std::make_unique<const CopilotProvider>());
        list.push_back(std::make_unique<const CursorProvider>());
        list.push_back(std::make_unique<const OpenCodeProvider>());
        list.push_back(std::make_unique<const CrushProvider>());
        list.push_back(std::make_unique<const AiderProvider>());
        list.push_back(std::make_unique<const GooseProvider>());
        list.push_back(std::make_unique<const AmpProvider>());
        list.push_back(std::make_unique<const DroidProvider>());
        list.push_back(std::make_unique<const KimiProvider>());
        list.push_back(std::make_unique<const ClineProvider>());
        list.push_back(std::make_unique<const RooProvider>());
        list.push_back(std::make_unique<const KiloProvider>());
        list.push_back(std::make_unique<const ContinueProvider>());
        list.push_back(std::make_unique<const PiProvider>());
        list.push_back(std::make_unique<const KiroProvider>());
        list.push_back(std::make_unique<const ZedProvider>());
        list.push_back(std::make_unique<const WarpProvider>());
        list.push_back(std::make_unique<const JunieProvider>());
        list.push_back(std::make_unique<const AugmentProvider>());
        list.push_back(std::make_unique<const OpenHandsProvider>());
        list.push_back(std::make_unique<const WindsurfProvider>());
        list.push_back(std::make_unique<const AntigravityProvider>());
        return list;
    }();
    return readers;
}

const AgentProvider* provider(AgentID agent) {
    for (const auto& reader : all())
        if (reader->descriptor().id == agent) return reader.get();
    return nullptr;
}

std::vector<AgentID> ids() {
    std::vector<AgentID> out;
    out.reserve(all().size());
    for (const auto& reader : all()) out.push_back(reader->descriptor().id);
    return out;
}

}  // namespace ProviderRegistry

}  // namespace ludrel

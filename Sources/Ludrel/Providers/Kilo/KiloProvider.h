#pragma once
// The Kilo reader, on the engine shared by the Cline lineage.

#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/Cline/ClineFamilyEngine.h"

namespace ludrel {

class KiloProvider final : public UnreadableAgentProvider {
public:
    KiloProvider();

    const ClineFamilyEngine& engine() const { return engine_; }

    std::optional<std::string> resumeCommand(const SessionSummary& session) const override;

private:
    ClineFamilyEngine engine_;
};

}  // namespace ludrel

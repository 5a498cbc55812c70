#pragma once
// The Roo reader, on the engine shared by the Cline lineage.

#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/Cline/ClineFamilyEngine.h"

namespace ludrel {

class RooProvider final : public UnreadableAgentProvider {
public:
    RooProvider();

    const ClineFamilyEngine& engine() const { return engine_; }

    std::optional<std::string> resumeCommand(const SessionSummary& session) const override;

private:
    ClineFamilyEngine engine_;
};

}  // namespace ludrel

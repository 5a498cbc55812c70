#pragma once
// The reader the three Cline-lineage agents share, built on one variant.

#include <optional>
#include <string>

#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Providers/Cline/ClineStores.h"

namespace ludrel {

class ClineFamilyEngine {
public:
    explicit ClineFamilyEngine(ClineStores::Variant variant) : variant_(std::move(variant)) {}

    const ClineStores::Variant& variant() const { return variant_; }

    // The command-line data paths given (`extraData`, in order, each once) and the first of the
    // variant's programs found; installed when either is there. No note: a bare "CLI" told the user
    // nothing the agent's tagline does not.
    AgentInstallation detect(const ProviderContext& ctx, std::vector<std::string> extraData) const;

    // A command only for a task a command-line tool wrote (source "CLI", no parent, a task folder)
    // of a variant with a resume template: "cd <cwd> && " (when the task has a folder) and the
    // template with the quoted task identifier.
    std::optional<std::string> resumeTask(const SessionSummary& session) const;

private:
    ClineStores::Variant variant_;
};

}  // namespace ludrel

#include "Ludrel/Providers/Cline/ClineFamilyEngine.h"

#include "Ludrel/Util/Text.h"

namespace ludrel {

std::optional<std::string> ClineFamilyEngine::resumeTask(const SessionSummary& session) const {
    if (!variant_.cliResume) return std::nullopt;
    if (session.source != std::optional<std::string>("CLI") || session.parentID) return std::nullopt;
    if (session.storage.kind != StorageRef::Kind::directory) return std::nullopt;
    return ShellQuote::cdAnd(session.cwd, ClineStores::formatResume(*variant_.cliResume, session.nativeID));
}

}  // namespace ludrel

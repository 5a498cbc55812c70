#include "Ludrel/Providers/Cline/ClineFamilyEngine.h"

#include <algorithm>

#include "Ludrel/Providers/Kit/FindBinary.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

AgentInstallation ClineFamilyEngine::detect(const ProviderContext& ctx, std::vector<std::string> extraData) const {
    AgentInstallation out;
    for (std::string& path : extraData)
        if (std::find(out.dataPaths.begin(), out.dataPaths.end(), path) == out.dataPaths.end())
            out.dataPaths.push_back(std::move(path));
    for (const std::string& name : variant_.binaries)
        if ((out.binaryPath = findBinary(ctx, name))) break;
    out.isInstalled = out.binaryPath.has_value() || !out.dataPaths.empty();
    return out;
}

std::optional<std::string> ClineFamilyEngine::resumeTask(const SessionSummary& session) const {
    if (!variant_.cliResume) return std::nullopt;
    if (session.source != std::optional<std::string>("CLI") || session.parentID) return std::nullopt;
    if (session.storage.kind != StorageRef::Kind::directory) return std::nullopt;
    const std::optional<std::string_view> cwd = session.cwd ? std::optional<std::string_view>(*session.cwd) : std::nullopt;
    return ShellQuote::cdAnd(cwd, ClineStores::formatResume(*variant_.cliResume, session.nativeID()));
}

}  // namespace ludrel

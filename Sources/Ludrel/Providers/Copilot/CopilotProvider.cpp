#include "Ludrel/Providers/Copilot/CopilotProvider.h"

#include "Ludrel/Providers/Copilot/CopilotCLI.h"
#include "Ludrel/Providers/Kit/FindBinary.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace {

std::vector<std::string> stateFolders(const ProviderContext& ctx) {
    std::vector<std::string> out;
    for (const std::string& root : CopilotCLI::roots(ctx))
        for (const std::string& dir : CopilotCLI::stateDirs())
            if (FS::isDir(root + "/" + dir)) out.push_back(root + "/" + dir);
    return out;
}

void requireFile(const SessionSummary& s) {
    if (!FS::exists(s.storage.path)) throw ProviderError::notFound("Session file is gone.");
}

}  // namespace

CopilotProvider::CopilotProvider() : descriptor_(defaultDescriptor(AgentID::copilot)) {}

AgentInstallation CopilotProvider::detect(const ProviderContext& ctx) const {
    AgentInstallation a;
    a.dataPaths = stateFolders(ctx);
    a.binaryPath = findBinary(ctx, "copilot");
    a.isInstalled = a.binaryPath.has_value() || !a.dataPaths.empty();
    return a;
}

std::vector<std::string> CopilotProvider::watchPaths(const ProviderContext& ctx) const { return stateFolders(ctx); }

ScanOutput CopilotProvider::scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const {
    return CopilotCLI::scan(ctx, cache);
}

Transcript CopilotProvider::transcript(const SessionSummary& session, const ProviderContext& ctx) const {
    return transcriptResuming(session, ctx, std::nullopt).transcript;
}

TranscriptRead CopilotProvider::transcriptResuming(const SessionSummary& session, const ProviderContext&,
                                                   const std::optional<TranscriptCursor>& resuming) const {
    requireFile(session);
    auto read = CopilotCLI::transcript(session, resuming);
    return {std::move(read.transcript), std::move(read.cursor)};
}

ArtifactReport CopilotProvider::artifacts(const SessionSummary& session, const ProviderContext&) const {
    requireFile(session);
    return CopilotCLI::artifacts(session);
}

std::optional<std::string> CopilotProvider::resumeCommand(const SessionSummary& session) const {
    std::optional<std::string_view> cwd;
    if (session.cwd && !session.cwd->empty()) cwd = *session.cwd;
    return ShellQuote::cdAnd(cwd, "copilot --resume=" + ShellQuote::quote(session.nativeID()));
}

}  // namespace ludrel

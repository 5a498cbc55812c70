#include "Ludrel/Providers/Cline/ClineProvider.h"

#include <unordered_map>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Index/LiveHeuristics.h"
#include "Ludrel/Providers/Cline/ClineSDK.h"
#include "Ludrel/Providers/Cline/ClineStores.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Providers/Kit/WholeFileSession.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

ClineProvider::ClineProvider() : descriptor_(defaultDescriptor(AgentID::cline)), engine_(ClineStores::cline()) {}

AgentInstallation ClineProvider::detect(const ProviderContext& ctx) const {
    std::vector<std::string> data;
    if (std::string folder = ClineSDK::sessionsFolder(ctx); FS::isDir(folder)) data.push_back(std::move(folder));
    AgentInstallation out = engine_.detect(ctx, std::move(data));
    out.noteUnreadable(ClineStores::clineDataDir(ctx));
    out.noteUnreadable(ClineSDK::sessionsFolder(ctx));
    return out;
}

std::vector<std::string> ClineProvider::watchPaths(const ProviderContext& ctx) const {
    if (const std::string folder = ClineSDK::sessionsFolder(ctx); FS::isDir(folder)) return {folder};
    return {};
}

ScanOutput ClineProvider::scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const {
    std::unordered_map<std::string, ClineSDK::File> byKey;
    std::vector<std::string> keys;
    for (ClineSDK::File& f : ClineSDK::files(ctx)) {
        const std::string key = f.key();
        if (byKey.insert_or_assign(key, std::move(f)).second) keys.push_back(key);
    }
    return FileScanner::scan(
        keys, cache, FileScanner::defaultConcurrency(),
        [&](const std::string& key) { return ClineSDK::fingerprint(byKey.at(key)); }, {},
        [&](const std::string& key, const std::string& fingerprint, const CachedSource*) -> FileScanner::ParseOutcome {
            return ClineSDK::parse(byKey.at(key), fingerprint);
        });
}

namespace {

std::vector<TesselEvent> eventsOf(const SessionSummary& session) {
    const ClineSDK::File file = ClineSDK::fileOf(session);
    if (!FS::exists(file.manifest) && !(file.messages && FS::exists(*file.messages)))
        throw ProviderError::notFound("Session files are gone.");
    return ClineSDK::load(file, TesselDetail::full).events;
}

}  // namespace

Transcript ClineProvider::transcript(const SessionSummary& session, const ProviderContext&) const {
    return WholeFileSession::transcript(eventsOf(session));
}

ArtifactReport ClineProvider::artifacts(const SessionSummary& session, const ProviderContext&) const {
    try {
        return TesselRender::artifacts(eventsOf(session));
    } catch (const ProviderError&) {
        return {};
    }
}

std::map<std::string, LiveState> ClineProvider::liveStates(const SessionList& sessions,
                                                           const ProviderContext& ctx,
                                                           const ProcessSnapshot& processes) const {
    std::map<std::string, LiveState> states = LiveHeuristics::byMtime(sessions, ctx.now, processes, AgentID::cline);
    for (const SessionSummary& s : sessions) {
        if (states.count(s.id())) continue;
        if (s.agentStatus != "running" && s.agentStatus != "idle" && s.agentStatus != "pending") continue;
        if (ClineSDK::isOpen(s)) states[s.id()] = LiveState::open;
    }
    return states;
}

std::optional<std::string> ClineProvider::resumeCommand(const SessionSummary& session) const {
    if (session.storage.kind == StorageRef::Kind::directory || session.parentID) return std::nullopt;
    std::optional<std::string_view> cwd;
    if (session.cwd) cwd = *session.cwd;
    return ShellQuote::cdAnd(cwd, "cline --id " + ShellQuote::quote(session.nativeID()));
}

}  // namespace ludrel

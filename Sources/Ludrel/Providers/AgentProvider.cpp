/*
 * Supplies the behaviour a reader gets without writing its own: empty answers for optional
 * queries, errors for rename and delete, and a reader that finds nothing for agents that cannot be
 * read. Several defaults build on the reader's own descriptor(), transcript() or localLimits(), so
 * overriding those changes what the defaults give. It also notes data folders that cannot be
 * listed, and hashes installations by their content.
 */
#include "Ludrel/Providers/AgentProvider.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "Ludrel/Index/LiveHeuristics.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

// ---- AgentProvider defaults ----

std::string renameUnsupportedSentence(const AgentDescriptor& descriptor) {
    return descriptor.name + " doesn't support renaming sessions.";
}

std::string deleteUnsupportedSentence(const AgentDescriptor& descriptor) {
    return "Deleting " + descriptor.name + " sessions isn't supported.";
}

// The cursor is ignored and none is returned, so a caller that continues from the result reads the
// whole transcript again.
TranscriptRead AgentProvider::transcriptResuming(const SessionSummary& session, const ProviderContext& ctx,
                                                 const std::optional<TranscriptCursor>&) const {
    return TranscriptRead{transcript(session, ctx), std::nullopt};
}

ArtifactReport AgentProvider::artifacts(const SessionSummary&, const ProviderContext&) const {
    return ArtifactReport::empty();
}

std::map<std::string, LiveState> AgentProvider::liveStates(const SessionList& sessions,
                                                           const ProviderContext& ctx,
                                                           const ProcessSnapshot& processes) const {
    return LiveHeuristics::byMtime(sessions, ctx.now, processes, id());
}

AgentCapabilities AgentProvider::sessionCapabilities(const SessionSummary&) const { return descriptor().capabilities; }

std::optional<std::string> AgentProvider::resumeCommand(const SessionSummary&) const { return std::nullopt; }

std::optional<std::string> AgentProvider::openURL(const SessionSummary&) const { return std::nullopt; }

void AgentProvider::rename(const SessionSummary&, const std::string&, const ProviderContext&) const {
    throw ProviderError::unsupported(renameUnsupportedSentence(descriptor()));
}

void AgentProvider::delete_(const SessionSummary&, const ProviderContext&) const {
    throw ProviderError::unsupported(deleteUnsupportedSentence(descriptor()));
}

std::vector<LimitWindow> AgentProvider::localLimits(const ProviderContext&) const { return {}; }

// Goes through the virtual call, so a reader that overrides only localLimits answers here too.
std::vector<LimitWindow> AgentProvider::localLimitsForRoot(const ProviderContext& ctx, const std::string&) const {
    return localLimits(ctx);
}

// ---- UnreadableAgentProvider ----

UnreadableAgentProvider::UnreadableAgentProvider(AgentID agent) : descriptor_(defaultDescriptor(agent)) {}

void AgentInstallation::noteUnreadable(const std::string& folder) {
    struct stat st {};
    if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    // The folder is known to exist by now, so an error means that it cannot be listed, not that
    // the agent is missing.
    const std::error_code why = FS::listable(folder);
    if (!why) return;
    isInstalled = true;
    // Detection may have found this folder already, so it is added only once. With several
    // unlistable folders each joins the paths, while the sentence stays that of the first.
    if (std::find(dataPaths.begin(), dataPaths.end(), folder) == dataPaths.end()) dataPaths.push_back(folder);
    if (!unreadable)
        unreadable = "Could not list " + PathDisplay::abbreviate(folder) + " (" + why.message() +
                     "); its sessions are kept as they were.";
}

AgentInstallation UnreadableAgentProvider::detect(const ProviderContext&) const {
    return AgentInstallation::notInstalled();
}

std::vector<std::string> UnreadableAgentProvider::watchPaths(const ProviderContext&) const { return {}; }

ScanOutput UnreadableAgentProvider::scan(const ProviderContext&, const std::map<std::string, CachedSource>&) const {
    return {};
}

Transcript UnreadableAgentProvider::transcript(const SessionSummary&, const ProviderContext&) const {
    throw ProviderError::unsupported(descriptor_.name + " sessions can't be read.");
}

}  // namespace ludrel

// Covers the same fields as the defaulted operator==, so equal installations hash alike; the order
// of dataPaths counts in both.
std::size_t std::hash<ludrel::AgentInstallation>::operator()(const ludrel::AgentInstallation& v) const noexcept {
    std::size_t h = v.isInstalled ? 0x9e3779b9 : 0;
    // Each step depends on the state so far, so the same text generally gives another result in
    // another field or position.
    auto mix = [&h](std::size_t x) { h ^= x + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    for (const auto& p : v.dataPaths) mix(std::hash<std::string>{}(p));
    mix(v.dataPaths.size());
    // An absent field mixes in 0; adding 1 keeps a present text whose hash happens to be 0 apart
    // from it.
    for (const auto* o : {&v.binaryPath, &v.version, &v.note, &v.unreadable}) mix(*o ? std::hash<std::string>{}(**o) + 1 : 0);
    return h;
}

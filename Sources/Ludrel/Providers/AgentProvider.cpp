#include "Ludrel/Providers/AgentProvider.h"

#include <chrono>
#include <cstring>

#include "Ludrel/Index/LiveHeuristics.h"
#include "Ludrel/Util/Text.h"

extern char** environ;

namespace ludrel {

// ---- ProviderContext ----

ProviderContext ProviderContext::current(std::map<AgentID, std::string> overrides,
                                         std::map<AgentID, std::vector<std::string>> roots) {
    ProviderContext ctx;
    ctx.home = PathDisplay::home();
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (!eq) continue;
        ctx.env.emplace(std::string(*e, static_cast<size_t>(eq - *e)), std::string(eq + 1));
    }
    ctx.includeProgrammatic = true;
    ctx.overrides = std::move(overrides);
    ctx.roots = std::move(roots);
    ctx.now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    return ctx;
}

std::string ProviderContext::path(std::string_view p) const {
    if (!p.empty() && p.front() == '/') return std::string(p);
    // A folder override typed as "~/x" means the home folder's x, not a folder named "~".
    if (p == "~" || p.substr(0, 2) == "~/") return PathDisplay::expand(p, home);
    std::string out = home;
    out += '/';
    out += p;
    return out;
}

std::optional<std::string> ProviderContext::envValue(std::string_view name) const {
    auto it = env.find(std::string(name));
    if (it == env.end()) return std::nullopt;
    return trimmedNonEmpty(it->second);
}

std::string ProviderContext::appSupport() const { return xdgConfig(); }

std::string ProviderContext::xdgData() const {
    if (auto v = envValue("XDG_DATA_HOME")) return *v;
    return home + "/.local/share";
}

std::string ProviderContext::xdgConfig() const {
    if (auto v = envValue("XDG_CONFIG_HOME")) return *v;
    return home + "/.config";
}

std::string ProviderContext::xdgState() const {
    if (auto v = envValue("XDG_STATE_HOME")) return *v;
    return home + "/.local/state";
}

std::string ProviderContext::xdgCache() const {
    if (auto v = envValue("XDG_CACHE_HOME")) return *v;
    return home + "/.cache";
}

std::vector<std::string> ProviderContext::rootsFor(AgentID agent, const std::string& primary) const {
    auto it = roots.find(agent);
    if (it != roots.end()) return it->second;
    return {primary};
}

// ---- CachedSource, ScanOutput ----

void CachedSource::fields(Archive& ar) {
    ar("key", key);
    ar("fingerprint", fingerprint);
    ar("summaries", summaries);
    // Optional in the stored form: absent when there is none.
    if (ar.reading()) {
        std::optional<CodedData> stored;
        ar("resume", stored);
        resume = std::move(stored);
    } else if (resume) {
        std::optional<CodedData> stored = *resume;
        ar("resume", stored);
    }
}

std::vector<SessionSummary> ScanOutput::summaries() const {
    std::vector<SessionSummary> out;
    size_t n = 0;
    for (const auto& s : sources) n += s.summaries.size();
    out.reserve(n);
    for (const auto& s : sources) out.insert(out.end(), s.summaries.begin(), s.summaries.end());
    return out;
}

// ---- AgentProvider defaults ----

std::string renameUnsupportedSentence(const AgentDescriptor& descriptor) {
    return descriptor.name + " doesn't support renaming sessions.";
}

std::string deleteUnsupportedSentence(const AgentDescriptor& descriptor) {
    return "Deleting " + descriptor.name + " sessions isn't supported.";
}

TranscriptRead AgentProvider::transcriptResuming(const SessionSummary& session, const ProviderContext& ctx,
                                                 const std::optional<TranscriptCursor>&) const {
    return TranscriptRead{transcript(session, ctx), std::nullopt};
}

ArtifactReport AgentProvider::artifacts(const SessionSummary&, const ProviderContext&) const {
    return ArtifactReport::empty();
}

std::map<std::string, LiveState> AgentProvider::liveStates(const std::vector<SessionSummary>& sessions,
                                                           const ProviderContext& ctx,
                                                           const ProcessSnapshot& processes) const {
    return LiveHeuristics::byMtime(sessions, ctx.now, processes, id());
}

std::optional<std::string> AgentProvider::resumeCommand(const SessionSummary&) const { return std::nullopt; }

std::optional<std::string> AgentProvider::openURL(const SessionSummary&) const { return std::nullopt; }

void AgentProvider::rename(const SessionSummary&, const std::string&, const ProviderContext&) const {
    throw ProviderError::unsupported(renameUnsupportedSentence(descriptor()));
}

void AgentProvider::delete_(const SessionSummary&, const ProviderContext&) const {
    throw ProviderError::unsupported(deleteUnsupportedSentence(descriptor()));
}

std::vector<LimitWindow> AgentProvider::localLimits(const ProviderContext&) const { return {}; }

std::vector<LimitWindow> AgentProvider::localLimitsForRoot(const ProviderContext& ctx, const std::string&) const {
    return localLimits(ctx);
}

// ---- UnreadableAgentProvider ----

UnreadableAgentProvider::UnreadableAgentProvider(AgentID agent) : descriptor_(defaultDescriptor(agent)) {}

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

std::size_t std::hash<ludrel::AgentInstallation>::operator()(const ludrel::AgentInstallation& v) const noexcept {
    std::size_t h = v.isInstalled ? 0x9e3779b9 : 0;
    auto mix = [&h](std::size_t x) { h ^= x + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    for (const auto& p : v.dataPaths) mix(std::hash<std::string>{}(p));
    mix(v.dataPaths.size());
    for (const auto* o : {&v.binaryPath, &v.version, &v.note}) mix(*o ? std::hash<std::string>{}(**o) + 1 : 0);
    return h;
}

#include "Ludrel/Providers/Kilo/KiloCLI.h"

#include <algorithm>

#include "Ludrel/Providers/OpenCode/OpenCodeProvider.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace KiloCLI {

std::string dataDir(const ProviderContext& ctx) { return ctx.xdgData() + "/kilo"; }

std::vector<std::string> dbPaths(const ProviderContext& ctx) {
    const std::string folder = dataDir(ctx);
    std::vector<std::string> out;
    auto add = [&](const std::string& path) {
        if (FS::exists(path) && std::find(out.begin(), out.end(), path) == out.end()) out.push_back(path);
    };
    if (std::optional<std::string> env = ctx.envValue("KILO_DB"); env && *env != ":memory:")
        add(env->starts_with('/') ? *env : folder + "/" + *env);
    std::vector<std::string> names = FS::children(folder);
    std::sort(names.begin(), names.end());
    for (const std::string& n : names)
        if (n.ends_with(".db") && (n.starts_with("kilo") || n.starts_with("opencode-"))) add(folder + "/" + n);
    return out;
}

std::vector<std::string> storageRoots(const ProviderContext& ctx) {
    const std::string storage = dataDir(ctx) + "/storage";
    if (FS::isDir(storage + "/session")) return {storage};
    return {};
}

void relabel(CachedSource& source) {
    // A reused source was relabelled when it was built: leave it shared.
    const std::vector<SessionSummary>& now = *source.summaries;
    if (std::all_of(now.begin(), now.end(), [](const SessionSummary& s) { return s.agent() == AgentID::kilo; })) return;
    for (SessionSummary& s : source.summaries.edit()) {
        s.setAgent(AgentID::kilo);
        if (auto it = s.extras.find("OpenCode"); it != s.extras.end()) {
            // Taken out before the new key goes in: an insertion moves the entries.
            std::string version = std::move(it->second);
            s.extras.erase(it);
            s.extras["Kilo"] = std::move(version);
        }
    }
}

ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) {
    return OpenCodeProvider::scanStores(dbPaths(ctx), storageRoots(ctx), cache, &relabel);
}

}  // namespace KiloCLI

}  // namespace ludrel

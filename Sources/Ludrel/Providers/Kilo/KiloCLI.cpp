#include "Ludrel/Providers/Kilo/KiloCLI.h"

#include <algorithm>

#include "Ludrel/Providers/OpenCode/OpenCodeLegacyStore.h"
#include "Ludrel/Providers/OpenCode/OpenCodeProvider.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/Sha1.h"
#include "Ludrel/Util/PrefixRange.h"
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
    if (OpenCodeLegacyStore::holdsSessions(storage)) return {storage};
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

std::string migratedID(std::string_view taskID) { return "ses_migrated_" + Sha1::hex(taskID).substr(0, 26); }

namespace {

constexpr std::string_view kMigrated = "ses_migrated_";

// The session id of a database source "<db>#<id>" of one of `dbs`; empty for other sources.
std::string_view sessionOf(const std::string& key, const std::vector<std::string>& dbs) {
    for (const std::string& db : dbs)
        if (key.size() > db.size() + 1 && key.starts_with(db) && key[db.size()] == '#')
            return std::string_view(key).substr(db.size() + 1);
    return {};
}

}  // namespace

ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache, const HiddenIDs& hidden) {
    const std::vector<std::string> dbs = dbPaths(ctx);
    std::optional<std::set<std::string, std::less<>>> hiddenIDs;
    auto isHidden = [&](std::string_view id) {
        if (!id.starts_with(kMigrated)) return false;
        if (!hiddenIDs) hiddenIDs = hidden ? hidden() : std::set<std::string, std::less<>>();
        return hiddenIDs->count(id) > 0;
    };
    // A migrated copy hidden last time whose task is gone now: its source and its database's
    // marker go, so both are read again and the copy is listed. Only each database's run of
    // migrated copies in the cache is looked at, not the whole cache.
    std::vector<std::string> stale;
    for (const std::string& db : dbs) {
        const std::string marker = db + "#", migrated = marker + std::string(kMigrated);
        for (const auto& [key, source] : prefixRange(cache, migrated)) {
            const std::string_view id = std::string_view(key).substr(marker.size());
            if (source.summaries->empty() && !isHidden(id)) {
                stale.push_back(key);
                stale.push_back(marker);
            }
        }
    }
    std::optional<std::map<std::string, CachedSource>> pruned;
    if (!stale.empty()) {
        pruned = cache;
        for (const std::string& key : stale) pruned->erase(key);
    }
    return OpenCodeProvider::scanStores(dbs, storageRoots(ctx), pruned ? *pruned : cache, [&](CachedSource& source) {
        relabel(source);
        if (!source.summaries->empty() && isHidden(sessionOf(source.key, dbs))) source.summaries.edit().clear();
    }, OpenCodeProvider::OldStoreErrors::dropped, "the Kilo store");
}

}  // namespace KiloCLI

}  // namespace ludrel

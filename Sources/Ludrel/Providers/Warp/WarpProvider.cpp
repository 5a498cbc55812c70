/*
 * Finds the Warp databases, scans each for its conversations and loads a single conversation when
 * its transcript is asked for. Detection, watching and scanning all start from databases(), while
 * a transcript needs only the path and key stored in its session. Between scans, kept_ holds what
 * the list step remembered of each database, by path. A scan moves that out under keptLock_, works
 * on it without the lock, and puts it back afterwards.
 */
#include "Ludrel/Providers/Warp/WarpProvider.h"

#include <algorithm>

#include "Ludrel/Index/LiveHeuristics.h"
#include "Ludrel/Index/ProcessProbe.h"
#include "Ludrel/Providers/Kit/FindBinary.h"
#include "Ludrel/Providers/Kit/LogScan.h"
#include "Ludrel/Providers/Kit/SQLiteSessionScan.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Providers/Warp/WarpListLeaves.h"
#include "Ludrel/Providers/Warp/WarpStore.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

WarpProvider::WarpProvider() : descriptor_(defaultDescriptor(AgentID::warp)) {}
WarpProvider::~WarpProvider() = default;

std::vector<std::pair<std::string, std::string>> WarpProvider::databases(const ProviderContext& ctx) {
    std::vector<std::pair<std::string, std::string>> candidates;
    // An empty override counts as none. A path without the ".sqlite" ending is taken as a folder,
    // so "/data/w" becomes "/data/w/warp.sqlite". The override adds to the usual places rather
    // than replacing them.
    if (auto found = ctx.overrides.find(AgentID::warp); found != ctx.overrides.end() && !found->second.empty()) {
        std::string path = PathDisplay::expand(found->second, ctx.home);
        if (!path.ends_with(".sqlite")) path += "/warp.sqlite";
        candidates.emplace_back(std::move(path), "Warp");
    }
    // Taken as the file itself, with no name appended; a blank value is ignored.
    if (std::optional<std::string> env = trimmedNonEmpty(ctx.envValue("WARP_DB_PATH")))
        candidates.emplace_back(PathDisplay::expand(*env, ctx.home), "Warp");
    candidates.emplace_back(ctx.xdgState() + "/warp-terminal/warp.sqlite", "Warp");
    // The preview channel's folder is a guess by the stable one's name; its sessions are labelled
    // as Warp's until a preview install confirms where it keeps them.
    candidates.emplace_back(ctx.xdgState() + "/warp-terminal-preview/warp.sqlite", "Warp");
    std::vector<std::pair<std::string, std::string>> out;
    // Order is precedence: of candidates with the same path text, the first stays.
    for (auto& c : candidates)
        if (FS::present(c.first) &&
            std::none_of(out.begin(), out.end(), [&](const auto& o) { return o.first == c.first; }))
            out.push_back(std::move(c));
    return out;
}

AgentInstallation WarpProvider::detect(const ProviderContext& ctx) const {
    AgentInstallation out;
    for (const auto& [db, _] : databases(ctx)) out.dataPaths.push_back(db);
    out.binaryPath = findBinary(ctx, "warp-terminal");
    // Either sign is enough, so a database without the program still counts as installed.
    out.isInstalled = out.binaryPath.has_value() || !out.dataPaths.empty();
    return out;
}

std::vector<std::string> WarpProvider::watchPaths(const ProviderContext& ctx) const {
    std::vector<std::string> out;
    // The folder is watched rather than the file, since SQLite may write to a "-wal" or journal
    // file beside the database.
    for (const auto& [db, _] : databases(ctx)) out.push_back(db.substr(0, db.rfind('/')));
    return out;
}

ScanOutput WarpProvider::scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const {
    ScanOutput out;
    const std::vector<std::pair<std::string, std::string>> stores = databases(ctx);
    {
        // What was kept of a store that is gone is let go.
        std::lock_guard<std::mutex> hold(keptLock_);
        std::erase_if(kept_, [&](const auto& entry) {
            return std::none_of(stores.begin(), stores.end(), [&](const auto& s) { return s.first == entry.first; });
        });
    }
    for (const auto& [db, source] : stores) {
        // The list step's pass over the queries tells the build where the changed conversations' are;
        // what the last scan of this store kept of its tables' leaves spares the pass over the unchanged ones.
        WarpStore::QueryRows queries;
        int64_t uncounted = 0;
        std::unique_ptr<WarpStore::ListLeaves> kept;
        {
            // The lock covers only the handover. From here this scan alone owns the object, so the
            // slow database work needs no lock.
            std::lock_guard<std::mutex> hold(keptLock_);
            if (auto found = kept_.find(db); found != kept_.end()) kept = std::move(found->second);
        }
        // Null on a first scan, and also when an overlapping scan has moved the pointer out, which
        // leaves a null under the key. Starting empty costs a full read, not a wrong result.
        if (!kept) kept = std::make_unique<WarpStore::ListLeaves>();
        ScanOutput part = SQLiteSessionScan::scan(
            db, cache, [&](SQLiteDB& handle) { return WarpStore::list(handle, &queries, kept.get()); },
            // Captured by name: clang before 16 refuses a structured binding named in a lambda body.
            SQLiteSessionScan::BuildStep([&, &db = db, &source = source](
                                             SQLiteDB& handle, const std::vector<SQLiteSessionScan::Listed>& listed,
                                             const SQLiteSessionScan::Cache& previous) {
                // When the leaves could be refreshed, list() clears queries and the tallies live
                // in kept; otherwise it fills queries. current() picks the filled one, and the
                // choice is made here because the list step has run by now.
                return WarpStore::build(handle, db, source, listed, previous, kept->current() ? &kept->queries() : &queries, &uncounted);
            }));
        {
            std::lock_guard<std::mutex> hold(keptLock_);
            // Not reached if the scan throws: what was kept is then destroyed, and the next scan
            // starts afresh.
            kept_[db] = std::move(kept);
        }
        // Added before the merge, because the loops below move this part's sources and errors into
        // the combined output.
        if (auto said = LogScan::detail::skippedCounts("the Warp store", db, uncounted)) part.errors.push_back(std::move(*said));
        for (CachedSource& s : part.sources) out.sources.push_back(std::move(s));
        out.parsedCount += part.parsedCount;
        out.reusedCount += part.reusedCount;
        for (std::string& e : part.errors) out.errors.push_back(std::move(e));
    }
    return out;
}

Transcript WarpProvider::transcript(const SessionSummary& session, const ProviderContext&) const {
    if (!session.storage.key) throw ProviderError::notFound("Conversation reference is missing.");
    SQLiteDB db = SQLiteDB::openForReading(session.storage.path);
    // True asks for the commands' output as well, which build() leaves out when it only
    // summarises.
    const auto loaded = WarpStore::load(db, {*session.storage.key}, true);
    const auto found = loaded.find(*session.storage.key);
    // The session may come from an earlier scan, so its conversation can have been deleted since.
    if (found == loaded.end()) throw ProviderError::notFound("This Warp conversation is no longer in warp.sqlite.");
    return TesselRender::transcript(
        WarpStore::events(found->second),
        {"Warp doesn't keep the agent's replies in warp.sqlite — prompts and the commands it ran are shown."});
}

std::map<std::string, LiveState> WarpProvider::liveStates(const SessionList& sessions, const ProviderContext& ctx,
                                                          const ProcessSnapshot&) const {
    // Handing over an empty snapshot instead of the real one is what leaves the update time as the
    // only evidence.
    return LiveHeuristics::byMtime(sessions, ctx.now, ProcessSnapshot::empty(), AgentID::warp,
                                   [](const SessionSummary& s) -> std::optional<double> { return s.updatedAt; });
}

std::optional<std::string> WarpProvider::openURL(const SessionSummary& session) const {
    // A missing or relative folder gives no link. The path is encoded below so that characters
    // with a meaning in a query stay part of the folder's name.
    if (!session.cwd || !session.cwd->starts_with('/')) return std::nullopt;
    return "warp://action/new_tab?path=" + PercentEncoding::encode(*session.cwd, PercentEncoding::Allowed::queryValue);
}

}  // namespace ludrel

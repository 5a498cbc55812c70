/*
 * Serves Zed threads to the rest of the program by way of the database files that hold them.
 * Detection, watching and scanning start from databases(), which looks at the disk again on each
 * call, so they agree on which files count. Transcripts and artifacts go another way: they take
 * the path and row key stored in the session and load that one row afresh. Nothing found is kept
 * in the object, whose one field is the descriptor.
 */
#include "Ludrel/Providers/Zed/ZedProvider.h"

#include "Ludrel/Index/LiveHeuristics.h"
#include "Ludrel/Index/ProcessProbe.h"
#include "Ludrel/Providers/Kit/FindBinary.h"
#include "Ludrel/Providers/Kit/SQLiteSessionScan.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Providers/Zed/ZedThreads.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace {

std::pair<ZedThreads::Row, std::optional<ZedThreads::Thread>> loadThread(const SessionSummary& session) {
    // Checked first because reading an empty optional on the next line would be undefined.
    if (!session.storage.key) throw ProviderError::notFound("Thread reference is missing.");
    return ZedThreads::load(session.storage.path, *session.storage.key);
}

}  // namespace

ZedProvider::ZedProvider() : descriptor_(defaultDescriptor(AgentID::zed)) {}

std::vector<std::string> ZedProvider::databases(const ProviderContext& ctx) {
    std::vector<std::string> candidates;
    if (auto found = ctx.overrides.find(AgentID::zed); found != ctx.overrides.end() && !TextClean::trim(found->second).empty()) {
        std::string path = PathDisplay::expand(found->second, ctx.home);
        // The ending alone decides: "/data/my.db" is used as given, while "/data/zed" becomes
        // "/data/zed/threads/threads.db".
        if (!path.ends_with(".db")) path += "/threads/threads.db";
        candidates.push_back(std::move(path));
    }
    // Added even when an override exists, so both databases can be scanned, the override first.
    candidates.push_back(ctx.xdgData() + "/zed/threads/threads.db");
    std::vector<std::string> out;
    for (std::string& c : candidates)
        if (FS::present(c) && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(std::move(c));
    return out;
}

AgentInstallation ZedProvider::detect(const ProviderContext& ctx) const {
    AgentInstallation out;
    out.dataPaths = databases(ctx);
    out.binaryPath = findBinary(ctx, "zed");
    // Either sign is enough: a database left behind without a binary still counts as installed.
    out.isInstalled = out.binaryPath.has_value() || !out.dataPaths.empty();
    return out;
}

std::vector<std::string> ZedProvider::watchPaths(const ProviderContext& ctx) const {
    std::vector<std::string> out;
    // The folder is watched, not the file, since SQLite may write changes to journal files beside
    // the database first.
    for (const std::string& db : databases(ctx)) out.push_back(db.substr(0, db.rfind('/')));
    return out;
}

ScanOutput ZedProvider::scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const {
    ScanOutput out;
    for (const std::string& db : databases(ctx)) {
        ScanOutput part = SQLiteSessionScan::scan(
            db, cache, ZedThreads::list,
            SQLiteSessionScan::SummaryBuildStep(
                [db](SQLiteDB& handle, const std::vector<SQLiteSessionScan::Listed>& listed) {
                    // The builder needs the path as well as the handle, because each summary
                    // records which database it came from.
                    return ZedThreads::build(handle, db, listed);
                }));
        for (CachedSource& s : part.sources) out.sources.push_back(std::move(s));
        out.parsedCount += part.parsedCount;
        out.reusedCount += part.reusedCount;
        for (std::string& e : part.errors) out.errors.push_back(std::move(e));
    }
    return out;
}

Transcript ZedProvider::transcript(const SessionSummary& session, const ProviderContext&) const {
    auto [row, thread] = loadThread(session);
    // A document that decodes to no events still comes this way; the notes below are for one that
    // did not decode.
    if (thread) return TesselRender::transcript(thread->events, {"Zed stores no per-message timestamps."});
    Transcript out;
    if (row.compressed())
        out.notes.push_back("This thread is stored zstd-compressed (data_type " + row.dataType + ") and could not be read (" +
                            row.unreadable.value_or("its document is not a thread") +
                            "), so only its title, folders and times are shown.");
    else
        out.notes.push_back("This thread's document could not be read, so only its title, folders and times are shown.");
    return out;
}

ArtifactReport ZedProvider::artifacts(const SessionSummary& session, const ProviderContext&) const {
    auto [row, thread] = loadThread(session);
    // An undecodable document gives an empty report, while a missing row has already thrown in
    // loadThread.
    if (!thread) return {};
    return TesselRender::artifacts(thread->events);
}

std::map<std::string, LiveState> ZedProvider::liveStates(const SessionList& sessions, const ProviderContext& ctx,
                                                         const ProcessSnapshot&) const {
    // An empty snapshot is passed in place of the caller's, which leaves the update time to
    // decide.
    return LiveHeuristics::byMtime(sessions, ctx.now, ProcessSnapshot::empty(), AgentID::zed,
                                   [](const SessionSummary& s) -> std::optional<double> { return s.updatedAt; });
}

std::optional<std::string> ZedProvider::openURL(const SessionSummary& session) const {
    if (!session.cwd || !session.cwd->starts_with('/')) return std::nullopt;
    return "zed://file" + PercentEncoding::encode(*session.cwd, PercentEncoding::Allowed::path);
}

}  // namespace ludrel

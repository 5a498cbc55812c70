/*
 * Finds Crush's project databases, scans them into session summaries, and answers later requests
 * about a single session. Detection, watching and scanning all begin with databases(), which reads
 * the project list afresh on each call, so a newly listed project appears without a restart. A
 * scan hands each database to SQLiteSessionScan with the list and build steps of CrushStore, then
 * joins the outputs. Transcript and artifact requests go back to the database through the storage
 * path and key kept in the summary, and CrushRender shapes the rows. The methods keep no results
 * between calls; reuse rests on the cache the caller passes to scan().
 */
#include "Ludrel/Providers/Crush/CrushProvider.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <set>
#include <thread>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Index/LiveHeuristics.h"
#include "Ludrel/Providers/Crush/CrushRender.h"
#include "Ludrel/Providers/Crush/CrushStore.h"
#include "Ludrel/Providers/Kit/FindBinary.h"
#include "Ludrel/Providers/Kit/SQLiteSessionScan.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace {

// Text before the last slash; empty for a path without a slash and for one directly under "/".
std::string parentFolder(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The session's stored rows; a session that is no longer in its database is gone.
CrushStore::Full load(const SessionSummary& session) {
    // Without a storage key there is no row to look up, so the session is reported like a deleted
    // one.
    if (!session.storage.key) throw ProviderError::notFound("Session row is gone.");
    CrushStore::Full full = CrushStore::loadFull(session.storage.path, *session.storage.key);
    // Either sign of life is enough: messages whose session row is missing are still returned, and
    // so is a session row without messages.
    if (!full.rowFound && full.messages.empty()) throw ProviderError::notFound("Session row is gone.");
    return full;
}

// The working folder as an owned string, the form CrushRender::artifacts takes for resolving
// relative paths.
std::optional<std::string> folderOfSession(const SessionSummary& s) {
    if (!s.cwd) return std::nullopt;
    return std::string(*s.cwd);
}

}  // namespace

CrushProvider::CrushProvider() : descriptor_(defaultDescriptor(AgentID::crush)) {}

const AgentRoots& CrushProvider::agentRoots() {
    // Built on the first call and shared from then on, so the returned reference stays valid for
    // the life of the program.
    static const AgentRoots roots(AgentID::crush, {});
    return roots;
}

std::string CrushProvider::globalDataDir(const ProviderContext& ctx) { return agentRoots().configured(ctx); }

std::vector<CrushProvider::Database> CrushProvider::databases(const ProviderContext& ctx) {
    std::vector<Database> out;
    std::set<std::string> seen;
    auto add = [&](const std::string& db, std::optional<std::string> cwd) {
        // The first caller to name a file fixes its folder. Files that do not exist are left out
        // here, so the other methods can treat each entry as present on disk.
        if (seen.count(db) || !FS::exists(db)) return;
        seen.insert(db);
        out.push_back({db, std::move(cwd)});
    };
    if (std::optional<JSONValue> projects = FS::readJSON(globalDataDir(ctx) + "/projects.json"))
        if (const JSONObject* root = projects->object())
            for (const JSONObject* project : root->dicts("projects")) {
                std::optional<std::string> path = project->nonEmpty("path");
                if (!path) continue;
                // Crush writes absolute paths; a hand-written "~/…" means the home folder, for the
                // data folder and the working folder alike.
                const std::string folder = PathDisplay::expand(*path, ctx.home);
                std::optional<std::string> dataDir = project->nonEmpty("data_dir");
                const std::string data = dataDir ? PathDisplay::expand(*dataDir, ctx.home) : folder + "/.crush";
                add(data + "/crush.db", folder);
            }
    // Added last, so a project entry that already names this same file keeps its own folder.
    add(ctx.home + "/.crush/crush.db", ctx.home);
    return out;
}

AgentInstallation CrushProvider::detect(const ProviderContext& ctx) const {
    AgentInstallation out;
    for (const Database& d : databases(ctx)) out.dataPaths.push_back(d.db);
    // Looks for the binary even when databases exist, with the Go install folder under home as an
    // extra place to search.
    out.binaryPath = findBinary(ctx, "crush", {ctx.home + "/go/bin"});
    if (!out.dataPaths.empty()) {
        out.isInstalled = true;
        const size_t n = out.dataPaths.size();
        out.note = std::to_string(n) + " project database" + (n == 1 ? "" : "s");
    } else {
        // With no database yet, either the binary or a project list counts as installed; in that
        // case no database count is written to the note.
        out.isInstalled = out.binaryPath.has_value() || FS::exists(globalDataDir(ctx) + "/projects.json");
    }
    out.noteUnreadable(globalDataDir(ctx));
    return out;
}

std::vector<std::string> CrushProvider::watchPaths(const ProviderContext& ctx) const {
    std::vector<std::string> out;
    // The global folder holds the project list, so watching it reveals new projects; the folders
    // added below reveal changes inside known ones. It is left out while it does not exist.
    if (const std::string global = globalDataDir(ctx); FS::isDir(global)) out.push_back(global);
    for (const Database& d : databases(ctx)) out.push_back(parentFolder(d.db));
    return out;
}

ScanOutput CrushProvider::scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const {
    // Each database is scanned on its own connection, several at once (a user with many projects
    // has many databases); the outputs are joined in database order.
    const std::vector<Database> dbs = databases(ctx);
    // Sized before any thread starts and never resized, so each worker can write its own slot
    // without a lock.
    std::vector<ScanOutput> parts(dbs.size());
    std::atomic<size_t> next{0};
    std::mutex failureLock;
    std::exception_ptr failure;
    auto work = [&] {
        // The atomic counter gives each index to exactly one worker; a worker that finishes early
        // takes the next free database, and all stop once the counter passes the end.
        for (size_t i = next++; i < dbs.size(); i = next++) {
            try {
                const Database& d = dbs[i];
                parts[i] = SQLiteSessionScan::scan(
                    d.db, cache, CrushStore::list,
                    SQLiteSessionScan::SummaryBuildStep(
                        [&d](SQLiteDB& handle, const std::vector<SQLiteSessionScan::Listed>& listed) {
                            return CrushStore::build(handle, d.db, d.cwd, listed);
                        }));
            } catch (...) {
                // An exception leaving a thread function would end the process, so it is kept for
                // the calling thread. The first one caught wins, and the remaining databases are
                // still scanned.
                std::lock_guard<std::mutex> hold(failureLock);
                if (!failure) failure = std::current_exception();
            }
        }
    };
    // An unchanged database costs one fingerprint, less than starting a thread.
    size_t changed = 0;
    for (const Database& d : dbs) {
        // The cached source under the database path plus "#" carries the fingerprint of the last
        // scan. The count only sizes the thread pool; unchanged databases still go through the
        // scan below.
        auto marker = cache.find(d.db + "#");
        if (marker == cache.end() || marker->second.fingerprint != SQLiteDB::fingerprint(d.db)) ++changed;
    }
    const size_t workers = std::min<size_t>(changed, static_cast<size_t>(FileScanner::defaultConcurrency()));
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread is a worker too: 3 changed databases with a
    // concurrency of 8 give 2 new threads plus this one, and 0 or 1 changed give none.
    for (size_t t = 1; t < workers; ++t) threads.emplace_back(work);
    work();
    // The threads use this function's locals by reference, so they must end before the results or
    // the failure are read. One failed database makes the whole scan throw.
    for (std::thread& t : threads) t.join();
    if (failure) std::rethrow_exception(failure);

    ScanOutput out;
    for (ScanOutput& part : parts) {
        for (CachedSource& s : part.sources) out.sources.push_back(std::move(s));
        out.parsedCount += part.parsedCount;
        out.reusedCount += part.reusedCount;
        for (std::string& e : part.errors) out.errors.push_back(std::move(e));
    }
    return out;
}

Transcript CrushProvider::transcript(const SessionSummary& session, const ProviderContext&) const {
    return CrushRender::transcript(load(session).messages);
}

ArtifactReport CrushProvider::artifacts(const SessionSummary& session, const ProviderContext&) const {
    const CrushStore::Full full = load(session);
    return CrushRender::artifacts(full.messages, full.files, folderOfSession(session));
}

std::map<std::string, LiveState> CrushProvider::liveStates(const SessionList& sessions, const ProviderContext& ctx,
                                                           const ProcessSnapshot& processes) const {
    // Uses the session's own update time, since the sessions of a project share one database file
    // and its file time could not tell them apart.
    return LiveHeuristics::byMtime(sessions, ctx.now, processes, AgentID::crush,
                                   [](const SessionSummary& s) -> std::optional<double> { return s.updatedAt; });
}

std::optional<std::string> CrushProvider::resumeCommand(const SessionSummary& session) const {
    if (session.parentID) return std::nullopt;
    const std::string id(session.nativeID());
    // Crush would read such an id as an option, and no quoting changes that.
    if (id.starts_with('-')) return std::nullopt;
    std::optional<std::string_view> cwd;
    // An empty folder counts as none, so the command is not prefixed with a cd to nowhere.
    if (session.cwd && !std::string_view(*session.cwd).empty()) cwd = *session.cwd;
    return ShellQuote::cdAnd(cwd, "crush --session " + ShellQuote::quote(id));
}

}  // namespace ludrel

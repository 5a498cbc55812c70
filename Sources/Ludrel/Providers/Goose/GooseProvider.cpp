/*
 * Finds Goose's data folders, scans them into session summaries and opens single sessions for the
 * transcript and artifact screens. A scan must read the databases first: it collects the session
 * ids they hold, and just the logs whose file name is not among those ids go on to the log scan.
 * Both halves draw on the same cache of earlier sources and add to one output. Opening a session
 * goes through load, which picks the database or the log from the summary's storage reference and
 * returns one message form for both, so GooseRender need not know the origin.
 */
#include "Ludrel/Providers/Goose/GooseProvider.h"

#include <unordered_set>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Index/LiveHeuristics.h"
#include "Ludrel/Index/UnreadableSources.h"
#include "Ludrel/Providers/Goose/GooseLegacy.h"
#include "Ludrel/Providers/Goose/GooseRender.h"
#include "Ludrel/Providers/Kit/FindBinary.h"
#include "Ludrel/Providers/Kit/ReplacedText.h"
#include "Ludrel/Providers/Kit/SQLiteSessionScan.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace {

// The key is tested along with the kind because load dereferences it without a further check.
bool isDatabaseSession(const SessionSummary& s) { return s.storage.kind == StorageRef::Kind::sqliteRow && s.storage.key; }

// Gives the session id a log is known by in scan: "/d/sessions/20250309_1.jsonl" gives
// "20250309_1". Only the last extension goes, so "a.b.jsonl" gives "a.b".
std::string stem(std::string_view path) {
    if (size_t slash = path.rfind('/'); slash != std::string_view::npos) path.remove_prefix(slash + 1);
    if (size_t dot = path.rfind('.'); dot != std::string_view::npos) path = path.substr(0, dot);
    return std::string(path);
}

// The sentence for an older log that gave no session where its last read gave one, because its first
// line, the one that describes the session, is not there whole: Goose writes such a log again from
// its start at every save, so a read during the save, or after a crash in it, finds the file empty or
// that line cut short, and a folder may stand in its place for a while. Stored so, the session and
// its tokens would leave the index until the file changed again; they stay as they were instead,
// and the file is read again by the next scan. None for a log whose first line is whole (one that
// begins with a message holds no session) and for one that is gone.
std::optional<std::string> cutShort(const std::string& path) {
    // Stays false when no line has any text, so an empty file counts as cut short.
    bool whole = false;
    try {
        const JSONL::ReadResult read = JSONL::forEachLine(path, 0, [&](std::string_view line) {
            // A blank line asks for the next one; the first line with text ends the reading, so a
            // long log costs no more than its start.
            if (TextClean::trim(line).empty()) return true;
            whole = JSONL::paddedObject(line).has_value();
            return false;
        });
        // A last line with no newline after it comes back as trailing, not through the callback.
        // It still counts as whole when it parses as an object.
        if (!whole && read.trailing && !TextClean::trim(*read.trailing).empty()) whole = JSONL::object(*read.trailing).has_value();
    } catch (const std::system_error& e) {
        if (FS::gone(e.code())) return std::nullopt;
        return UnreadableSources::sentence(path, e.code().message());
    }
    if (whole) return std::nullopt;
    return UnreadableSources::sentence(path, FS::notValidJSON().message());
}

}  // namespace

GooseProvider::GooseProvider() : descriptor_(defaultDescriptor(AgentID::goose)) {}

const AgentRoots& GooseProvider::agentRoots() {
    // Built on the first call and shared by later ones; initialising a function's static is
    // thread-safe.
    static const AgentRoots roots(AgentID::goose, {"sessions"});
    return roots;
}

std::vector<std::string> GooseProvider::dataDirs(const ProviderContext& ctx) {
    // The variable counts only while the user has set no folder. "/srv/g" gives "/srv/g/data"; a
    // blank or relative value is passed over and the configured root is used.
    if (!agentRoots().isOverridden(ctx))
        if (std::optional<std::string> root = trimmedNonEmpty(ctx.envValue("GOOSE_PATH_ROOT"));
            root && root->starts_with('/'))
            return {*root + "/data"};
    return {agentRoots().configured(ctx)};
}

std::vector<std::string> GooseProvider::databases(const ProviderContext& ctx) {
    std::vector<std::string> out;
    for (const std::string& dir : dataDirs(ctx))
        if (FS::exists(dir + "/sessions/sessions.db")) out.push_back(dir + "/sessions/sessions.db");
    return out;
}

std::vector<std::string> GooseProvider::legacyFiles(const ProviderContext& ctx) {
    std::vector<std::string> out;
    // Chosen by name alone, so a folder called "x.jsonl" is listed too and is dealt with when it
    // is read.
    for (const std::string& dir : dataDirs(ctx))
        for (const std::string& name : FS::children(dir + "/sessions"))
            if (name.ends_with(".jsonl")) out.push_back(dir + "/sessions/" + name);
    return out;
}

AgentInstallation GooseProvider::detect(const ProviderContext& ctx) const {
    AgentInstallation out;
    out.dataPaths = watchPaths(ctx);
    out.binaryPath = findBinary(ctx, "goose");
    // Either sign is enough: the program with no session yet, or sessions left behind without the
    // program.
    out.isInstalled = out.binaryPath.has_value() || !out.dataPaths.empty();
    for (const std::string& dir : dataDirs(ctx)) out.noteUnreadable(dir + "/sessions");
    return out;
}

std::vector<std::string> GooseProvider::watchPaths(const ProviderContext& ctx) const {
    std::vector<std::string> out;
    // The folder is watched rather than the database file, which also covers the logs and the side
    // files SQLite writes next to a database.
    for (const std::string& dir : dataDirs(ctx))
        if (FS::isDir(dir + "/sessions")) out.push_back(dir + "/sessions");
    return out;
}

ScanOutput GooseProvider::scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const {
    ScanOutput out;
    std::unordered_set<std::string> inDatabase;
    for (const std::string& db : databases(ctx)) {
        ScanOutput part = SQLiteSessionScan::scan(
            db, cache, GooseStore::list,
            SQLiteSessionScan::SummaryBuildStep([db](SQLiteDB& handle, const std::vector<SQLiteSessionScan::Listed>& listed) {
                return GooseStore::build(handle, db, listed);
            }));
        // A source key is the database path, "#" and the session id: "/d/sessions.db#20250309_1"
        // records "20250309_1". A key of another shape records no id, but its source is still
        // passed on.
        const std::string prefix = db + "#";
        for (CachedSource& s : part.sources) {
            if (s.key.starts_with(prefix) && s.key.size() > prefix.size()) inDatabase.insert(s.key.substr(prefix.size()));
            out.sources.push_back(std::move(s));
        }
        out.parsedCount += part.parsedCount;
        out.reusedCount += part.reusedCount;
        for (std::string& e : part.errors) out.errors.push_back(std::move(e));
    }
    // Must follow the loop over all databases, since an id found later would otherwise leave its
    // log listed as a second session.
    std::vector<std::string> logs;
    for (std::string& f : legacyFiles(ctx))
        if (!inDatabase.count(stem(f))) logs.push_back(std::move(f));
    ScanOutput part = FileScanner::scan(logs, cache, FileScanner::defaultConcurrency(), {}, {},
                                        ReplacedText::keeping([](const std::string& key, const std::string& fingerprint,
                                                                 const CachedSource* cached) -> FileScanner::ParseOutcome {
                                            CachedSource read = GooseLegacy::parse(key, fingerprint);
                                            // The second look at the file is paid for only when a
                                            // log that had sessions now gives none. A log with no
                                            // earlier session is taken as empty at once.
                                            if (read.summaries->empty() && cached && !cached->summaries->empty())
                                                if (std::optional<std::string> why = cutShort(key))
                                                    return FileScanner::ParseOutcome::failed(*why);
                                            return read;
                                        }));
    for (CachedSource& s : part.sources) out.sources.push_back(std::move(s));
    out.parsedCount += part.parsedCount;
    out.reusedCount += part.reusedCount;
    for (std::string& e : part.errors) out.errors.push_back(std::move(e));
    return out;
}

std::pair<std::optional<GooseStore::Session>, std::vector<GooseStore::FullMessage>> GooseProvider::load(
    const SessionSummary& session) {
    // A row that has been deleted gives no session and usually no messages, without a throw; a log
    // that cannot be loaded throws.
    if (isDatabaseSession(session)) return GooseStore::loadFull(session.storage.path, *session.storage.key);
    auto loaded = GooseLegacy::load(session.storage.path);
    if (!loaded) throw ProviderError::notFound("Session file is gone.");
    return {std::move(loaded->first), std::move(loaded->second)};
}

Transcript GooseProvider::transcript(const SessionSummary& session, const ProviderContext&) const {
    auto [row, messages] = load(session);
    // The row can be missing, so the session's model is passed on only when there is one.
    return GooseRender::transcript(messages, row ? row->model : std::nullopt);
}

ArtifactReport GooseProvider::artifacts(const SessionSummary& session, const ProviderContext&) const {
    auto loaded = load(session);
    std::optional<std::string> cwd;
    if (session.cwd) cwd = std::string(*session.cwd);
    return GooseRender::artifacts(loaded.second, cwd);
}

std::map<std::string, LiveState> GooseProvider::liveStates(const SessionList& sessions, const ProviderContext& ctx,
                                                           const ProcessSnapshot& processes) const {
    return LiveHeuristics::byMtime(sessions, ctx.now, processes, AgentID::goose,
                                   [](const SessionSummary& s) -> std::optional<double> {
                                       // Sessions of one database share its file, whose
                                       // modification time would make them all look active as soon
                                       // as one was written. The row's own update time tells them
                                       // apart, while a log holds its own time.
                                       if (isDatabaseSession(s)) return s.updatedAt;
                                       return LiveHeuristics::fileMtime(s.storage.path);
                                   });
}

std::optional<std::string> GooseProvider::resumeCommand(const SessionSummary& session) const {
    if (session.parentID) return std::nullopt;
    const std::string command = "goose session --resume --session-id " + ShellQuote::quote(session.nativeID());
    // A view into the summary's text, valid because the summary outlives this call.
    std::optional<std::string_view> cwd;
    if (session.cwd) cwd = *session.cwd;
    return ShellQuote::cdAnd(cwd, command);
}

}  // namespace ludrel

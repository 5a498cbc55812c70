#include "Ludrel/Providers/Kiro/KiroProvider.h"

#include <iterator>
#include <system_error>
#include <unordered_set>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Index/LiveHeuristics.h"
#include "Ludrel/Index/UnreadableSources.h"
#include "Ludrel/Providers/Kiro/KiroCLI.h"
#include "Ludrel/Providers/Kiro/KiroIDE.h"
#include "Ludrel/Providers/Kiro/KiroLogs.h"
#include "Ludrel/Providers/Kit/FindBinary.h"
#include "Ludrel/Providers/Kit/ReplacedText.h"
#include "Ludrel/Providers/Kit/SQLiteSessionScan.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/Text.h"
#include "Ludrel/Util/WatchedStats.h"

namespace ludrel {

namespace {

std::optional<std::string> kiroOverrideFolder(const ProviderContext& ctx) {
    auto found = ctx.overrides.find(AgentID::kiro);
    if (found == ctx.overrides.end() || found->second.empty()) return std::nullopt;
    return PathDisplay::expand(found->second, ctx.home);
}

// What a flat log's source remembers of a session a database hid, so that the log is read again
// once the database no longer holds it.
constexpr std::string_view kHidden = "hidden:";

std::string folderBaseName(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return std::string(path.substr(path.rfind('/') + 1));
}

// The sentence for a log whose session is to be kept as it was: unchanged itself, its metadata file
// (rewritten in place after each turn) is there but cannot be read or is no JSON object, caught half
// written, left as zeros by a crash, or briefly a folder or without permission. Read as it is, the
// session would lose what only that file holds (its identifier, request count and credits) under
// the new stamp, until the file changed again. A log that changed too is read with the file as it
// is, as is one whose last read gave no session or whose metadata file is gone.
std::optional<std::string> unsoundMeta(const std::string& meta, const std::string& fingerprint, const CachedSource* cached) {
    if (!cached || cached->summaries->empty()) return std::nullopt;
    const size_t hash = fingerprint.find('#');
    if (hash == std::string::npos || cached->fingerprint.compare(0, hash + 1, fingerprint, 0, hash + 1) != 0) return std::nullopt;
    std::string bytes;
    if (const std::error_code why = FS::readWhole(meta, bytes)) {
        if (FS::gone(why)) return std::nullopt;
        return UnreadableSources::sentence(meta, why.message());
    }
    if (!JSONL::object(bytes)) return UnreadableSources::sentence(meta, FS::notValidJSON().message());
    return std::nullopt;
}

}  // namespace

KiroProvider::KiroProvider() : KiroProvider(WatchedStats::shared()) {}

KiroProvider::KiroProvider(WatchedStats& stats) : descriptor_(defaultDescriptor(AgentID::kiro)), stats_(&stats) {}

std::vector<std::pair<std::string, std::string>> KiroProvider::databases(const ProviderContext& ctx) {
    std::vector<std::pair<std::string, std::string>> candidates;
    if (std::optional<std::string> folder = kiroOverrideFolder(ctx))
        candidates.emplace_back(folder->ends_with(".sqlite3") ? *folder : *folder + "/data.sqlite3", "CLI");
    candidates.emplace_back(ctx.xdgData() + "/kiro-cli/data.sqlite3", "CLI");
    candidates.emplace_back(ctx.xdgData() + "/amazon-q/data.sqlite3", "Amazon Q");
    std::vector<std::pair<std::string, std::string>> out;
    for (auto& c : candidates)
        if (FS::present(c.first) && std::none_of(out.begin(), out.end(), [&](const auto& o) { return o.first == c.first; }))
            out.push_back(std::move(c));
    return out;
}

std::string KiroProvider::sessionsRoot(const ProviderContext& ctx) {
    if (std::optional<std::string> folder = kiroOverrideFolder(ctx); folder && FS::isDir(*folder) && folderBaseName(*folder) == "sessions")
        return *folder;
    if (std::optional<std::string> env = trimmedNonEmpty(ctx.envValue("KIRO_SESSIONS_DIR")))
        return PathDisplay::expand(*env, ctx.home);
    return ctx.home + "/.kiro/sessions";
}

bool KiroProvider::isIDELog(const std::string& path) {
    if (!path.ends_with("/messages.jsonl")) return false;
    const std::string folder = path.substr(0, path.size() - std::string_view("/messages.jsonl").size());
    return !folder.ends_with("/cli") && folder != "cli";
}

std::string KiroProvider::metaPath(const std::string& log) {
    if (isIDELog(log)) return log.substr(0, log.rfind('/')) + "/session.json";
    return (log.ends_with(".jsonl") ? log.substr(0, log.size() - 6) : log) + ".json";
}

AgentInstallation KiroProvider::detect(const ProviderContext& ctx) const {
    AgentInstallation out;
    for (const auto& [db, _] : databases(ctx)) out.dataPaths.push_back(db);
    const std::string root = sessionsRoot(ctx);
    if (FS::isDir(root)) out.dataPaths.push_back(root);
    const std::string oldChats = ctx.xdgConfig() + "/Kiro/User/globalStorage/kiro.kiroagent";
    if (FS::isDir(oldChats)) {
        out.dataPaths.push_back(oldChats);
        out.note = "Pre-1.0 Kiro IDE chats (globalStorage) aren't read";
    }
    for (const char* program : {"kiro-cli", "kiro", "q"})
        if (!out.binaryPath) out.binaryPath = findBinary(ctx, program);
    out.isInstalled = out.binaryPath.has_value() || !out.dataPaths.empty();
    out.noteUnreadable(root);
    return out;
}

std::vector<std::string> KiroProvider::watchPaths(const ProviderContext& ctx) const {
    std::vector<std::string> out;
    for (const auto& [db, _] : databases(ctx)) out.push_back(db.substr(0, db.rfind('/')));
    if (const std::string root = sessionsRoot(ctx); FS::isDir(root)) out.push_back(root);
    return out;
}

ScanOutput KiroProvider::scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const {
    ScanOutput out;
    std::unordered_set<std::string> inDatabase;
    for (const auto& [db, source] : databases(ctx)) {
        ScanOutput part = SQLiteSessionScan::scan(
            db, cache, KiroCLI::list,
            SQLiteSessionScan::SummaryBuildStep(
                [db = db, source = source](SQLiteDB& handle, const std::vector<SQLiteSessionScan::Listed>& listed) {
                    return KiroCLI::build(handle, db, source, listed);
                }));
        for (CachedSource& s : part.sources) {
            for (const SessionSummary& summary : *s.summaries) inDatabase.insert(summary.nativeID());
            out.sources.push_back(std::move(s));
        }
        out.parsedCount += part.parsedCount;
        out.reusedCount += part.reusedCount;
        for (std::string& e : part.errors) out.errors.push_back(std::move(e));
    }

    // A flat session hidden behind a database's copy is read again once that copy is gone.
    const FileScanner::StaleFn stale = [&inDatabase](const CachedSource& cached) {
        const std::string_view mark = cached.resume.bytes();
        return mark.starts_with(kHidden) && !inDatabase.count(std::string(mark.substr(kHidden.size())));
    };
    // Each log's stamp covers its metadata file too, so an edited title or folder reads it again.
    ScanOutput part = FileScanner::scanExamined(
        KiroLogs::examine(sessionsRoot(ctx), cache, stale, *stats_), cache, FileScanner::defaultConcurrency(),
        ReplacedText::keeping([](const std::string& path, const std::string& fp, const CachedSource* cached) -> FileScanner::ParseOutcome {
            if (std::optional<std::string> why = unsoundMeta(metaPath(path), fp, cached)) return FileScanner::ParseOutcome::failed(*why);
            std::optional<SessionSummary> s;
            try {
                s = isIDELog(path) ? KiroIDE::summary(path, metaPath(path)) : KiroCLI::flatSummary(path, metaPath(path));
            } catch (const std::exception& e) {
                return FileScanner::ParseOutcome::failed("Could not read " + PathDisplay::abbreviate(path) + ": " + e.what());
            }
            CachedSource source;
            source.key = path;
            source.fingerprint = fp;
            if (s) source.summaries.edit().push_back(std::move(*s));
            return source;
        }));
    if (!inDatabase.empty())
        for (CachedSource& s : part.sources)
            if (!s.summaries->empty() && s.summaries->front().source && *s.summaries->front().source == "CLI" &&
                inDatabase.count(s.summaries->front().nativeID())) {
                s.resume = CodedData{std::string(kHidden) + s.summaries->front().nativeID()};
                s.summaries.edit().clear();
            }
    if (out.sources.empty()) out.sources = std::move(part.sources);
    else std::move(part.sources.begin(), part.sources.end(), std::back_inserter(out.sources));
    out.parsedCount += part.parsedCount;
    out.reusedCount += part.reusedCount;
    for (std::string& e : part.errors) out.errors.push_back(std::move(e));
    return out;
}

std::vector<TesselEvent> KiroProvider::events(const SessionSummary& session) {
    if (session.storage.kind == StorageRef::Kind::sqliteRow) {
        if (!session.storage.key) throw ProviderError::notFound("Conversation reference is missing.");
        return KiroCLI::loadConversation(session.storage.path, *session.storage.key).events;
    }
    const std::string& path = session.storage.path;
    if (!FS::exists(path)) throw ProviderError::notFound("Session file is gone.");
    std::optional<std::string> cwd;
    if (session.cwd) cwd = *session.cwd;
    if (session.source && *session.source == "IDE") return KiroIDE::parse(path, cwd, session.primaryModel()).events;
    return KiroCLI::flatEvents(path, cwd);
}

Transcript KiroProvider::transcript(const SessionSummary& session, const ProviderContext&) const {
    return TesselRender::transcript(events(session), {"Kiro doesn't store token counts; usage is metered in credits."});
}

ArtifactReport KiroProvider::artifacts(const SessionSummary& session, const ProviderContext&) const {
    return TesselRender::artifacts(events(session));
}

std::map<std::string, LiveState> KiroProvider::liveStates(const SessionList& sessions, const ProviderContext& ctx,
                                                          const ProcessSnapshot& processes) const {
    return LiveHeuristics::byMtime(sessions, ctx.now, processes, AgentID::kiro, [](const SessionSummary& s) {
        if (s.storage.kind == StorageRef::Kind::sqliteRow) return s.updatedAt;
        return LiveHeuristics::fileMtime(s.storage.path);
    });
}

std::optional<std::string> KiroProvider::resumeCommand(const SessionSummary& session) const {
    if (!session.source) return std::nullopt;
    std::optional<std::string_view> cwd;
    if (session.cwd) cwd = *session.cwd;
    // Amazon Q resumes a folder's latest conversation, which is what a row of its older table
    // holds; a row of "conversations_v2" is one conversation of several in its folder.
    if (*session.source == "Amazon Q") {
        if (!cwd || cwd->empty() || session.storage.kind != StorageRef::Kind::sqliteRow || !session.storage.key ||
            !KiroCLI::isFolderRow(*session.storage.key))
            return std::nullopt;
        return ShellQuote::cdAnd(cwd, "q chat --resume");
    }
    // An identifier beginning with "-" would be read as an option.
    if (*session.source != "CLI" || session.nativeID().starts_with('-')) return std::nullopt;
    return ShellQuote::cdAnd(cwd, "kiro-cli chat --resume-id " + ShellQuote::quote(session.nativeID()));
}

std::optional<std::string> KiroProvider::openURL(const SessionSummary& session) const {
    if (!session.source || *session.source != "IDE" || !session.cwd || !session.cwd->starts_with('/')) return std::nullopt;
    return "kiro://file" + PercentEncoding::encode(*session.cwd, PercentEncoding::Allowed::path);
}

}  // namespace ludrel

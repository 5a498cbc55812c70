#include "Ludrel/Providers/Copilot/CopilotCLI.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "Ludrel/Model/AgentTraits.h"
#include "Ludrel/Index/ProcessProbe.h"
#include "Ludrel/Index/WorkerPool.h"
#include "Ludrel/Model/ArtifactCollector.h"
#include "Ludrel/Providers/Copilot/CopilotCLIBuilder.h"
#include "Ludrel/Providers/Copilot/CopilotCLITranscriptParser.h"
#include "Ludrel/Providers/Copilot/CopilotStore.h"
#include "Ludrel/Providers/Copilot/CopilotTools.h"
#include "Ludrel/Providers/Kit/LogScan.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/OpenFolder.h"
#include "Ludrel/Util/FolderVisits.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/Peek.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::CopilotCLI {

namespace {

std::string resolved(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : path;
}

// A session stored before its calls were kept, or before they kept the premium requests they billed,
// is read again, so that its copies of other sessions' calls are found and take their premium
// requests with them.
bool readWithoutLedger(const CachedSource& cached) {
    const std::vector<SessionSummary>& sessions = cached.summaries.get();
    return std::any_of(sessions.begin(), sessions.end(), [](const SessionSummary& s) {
        return !s.calls || (!s.calls->knowsPremium() && s.extras.contains("Premium requests"));
    });
}

}  // namespace

const std::vector<std::string>& stateDirs() {
    static const std::vector<std::string> dirs = {"session-state", "history-session-state"};
    return dirs;
}

std::vector<std::string> roots(const ProviderContext& ctx) {
    std::vector<std::string> candidates;
    if (auto it = ctx.overrides.find(AgentID::copilot); it != ctx.overrides.end()) {
        candidates.push_back(PathDisplay::expand(it->second, ctx.home));
    } else {
        const AgentFolder& folder = *agentTraits(AgentID::copilot).folder;
        if (auto home = ctx.envValue(folder.envVar)) candidates.push_back(PathDisplay::expand(*home, ctx.home));
        if (auto state = ctx.envValue("XDG_STATE_HOME")) candidates.push_back(PathDisplay::expand(*state, ctx.home) + "/" + folder.folder);
        candidates.push_back(ctx.home + "/" + folder.folder);
    }
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (std::string& c : candidates)
        if (FS::isDir(c) && seen.insert(resolved(c)).second) out.push_back(std::move(c));
    return out;
}

std::vector<std::string> sessionFiles(const std::string& root, std::vector<std::optional<FileFingerprint>>* logs) {
    std::vector<std::string> files;
    for (const std::string& dir : stateDirs()) {
        const std::string state = root + "/" + dir;
        const FS::Listing listed = FS::listing(state);
        std::vector<const FS::Entry*> entries;
        entries.reserve(listed->size());
        for (const FS::Entry& e : *listed) entries.push_back(&e);
        // Folders before links to them, so that a session keeps the name of its own folder.
        std::sort(entries.begin(), entries.end(), [](const FS::Entry* a, const FS::Entry* b) {
            return std::tie(a->isLink, a->name) < std::tie(b->isLink, b->name);
        });
        // Each session folder's log and the folder itself are examined on all cores, from the state
        // folder held open, then taken in order: a session folder linked under a second name is read
        // once.
        const OpenFolder stateFolder(state);
        std::vector<std::optional<struct stat>> sessionFolders(entries.size());
        std::vector<std::optional<FileFingerprint>> sessionLogs(entries.size());
        WorkerPool::forEachIndex(entries.size(), 32, [&](size_t i) {
            const FS::Entry& e = *entries[i];
            if (e.name.empty() || e.name.front() == '.' || e.name.ends_with(".jsonl")) return;
            const std::string folder = state + "/" + e.name;
            struct stat log, st;
            if (stateFolder.stat(folder + "/events.jsonl", log) == 0 && stateFolder.stat(folder, st) == 0) {
                sessionFolders[i] = st;
                sessionLogs[i] = FileFingerprint::of(log);
            }
        }, WorkerPool::foreground());
        std::unordered_set<std::string> folders;
        FolderVisits visits;
        visits.enter(state);
        for (size_t i = 0; i < entries.size(); ++i)
            if (sessionFolders[i] && visits.enter(*sessionFolders[i])) {
                files.push_back(state + "/" + entries[i]->name + "/events.jsonl");
                if (logs) logs->push_back(sessionLogs[i]);
                folders.insert(entries[i]->name);
            }
        for (const FS::Entry* e : entries)
            if (e->name.ends_with(".jsonl") && !e->isDir && !folders.count(e->name.substr(0, e->name.size() - 6))) {
                files.push_back(state + "/" + e->name);
                if (logs) logs->emplace_back();
            }
    }
    return files;
}

std::optional<std::string> fingerprint(const std::string& path) {
    const auto log = FileFingerprint::of(path);
    if (!log) return std::nullopt;
    return fingerprint(path, *log);
}

std::string fingerprint(const std::string& path, const FileFingerprint& log) {
    std::string key = std::to_string(log.size) + "|" + std::to_string(log.mtimeMs) + "|" + std::to_string(log.inode);
    if (path.ends_with("/events.jsonl"))
        if (const auto ws = FileFingerprint::of(path.substr(0, path.size() - 13) + "/workspace.yaml"))
            // A rename rewrites the file in place of the old one with the old time (and often
            // the old size): only its inode tells.
            key += "|ws" + std::to_string(ws->size) + "@" + std::to_string(ws->mtimeMs) + "#" + std::to_string(ws->inode);
    return key;
}

FileScanner::ParseOutcome parse(const std::string& path, const std::string& fp, const CachedSource* previous) {
    return LogScan::parse<CopilotCLIBuilder>(path, fp, previous, "the Copilot CLI log", [&] { return CopilotCLIBuilder(path); });
}

ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) {
    ScanOutput out;
    std::unordered_set<std::string> seen;
    for (const std::string& root : roots(ctx)) {
        std::vector<std::optional<FileFingerprint>> logs;
        std::vector<std::string> files = sessionFiles(root, &logs);
        std::vector<std::string> kept;
        std::vector<std::optional<FileFingerprint>> keptLogs;
        for (size_t i = 0; i < files.size(); ++i)
            if (seen.insert(CopilotCLIBuilder::sessionIDFromPath(files[i])).second) {
                kept.push_back(std::move(files[i]));
                keptLogs.push_back(logs[i]);
            }
        if (kept.empty()) continue;
        // The stat that found a session folder's log is its stamp's.
        std::unordered_map<std::string_view, const FileFingerprint*> found;
        found.reserve(kept.size());
        for (size_t i = 0; i < kept.size(); ++i)
            if (keptLogs[i]) found.emplace(kept[i], &*keptLogs[i]);
        // New usage rows of a session make its log change too.
        const std::map<std::string, std::string> stamps = CopilotStore::stamps(root);
        // A database that cannot be read now tells nothing of its rows: a session whose log is
        // unchanged keeps the rows it was read with, and one whose log changed is kept as it was
        // while it counted rows of the database.
        const std::optional<std::string> storeFailure = CopilotStore::unreadable(root);
        // Stats and lookups in the stamps and the cache only: taken on all cores.
        const FileScanner::ConcurrentFingerprint keyOf([&](const std::string& path) -> std::optional<std::string> {
            const auto log = found.find(path);
            std::optional<std::string> key = log != found.end() ? fingerprint(path, *log->second) : fingerprint(path);
            if (!key) return key;
            if (auto it = stamps.find(CopilotCLIBuilder::sessionIDFromPath(path)); it != stamps.end()) *key += "|st" + it->second;
            else if (storeFailure)
                if (auto hit = cache.find(path); hit != cache.end() && hit->second.fingerprint.starts_with(*key + "|st"))
                    return hit->second.fingerprint;
            return key;
        });
        const FileScanner::ParseFn parseWith = [&](const std::string& path, const std::string& fp, const CachedSource* previous) {
            if (storeFailure && previous && previous->fingerprint.find("|st") != std::string::npos)
                return FileScanner::ParseOutcome::failed(*storeFailure);
            // Its resume record holds the calls as they were kept then: read from the start.
            if (previous && readWithoutLedger(*previous)) return parse(path, fp, nullptr);
            return parse(path, fp, previous);
        };
        ScanOutput part = FileScanner::scan(kept, cache, FileScanner::defaultConcurrency(), keyOf, &readWithoutLedger, parseWith);
        part.sayOnce(storeFailure);
        out.sources.insert(out.sources.end(), std::make_move_iterator(part.sources.begin()), std::make_move_iterator(part.sources.end()));
        out.errors.insert(out.errors.end(), part.errors.begin(), part.errors.end());
        out.parsedCount += part.parsedCount;
        out.reusedCount += part.reusedCount;
    }
    // A call that moves takes its premium requests with it.
    CallLedger::settleScan(out.sources, cache, {}, [](SessionSummary& s) { CopilotCLIBuilder::showPremium(s, s.calls->premium()); });
    return out;
}

std::optional<int32_t> liveLockPid(const std::string& sessionDir) {
    for (const std::string& name : FS::children(sessionDir)) {
        if (!name.starts_with("inuse.") || !name.ends_with(".lock") || name.size() <= 11) continue;
        const std::string_view digits = std::string_view(name).substr(6, name.size() - 11);
        const auto pid = JSONValue(std::string(digits)).int_();
        if (!pid || *pid < 1 || *pid > INT32_MAX) continue;
        if (!ProcessProbe::isAlive(int32_t(*pid))) continue;
        // A lock whose time cannot be read proves nothing about the process holding the id now.
        const auto lock = FileFingerprint::of(sessionDir + "/" + name);
        if (!lock) continue;
        const auto started = ProcessProbe::startTime(int32_t(*pid));
        // A process started well after the lock was written reuses the id of the one that wrote it.
        if (started && *started > double(lock->mtimeMs) / 1000 + 5) continue;
        return int32_t(*pid);
    }
    return std::nullopt;
}

bool isCLISession(const SessionSummary& session) {
    const std::string& p = session.storage.path;
    if (!p.ends_with(".jsonl")) return false;
    for (const std::string& dir : stateDirs())
        if (p.find("/" + dir + "/") != std::string::npos) return true;
    return false;
}

ResumableJSONL::Read transcript(const SessionSummary& session, const std::optional<TranscriptCursor>& resuming) {
    const ResumableJSONL::Decode decode = [](std::string_view line) -> std::optional<JSONObject> {
        if (auto type = Peek::recordType(line); type && CopilotCLITranscriptParser::skips(*type)) return std::nullopt;
        return JSONL::object(line);
    };
    return ResumableJSONL::transcript(session.storage.path, resuming, decode, [&] { return CopilotCLITranscriptParser(session.storage.path, session.nativeID()); });
}

ArtifactReport artifacts(const SessionSummary& session) {
    struct Call {
        std::string name;
        std::optional<JSONValue> args;
    };
    std::optional<std::string> cwd = session.cwd;
    std::map<std::string, Call> started;
    ArtifactCollector files;
    JSONL::forEachLine(session.storage.path, 0, [&](std::string_view line) {
        const auto type = Peek::recordType(line);
        if (!type || (*type != "tool.execution_start" && *type != "tool.execution_complete" && *type != "session.start" &&
                      *type != "session.context_changed"))
            return true;
        auto r = JSONL::object(line);
        if (!r) return true;
        static const JSONObject none;
        const JSONObject* d = r->dict("data");
        const JSONObject& data = d ? *d : none;
        if (*type == "session.start") {
            if (!cwd)
                if (const JSONObject* c = data.dict("context")) cwd = c->nonEmpty("cwd");
        } else if (*type == "session.context_changed") {
            if (!data.bool_("pendingGitContext").value_or(false))
                if (auto c = data.nonEmpty("cwd")) cwd = std::move(c);
        } else if (auto id = data.str("toolCallId")) {
            if (*type == "tool.execution_start") {
                const JSONValue* args = data.find("arguments");
                started[*id] = Call{data.str("toolName").value_or(""), args ? std::optional<JSONValue>(*args) : std::nullopt};
            } else if (auto it = started.find(*id); it != started.end()) {
                if (data.bool_("success") != std::optional<bool>(false))
                    CopilotTools::apply(it->second.name, it->second.args ? &*it->second.args : nullptr, DateParse::iso(r->str("timestamp")),
                                        cwd, files);
                started.erase(it);
            }
        }
        return true;
    });
    return files.build(true);
}

}  // namespace ludrel::CopilotCLI

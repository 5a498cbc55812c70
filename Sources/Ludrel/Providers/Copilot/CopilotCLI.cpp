#include "Ludrel/Providers/Copilot/CopilotCLI.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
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
#include "Ludrel/Providers/Kit/WatchedPass.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/FolderVisits.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/Peek.h"
#include "Ludrel/Util/RecentWrites.h"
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

// The change stamp of the log `name` in the folder `in` of the pass, `folder` below its top ("" or
// "<session>/"): "<size>|<mtime ms>|<inode>" of the log, and for a log named "events.jsonl"
// "|ws<size>@<mtime ms>#<inode>" of the "workspace.yaml" beside it when there is one (links
// followed), then RecentWrites' unique mark when either was written within `recent`'s window, so
// that what is read under it is read again. None when the log cannot be examined.
std::optional<std::string> listedStamp(const WatchedPass& pass, WatchedStats::Folder* in, const std::string& folder,
                                       const std::string& name, const RecentWrites& recent) {
    const WatchedStats::Status found = pass.stat(in, name, folder + name);
    if (found.error != 0) return std::nullopt;
    // Written into a buffer and made a string once: a stamp of each of thousands of sessions at each
    // rescan, where a string a number and one a join were much of the listing's time.
    std::array<char, 2 * (FileFingerprint::kShortTextRoom + 1) + 2> buffer;
    char* at = buffer.data();
    const auto put = [&](const char* separator, const FileFingerprint& file, char second, char third) {
        for (; *separator; ++separator) *at++ = *separator;
        at = file.shortText(at, second, third);
    };
    put("", FileFingerprint::of(found.status), '|', '|');
    bool fresh = recent.holdOf(found.status);
    if (name == "events.jsonl")
        if (const WatchedStats::Status ws = pass.stat(in, "workspace.yaml", folder + "workspace.yaml"); ws.error == 0) {
            // A rename rewrites the file in place of the old one with the old time (and often the
            // old size): only its inode tells.
            put("|ws", FileFingerprint::of(ws.status), '@', '#');
            fresh = fresh || recent.holdOf(ws.status);
        }
    std::string key;
    // Room for the usage stamp the scan adds.
    key.reserve(static_cast<size_t>(at - buffer.data()) + 32);
    key.append(buffer.data(), at);
    if (fresh) key += RecentWrites::uniqueMark();
    return key;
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

std::vector<SessionLog> sessionLogs(const std::string& root, WatchedStats& stats) {
    stats.refresh();
    const RecentWrites recent = RecentWrites::now();  // before the stats it judges
    std::vector<SessionLog> logs;
    for (const std::string& dir : stateDirs()) {
        const std::string state = root + "/" + dir;
        struct stat status {};
        if (::stat(state.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) continue;
        const WatchedPass pass(state, status, stats);
        const FS::Listing listed = FS::listing(state, status);
        std::vector<const FS::Entry*> entries;
        entries.reserve(listed->size());
        for (const FS::Entry& e : *listed) entries.push_back(&e);
        // Folders before links to them, so that a session keeps the name of its own folder.
        std::sort(entries.begin(), entries.end(), [](const FS::Entry* a, const FS::Entry* b) {
            return std::tie(a->isLink, a->name) < std::tie(b->isLink, b->name);
        });
        // Each session folder and its log, and each single-file log, are examined on all cores, then
        // taken in order: a session folder linked under a second name is read once.
        struct Examined {
            std::optional<struct stat> folder;  // a session folder's, when it holds a log
            std::optional<std::string> stamp;
        };
        std::vector<Examined> examined(entries.size());
        WorkerPool::forEachIndex(entries.size(), 32, [&](size_t i) {
            const FS::Entry& e = *entries[i];
            if (e.name.ends_with(".jsonl")) {
                if (!e.isDir) examined[i].stamp = listedStamp(pass, pass.top(), "", e.name, recent);
                return;
            }
            if (e.name.empty() || e.name.front() == '.') return;
            WatchedStats::Folder* in = nullptr;
            const WatchedStats::Status folder = pass.statFolder(pass.top(), e.name, e.name, &in);
            if (folder.error != 0) return;
            if (std::optional<std::string> stamp = listedStamp(pass, in, e.name + "/", "events.jsonl", recent))
                examined[i] = {folder.status, std::move(stamp)};
        }, WorkerPool::foreground());
        std::unordered_set<std::string> folders;
        FolderVisits visits;
        visits.enter(status);
        for (size_t i = 0; i < entries.size(); ++i)
            if (examined[i].folder && visits.enter(*examined[i].folder)) {
                logs.push_back({state + "/" + entries[i]->name + "/events.jsonl", std::move(examined[i].stamp)});
                folders.insert(entries[i]->name);
            }
        for (size_t i = 0; i < entries.size(); ++i) {
            const FS::Entry& e = *entries[i];
            if (e.name.ends_with(".jsonl") && !e.isDir && !folders.count(e.name.substr(0, e.name.size() - 6)))
                logs.push_back({state + "/" + e.name, std::move(examined[i].stamp)});
        }
    }
    return logs;
}

std::vector<std::string> sessionFiles(const std::string& root) {
    std::vector<std::string> files;
    for (SessionLog& log : sessionLogs(root)) files.push_back(std::move(log.path));
    return files;
}

FileScanner::ParseOutcome parse(const std::string& path, const std::string& fp, const CachedSource* previous) {
    return LogScan::parse<CopilotCLIBuilder>(path, fp, previous, "the Copilot CLI log", [&] { return CopilotCLIBuilder(path); });
}

ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache, WatchedStats& stats) {
    ScanOutput out;
    std::unordered_set<std::string> seen;
    for (const std::string& root : roots(ctx)) {
        std::vector<std::string> kept;
        std::vector<std::optional<std::string>> keptStamps;
        for (SessionLog& log : sessionLogs(root, stats))
            if (seen.insert(CopilotCLIBuilder::sessionIDFromPath(log.path)).second) {
                kept.push_back(std::move(log.path));
                keptStamps.push_back(std::move(log.stamp));
            }
        if (kept.empty()) continue;
        // New usage rows of a session make its log change too.
        const CopilotStore::Stamps store = CopilotStore::read(root);
        const std::map<std::string, std::string>& stamps = store.bySession;
        // A database that cannot be read now tells nothing of its rows: a session whose log is
        // unchanged keeps the rows it was read with, and one whose log changed is kept as it was
        // while it counted rows of the database.
        const std::optional<std::string>& storeFailure = store.unreadable;
        // Each log's stamp as the listing took it, with its session's usage stamp, and its cached
        // source looked up and, unchanged and kept with its calls, taken over: lookups in the stamps
        // and the cache only, so on all cores, where the calling thread did them one after another.
        std::vector<FileScanner::Examined> examined(kept.size());
        WorkerPool::forEachIndex(kept.size(), 32, [&](size_t i) {
            const std::string& path = kept[i];
            std::optional<std::string>& key = keptStamps[i];
            if (key) {
                if (auto it = stamps.find(CopilotCLIBuilder::sessionIDFromPath(path)); it != stamps.end()) key->append("|st").append(it->second);
                else if (storeFailure)
                    if (auto hit = cache.find(path); hit != cache.end() && hit->second.fingerprint.starts_with(*key + "|st"))
                        key = hit->second.fingerprint;
            }
            examined[i] = FileScanner::examined(path, key, cache, &readWithoutLedger);
        }, WorkerPool::foreground());
        const FileScanner::ParseFn parseWith = [&](const std::string& path, const std::string& fp, const CachedSource* previous) {
            if (storeFailure && previous && previous->fingerprint.find("|st") != std::string::npos)
                return FileScanner::ParseOutcome::failed(*storeFailure);
            // Its resume record holds the calls as they were kept then: read from the start.
            if (previous && readWithoutLedger(*previous)) return parse(path, fp, nullptr);
            return parse(path, fp, previous);
        };
        // The root's own folders: the cache holds the editors' sources and other roots' too, and a
        // source of theirs in a folder that cannot be listed is kept by the part it belongs to, once.
        std::vector<std::string> folders;
        for (const std::string& dir : stateDirs()) folders.push_back(root + "/" + dir);
        ScanOutput part = FileScanner::scanExamined(std::move(examined), folders, cache, FileScanner::defaultConcurrency(), parseWith,
                                                    &readWithoutLedger);
        part.sayOnce(storeFailure);
        part.sayOnce(store.locked);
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

#include "Ludrel/Providers/Claude/ClaudeProvider.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <system_error>
#include <iterator>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "Ludrel/Model/Accounts.h"
#include "Ludrel/Index/UnreadableSources.h"
#include "Ludrel/Index/WorkerPool.h"
#include "Ludrel/Model/UserDeletions.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Providers/Kit/LogScan.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

ClaudeProvider::ClaudeProvider() : descriptor_(defaultDescriptor(AgentID::claude)) {}

// ---------------------------------------------------------------- roots

const AgentRoots& ClaudeProvider::agentRoots() {
    static const AgentRoots roots(AgentID::claude, {"projects"}, {"sessions"});
    return roots;
}

std::string ClaudeProvider::root(const ProviderContext& ctx) { return agentRoots().configured(ctx); }

std::string ClaudeProvider::primaryRoot(const ProviderContext& ctx) { return agentRoots().primary(ctx); }

std::vector<std::string> ClaudeProvider::roots(const ProviderContext& ctx) { return agentRoots().roots(ctx); }

std::optional<std::string> ClaudeProvider::configRoot(std::string_view path) {
    const size_t at = path.rfind("/projects/");
    if (at == std::string_view::npos) return std::nullopt;
    return std::string(path.substr(0, at));
}

AgentInstallation ClaudeProvider::detect(const ProviderContext& ctx) const {
    return agentRoots().detect(ctx, "claude", {ctx.home + "/.claude/local"});
}

std::vector<std::string> ClaudeProvider::watchPaths(const ProviderContext& ctx) const { return agentRoots().watchPaths(ctx); }

// ---------------------------------------------------------------- scan

namespace {

// Whether the paths under listing entry `a` sort before those under `b` as the cache orders whole
// paths: a file's path ends with its name, a folder's paths go on with "/".
bool pathsBefore(const FS::Entry& a, const FS::Entry& b) {
    const std::string_view x = a.name, y = b.name;
    const size_t n = std::min(x.size(), y.size());
    if (const int c = x.substr(0, n).compare(y.substr(0, n)); c != 0) return c < 0;
    // One name begins the other: what follows it in each path.
    auto next = [n](std::string_view name, bool isDir) -> int {
        if (n < name.size()) return static_cast<unsigned char>(name[n]);
        return isDir ? '/' : -1;
    };
    return next(x, a.isDir) < next(y, b.isDir);
}

// The folder's entries in the order of the paths under them.
std::vector<FS::Entry> inPathOrder(const std::string& folder) {
    std::vector<FS::Entry> list = FS::entries(folder);
    std::sort(list.begin(), list.end(), pathsBefore);
    return list;
}

}  // namespace

std::vector<std::string> ClaudeProvider::sessionFiles(const ProviderContext& ctx) {
    // Within a root the logs come in the order of their paths, the order of the cache's keys: the
    // scanner then finds each log's cached source next to the one before, and the settling of shared
    // calls finds the logs in order.
    std::vector<std::string> files;
    // One root lists each log once; the paths are held in a set of their own only when several
    // roots could list one log twice.
    const std::vector<std::string> all = roots(ctx);
    std::unordered_set<std::string> seen;
    auto add = [&](std::string path) {
        if (all.size() == 1 || seen.insert(path).second) files.push_back(std::move(path));
    };
    const auto isAgentLog = [](const std::string& path) {
        std::string_view name = path;
        if (size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
        return name.substr(0, 5) == "agent" && name.ends_with(".jsonl");
    };
    for (const std::string& r : all) {
        const std::string projects = r + "/projects";
        // The project folders are listed side by side, each into a list of its own, joined in
        // order: a first scan waits for the listing of thousands of logs before it reads any.
        const std::vector<FS::Entry> listed = inPathOrder(projects);
        std::vector<std::vector<std::string>> inProject(listed.size());
        WorkerPool::forEachChunk(listed.size(), [&](std::size_t i) {
            const FS::Entry& project = listed[i];
            if (!project.isDir || project.name.empty() || project.name.front() == '.') return;
            const std::string folder = projects + "/" + project.name;
            std::vector<std::string>& into = inProject[i];
            for (const FS::Entry& entry : inPathOrder(folder)) {
                if (!entry.isDir) {
                    if (entry.name.ends_with(".jsonl")) into.push_back(folder + "/" + entry.name);
                    continue;
                }
                const std::string subagents = folder + "/" + entry.name + "/subagents";
                if (!FS::isDir(subagents)) continue;
                std::vector<std::string> found = FS::find(subagents, 3, true, isAgentLog);
                std::sort(found.begin(), found.end());
                std::move(found.begin(), found.end(), std::back_inserter(into));
            }
        }, WorkerPool::foreground());
        for (std::vector<std::string>& paths : inProject)
            for (std::string& path : paths) add(std::move(path));
    }
    return files;
}

bool ClaudeProvider::isStale(const CachedSource& cached) {
    for (const SessionSummary& s : cached.summaries) {
        if (s.publishedCount >= 1 && (!s.published || s.publishedFormat != ClaudeBuilder::currentPagesFormat))
            return true;
    }
    return false;
}

FileScanner::ParseOutcome ClaudeProvider::parse(const std::string& path, const std::string& fingerprint,
                                                const CachedSource* previous) {
    return LogScan::parse<ClaudeBuilder>(
        path, fingerprint, previous, "the Claude Code log", [&] { return ClaudeBuilder(path); },
        [&](ClaudeBuilder& stored) { return stored.resumableFor(path) && stored.takeLedgerFrom(previous); });
}

ScanOutput ClaudeProvider::scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const {
    const std::vector<std::string> files = sessionFiles(ctx);
    ScanOutput out = FileScanner::scan(files, cache, FileScanner::defaultConcurrency(), {}, &ClaudeProvider::isStale, &parse);
    keepNewestOfEachID(out);
    LogScan::finishScan(out, agentRoots(), ctx);
    LogScan::keepRemoved(out, cache, files, [](const std::string& key) {
        const std::optional<std::string> r = configRoot(key);
        return r && FS::isDir(*r + "/projects");
    });
    // A log the scan lost only because it cannot be read now (a folder in its place) is put back
    // before the calls are settled: settled without it, its sessions' copies elsewhere took over its
    // calls, which it still counts once put back, and went on counting twice once it was readable
    // again, unchanged and so not settled anew.
    UnreadableSources::keep(cache, out);
    // A resumed session's copies carry their parent's times: of equal times, the log whose place in
    // its project folder sorts first owns the call, wherever the folder lies, as within one folder.
    CallLedger::settleScan(out.sources, cache, [](std::string_view key) {
        const size_t at = key.rfind("/projects/");
        if (at == std::string_view::npos) return key;
        const size_t folder = key.find('/', at + 10);
        return folder == std::string_view::npos ? key : key.substr(folder + 1);
    });
    return out;
}

namespace {

// Whether two sources hold a session of one id, told by the ids' hashes side by side in one sorted
// array: a rescan passes every summary through here, and nearly always no id repeats, which a map
// of the ids (a node each) cost a fifth of such a rescan to tell.
bool mayRepeatAnID(const ScanOutput& out) {
    // The ids found first and hashed after, so that the reads of thousands of summaries and of
    // their ids' bytes, mostly out of the processor's caches, overlap instead of waiting in turn.
    std::vector<std::pair<std::string_view, size_t>> found;  // (id, source)
    found.reserve(out.sources.size());
    for (size_t i = 0; i < out.sources.size(); ++i)
        for (const SessionSummary& s : out.sources[i].summaries.get()) found.emplace_back(s.nativeID(), i);
    std::vector<std::pair<size_t, size_t>> ids(found.size());  // (hash of the id, source)
    for (size_t k = 0; k < found.size(); ++k) ids[k] = {std::hash<std::string_view>{}(found[k].first), found[k].second};
    std::sort(ids.begin(), ids.end());
    for (size_t k = 1; k < ids.size(); ++k)
        if (ids[k].first == ids[k - 1].first && ids[k].second != ids[k - 1].second) return true;
    return false;
}

}  // namespace

void ClaudeProvider::keepNewestOfEachID(ScanOutput& out) {
    if (!mayRepeatAnID(out)) return;
    struct Newest {
        std::optional<int64_t> mtimeMs;  // taken only for ids seen twice
        size_t source;
    };
    // Keyed by the summaries' own ids, read in place: every summary of a rescan passes through here,
    // and a copy of each id cost more than the rest. No summary changes until the winners are known.
    size_t count = 0;
    for (const CachedSource& source : out.sources) count += source.summaries.size();
    std::unordered_map<std::string_view, Newest> newest;
    newest.reserve(count);
    bool repeated = false;
    auto mtimeOf = [](const std::string& key) {
        auto fp = FileFingerprint::of(key);
        return fp ? fp->mtimeMs : std::numeric_limits<int64_t>::min();
    };
    for (size_t i = 0; i < out.sources.size(); ++i)
        for (const SessionSummary& s : out.sources[i].summaries) {
            auto [it, inserted] = newest.try_emplace(s.nativeID(), Newest{std::nullopt, i});
            if (inserted || it->second.source == i) continue;
            repeated = true;
            if (!it->second.mtimeMs) it->second.mtimeMs = mtimeOf(out.sources[it->second.source].key);
            const int64_t mine = mtimeOf(out.sources[i].key);
            if (mine > *it->second.mtimeMs ||
                (mine == *it->second.mtimeMs && out.sources[i].key > out.sources[it->second.source].key))
                it->second = Newest{mine, i};
        }
    if (!repeated) return;
    // Which summaries each losing source gives up, decided before any of them is edited (an edit may
    // move the strings the map's keys point into).
    std::vector<std::pair<size_t, std::vector<bool>>> losing;
    for (size_t i = 0; i < out.sources.size(); ++i) {
        std::vector<bool> loses;
        bool any = false;
        for (const SessionSummary& s : out.sources[i].summaries) {
            loses.push_back(newest.at(s.nativeID()).source != i);
            any = any || loses.back();
        }
        if (any) losing.emplace_back(i, std::move(loses));
    }
    for (const auto& [i, loses] : losing) {
        CachedSource& source = out.sources[i];
        // The older copy stays listed, without its session, and is read again at the next scan, so
        // that it shows again once the newer copy is gone.
        auto& list = source.summaries.edit();
        size_t kept = 0;
        for (size_t k = 0; k < list.size(); ++k)
            if (!loses[k]) {
                if (kept != k) list[kept] = std::move(list[k]);
                ++kept;
            }
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept), list.end());
        source.fingerprint = std::string(CachedSource::staleFingerprint);
    }
}

// ---------------------------------------------------------------- record helpers

std::string ClaudeProvider::text(const JSONObject* message) {
    if (!message) return "";
    const JSONValue* content = message->find("content");
    if (!content) return "";
    if (const std::string* s = content->string()) return *s;
    std::string out;
    bool first = true;
    for (const JSONObject* block : content->dicts()) {
        if (block->strView("type") != std::string_view("text")) continue;
        auto text = block->strView("text");
        if (!text) continue;
        if (!first) out += '\n';
        out += *text;
        first = false;
    }
    return out;
}

std::string ClaudeProvider::flattenToolResult(const JSONValue* content) {
    if (!content) return "";
    if (const std::string* s = content->string()) return *s;
    const JSONArray* array = content->array();
    if (!array) return "";
    std::string out;
    bool first = true;
    auto append = [&](std::string_view piece) {
        if (!first) out += '\n';
        out += piece;
        first = false;
    };
    for (const JSONValue& element : *array) {
        if (const std::string* s = element.string()) {
            append(*s);
        } else if (const JSONObject* part = element.object()) {
            auto type = part->strView("type");
            if (type == std::string_view("text")) {
                if (auto text = part->strView("text")) append(*text);
            } else if (type == std::string_view("image")) {
                append("[image]");
            }
        }
    }
    return out;
}

}  // namespace ludrel

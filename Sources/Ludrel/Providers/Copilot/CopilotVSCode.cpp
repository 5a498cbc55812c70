/*
 * Finds the chat session files of VS Code and its sibling editors, picks one file per session id
 * and turns each into a summary. `scan` drives it: `sessionFiles` lists and stats the candidates,
 * the best of each id is checked against the cache, and what must be read goes to `parse` in three
 * size classes of falling concurrency. A ".jsonl" change log is replayed line by line through
 * ChatBuilder and a ".json" document is loaded whole, both into a VSCodeChatState that makes the
 * summary. A session's working folder comes from the "workspace.json" beside its chats, not from
 * the chat file.
 */
#include "Ludrel/Providers/Copilot/CopilotVSCode.h"

#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <deque>
#include <memory>
#include <system_error>
#include <unordered_map>

#include "Ludrel/Index/UnreadableSources.h"
#include "Ludrel/Index/WorkerPool.h"
#include "Ludrel/Providers/Copilot/CopilotSupport.h"
#include "Ludrel/Providers/Copilot/VSCodeChatState.h"
#include "Ludrel/Providers/Kit/LogScan.h"
#include "Ludrel/Providers/Kit/ReplacedText.h"
#include "Ludrel/Providers/Kit/WatchedPass.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSONC.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/JSONView.h"
#include "Ludrel/Util/MemoCache.h"
#include "Ludrel/Util/PathParts.h"
#include "Ludrel/Util/RecentWrites.h"

namespace ludrel::CopilotVSCode {

namespace {

constexpr std::string_view kWhat = "the VS Code chat session";

bool isChatFile(std::string_view name) { return name.ends_with(".jsonl") || name.ends_with(".json"); }

// The workspace folders, by "workspace.json" path and stamp.
MemoCache<std::optional<std::string>>& folderMemo() {
    static MemoCache<std::optional<std::string>> memo(2000);
    return memo;
}

std::string folderOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

std::string normalised(const std::string& path) {
    // The work is purely on the text, so links are not followed and the path need not exist:
    // "/a/b/../c/" becomes "/a/c/" and then "/a/c". The size test keeps "/" from being emptied.
    std::string out = std::filesystem::path(path).lexically_normal().string();
    while (out.size() > 1 && out.ends_with('/')) out.pop_back();
    return out;
}

// The change log's builder: the compact state, and what the summary needs of the file.
struct ChatBuilder {
    std::string path;
    std::string source;
    std::optional<std::string> cwd;
    VSCodeChatState state;

    void ingest(std::string_view line) { take(line, false); }
    void ingestPadded(std::string_view line) { take(line, true); }
    // A line is read through a view of its parse, which copies out only what the state keeps; a
    // long one is pruned first, and its pruned copy read as a tree.
    void take(std::string_view line, bool padded) {
        // This test reads only the raw start of the line, so the lines it drops are never parsed.
        // A line that then fails to parse, in either branch, leaves the state as it was.
        if (skipForSummary(line)) return;
        if (line.size() > pruneAbove) {
            if (auto o = JSONText::parseObject(prunedForSummary(line))) state.apply(*o);
        } else if (auto o = JSONLine::parse(line, padded)) {
            state.apply(*o);
        }
    }
    std::optional<SessionSummary> summary(int64_t fileSize, std::optional<double> mtime) const {
        return state.summary(path, source, cwd, fileSize, mtime);
    }
    // Only the state is archived. Path, source and cwd are set by `fill` in `parse` from the
    // present call, so a member added to this struct must be named either here or there.
    void fields(Archive& ar) { ar("state", state); }
};

FileScanner::ParseOutcome parseDocument(const std::string& path, const std::string& fingerprint, const CachedSource* previous,
                                        const Host& host, const std::optional<std::string>& cwd) {
    if (auto kept = ReplacedText::keep(path, previous)) return std::move(*kept);
    std::string bytes;
    if (std::error_code ec = FS::readWhole(path, bytes, FS::readJSONCap)) {
        const std::system_error e(ec);
        // A file judged gone since the listing gives no source and no error; any other read
        // failure is reported with its sentence.
        if (LogScan::detail::gone(path, e)) return std::nullopt;
        return FileScanner::ParseOutcome::failed(LogScan::detail::failure(kWhat, path, e));
    }
    std::vector<SessionSummary> summaries;
    if (auto doc = JSONText::parseObject(prunedForSummary(bytes))) {
        VSCodeChatState state;
        state.load(*doc);
        auto fp = FileFingerprint::of(path);
        std::optional<double> mtime;
        // The cast comes before the division to keep the milliseconds: 1500 becomes 1.5 seconds.
        // If the stat fails, the summary is made without a time.
        if (fp) mtime = double(fp->mtimeMs) / 1000;
        if (auto s = state.summary(path, host.label, cwd, int64_t(bytes.size()), mtime)) summaries.push_back(std::move(*s));
    } else if (previous && !previous->summaries.empty()) {
        // The editor writes the file in place: what does not parse where a session was is most
        // likely a write caught halfway, read again by the next scan.
        return FileScanner::ParseOutcome::failed(UnreadableSources::sentence(path, FS::notValidJSON().message()));
    }
    // Reached without summaries too: a file that does not parse and had no session before becomes
    // an empty source, not an error.
    return CachedSource(path, fingerprint, std::move(summaries), std::nullopt);
}

}  // namespace

const std::vector<Host>& hosts() {
    static const std::vector<Host> list = [] {
        std::vector<Host> out;
        // The outer loop runs over the folder names, so the hosts come out in this order whatever
        // order EditorHosts keeps, and editors not named here are left out.
        for (std::string_view dir : {"Code", "Code - Insiders", "VSCodium"})
            for (const Host& h : EditorHosts::all())
                if (h.dir == dir) out.push_back(h);
        return out;
    }();
    return list;
}

std::vector<std::pair<Host, std::string>> userDirs(const ProviderContext& ctx) {
    std::vector<std::pair<Host, std::string>> out;
    for (const Host& h : hosts())
        if (std::string dir = EditorHosts::userDir(ctx, h); FS::isDir(dir)) out.emplace_back(h, std::move(dir));
    return out;
}

std::vector<File> sessionFiles(const ProviderContext& ctx, const RecentWrites& recent, WatchedStats& stats) {
    stats.refresh();
    std::vector<File> out;
    // Where each file lies: the pass over its root, its folder as watched, its name below the root.
    struct Place {
        const WatchedPass* pass;
        WatchedStats::Folder* in;
        std::string relative;
        size_t nameAt;
    };
    // Runs parallel to `out`: `add` is the one place that appends to either, so places[i] always
    // describes out[i]. An entry pushed to just one of them would give the files each other's
    // stats.
    std::vector<Place> places;
    // `places` keeps pointers to these passes. A deque leaves its elements where they are when it
    // grows at the end; a vector would move them and leave the pointers dangling.
    std::deque<std::optional<WatchedPass>> passes;  // held, in place, until the files are stat'ed
    // The listing of a root, and the pass over it; none for what is no folder.
    auto rootAt = [&](const std::string& path) -> std::pair<FS::Listing, const WatchedPass*> {
        std::optional<WatchedPass>& pass = passes.emplace_back();
        const FS::Listing listed = WatchedPass::open(path, stats, pass);
        return {listed, pass ? &*pass : nullptr};
    };
    auto add = [&](const WatchedPass& pass, WatchedStats::Folder* in, const std::string& folder, const FS::Entry& file,
                   const Host& host, const std::optional<std::string>& cwd) {
        // The stat is filled in by the parallel pass at the end. A file whose stat fails stays in
        // the list without one, and `scan` leaves it out.
        out.push_back({pass.path() + "/" + folder + file.name, host, cwd, std::nullopt});
        places.push_back({&pass, in, folder + file.name, folder.size()});
    };
    for (const auto& [host, user] : userDirs(ctx)) {
        if (const auto [workspaces, pass] = rootAt(user + "/workspaceStorage"); pass) {
            for (const FS::Entry& e : *workspaces) {
                if (e.name.starts_with('.')) continue;
                WatchedStats::Folder* workspace = nullptr;
                if (pass->statFolder(pass->top(), e.name, e.name, &workspace).error != 0) continue;
                WatchedStats::Folder* chats = nullptr;
                const FS::Listing files = pass->folder(workspace, "chatSessions", e.name + "/chatSessions", &chats);
                // Tested before "workspace.json" is looked at, so a workspace without chats costs
                // no read of that file.
                if (files->empty()) continue;
                std::optional<std::string> cwd;
                const std::string json = e.name + "/workspace.json";
                // A missing "workspace.json" only leaves the working folder unknown; the chats are
                // listed all the same.
                if (const WatchedStats::Status found = pass->stat(workspace, "workspace.json", json); found.error == 0)
                    cwd = workspaceFolder(pass->path() + "/" + json, FileFingerprint::of(found.status), recent.holdOf(found.status));
                const std::string folder = e.name + "/chatSessions/";
                for (const FS::Entry& f : *files)
                    if (isChatFile(f.name)) add(*pass, chats, folder, f, host, cwd);
            }
        }
        // These chats belong to no workspace, so they have no working folder, and they lie
        // directly in the root, hence the empty folder prefix.
        if (const auto [files, pass] = rootAt(user + "/globalStorage/emptyWindowChatSessions"); pass)
            for (const FS::Entry& f : *files)
                if (isChatFile(f.name)) add(*pass, pass->top(), "", f, host, std::nullopt);
    }
    // Each file is stat'ed once, on all cores: the stat ranks it among the files of its id and is its
    // change stamp.
    WorkerPool::forEachIndex(out.size(), 32, [&](size_t i) {
        // Each task writes only the stat of its own index and `out` no longer grows, so the tasks
        // need no lock for it.
        const Place& place = places[i];
        // The name is cut from the relative path: for "ab12/chatSessions/x.jsonl" `nameAt` is 18,
        // the length of "ab12/chatSessions/", which leaves "x.jsonl".
        const std::string_view name = std::string_view(place.relative).substr(place.nameAt);
        if (const WatchedStats::Status found = place.pass->stat(place.in, name, place.relative); found.error == 0)
            out[i].stat = FileFingerprint::of(found.status);
    }, WorkerPool::foreground());
    return out;
}

std::optional<std::string> workspaceFolder(const std::string& workspaceJSON, const FileFingerprint& stat, bool recent) {
    // A file written moments ago may be written again under the same size and time, so its answer
    // is neither taken from the memo nor put there.
    if (recent) return readWorkspaceFolder(workspaceJSON);
    const MemoKey key = MemoKey::of(workspaceJSON).with(std::to_string(stat.size) + "@" + std::to_string(stat.mtimeMs));
    // "No folder" is an answer too: the remembered value is itself an optional and may be empty,
    // which still saves reading the file again.
    if (auto hit = folderMemo().find(key)) return *hit;
    std::optional<std::string> value = readWorkspaceFolder(workspaceJSON);
    folderMemo().store(key, value);
    return value;
}

std::optional<std::string> readWorkspaceFolder(const std::string& workspaceJSON) {
    std::string bytes;
    // `readWhole` returns an error code, so a true condition means the read failed.
    if (FS::readWhole(workspaceJSON, bytes)) return std::nullopt;
    const auto doc = JSONText::parseObject(bytes);
    if (!doc) return std::nullopt;
    if (auto folder = CopilotSupport::pathFromFileURI(doc->strView("folder"))) return folder;
    const auto workspace = CopilotSupport::pathFromFileURI(doc->strView("workspace"));
    if (!workspace) return std::nullopt;
    // The folder holding the workspace file stands in whenever that file cannot be read or parsed,
    // lists no folders, or gives its first one no usable path.
    std::string fallback = folderOf(*workspace);
    std::string text;
    if (FS::readWhole(*workspace, text)) return fallback;
    // Invalid UTF-8 would fail the parse; the editor writes UTF-8, so a damaged file takes the fallback.
    const auto file = JSONText::parseObject(JSONC::strip(text));
    if (!file) return fallback;
    const std::vector<const JSONObject*> folders = file->dicts("folders");
    if (folders.empty()) return fallback;
    std::optional<std::string> path = folders.front()->nonEmpty("path");
    if (!path) path = CopilotSupport::pathFromFileURI(folders.front()->strView("uri"));
    if (!path) return fallback;
    if (path->starts_with('/')) return path;
    // A relative path counts from the workspace file's own folder: with the file at
    // "/w/dev/a.code-workspace" and a first folder of "../app", "/w/dev/../app" becomes "/w/app".
    return normalised(fallback + "/" + *path);
}

bool isVSCodeSession(const SessionSummary& session) {
    const std::string& p = session.storage.path;
    return p.find("/chatSessions/") != std::string::npos || p.find("/emptyWindowChatSessions/") != std::string::npos;
}

std::optional<Host> host(std::string_view path) {
    for (const Host& h : hosts())
        if (path.find("/" + std::string(h.dir) + "/User/") != std::string_view::npos) return h;
    return std::nullopt;
}

const CopilotJSONPrune::Keys& summaryPrune() {
    // Text longer than `pruneAbove` loses these keys before it reaches VSCodeChatState. If the
    // summary comes to need one of them, it must leave this list, or it will be found in short
    // texts and missing from long ones.
    static const CopilotJSONPrune::Keys keys{
        "variableData",  "inputState",       "pendingRequests",      "toolCallResults", "renderedUserMessage", "renderedGlobalContext",
        "contentReferences", "codeCitations", "usedContext",        "followups",       "responseMarkdownInfo", "toolSpecificData",
        "resultDetails", "thinking",          "encrypted",            "promptTokenDetails"};
    return keys;
}

const CopilotJSONPrune::Keys& transcriptPrune() {
    // Tool results and details, thinking, follow-ups and the markdown information are kept here,
    // though the summary's list drops them.
    static const CopilotJSONPrune::Keys keys{"variableData",      "inputState",    "pendingRequests", "renderedUserMessage",
                                             "renderedGlobalContext", "contentReferences", "codeCitations", "usedContext",
                                             "encrypted",         "promptTokenDetails"};
    return keys;
}

bool skipForSummary(std::string_view line) {
    // The prefixes match the compact spelling exactly. A line spaced differently is not recognised
    // and merely costs a parse.
    static constexpr std::array<std::string_view, 6> inputPrefixes{
        R"({"kind":1,"k":["inputState")",      R"({"kind":2,"k":["inputState")",      R"({"kind":3,"k":["inputState")",
        R"({"kind":1,"k":["pendingRequests")", R"({"kind":2,"k":["pendingRequests")", R"({"kind":1,"k":["repoData")"};
    for (std::string_view p : inputPrefixes)
        if (line.starts_with(p)) return true;
    if (line.size() < 41) return false;
    // Only the first 80 bytes are searched, since the key path stands at the front: a line
    // starting {"kind":1,"k":["requests",0,"variableData"] is skipped, while the same word far
    // inside a long value does not count.
    if (line.starts_with(R"({"kind":1,"k":["requests",)")) return line.substr(0, 80).find(R"("variableData")") != std::string_view::npos;
    return false;
}

std::string prunedForSummary(std::string_view text) {
    if (text.size() > pruneAbove) return CopilotJSONPrune::prune(text, summaryPrune());
    return std::string(text);
}

FileScanner::ParseOutcome parse(const std::string& path, const std::string& fingerprint, const CachedSource* previous,
                                const Host& host, const std::optional<std::string>& cwd) {
    if (!path.ends_with(".jsonl")) return parseDocument(path, fingerprint, previous, host, cwd);
    // Used on the fresh builder below and also handed to LogScan::parse itself, because the
    // archived state carries none of these three.
    const auto fill = [&](ChatBuilder& b) {
        b.path = path;
        b.source = std::string(host.label);
        b.cwd = cwd;
        return true;
    };
    return LogScan::parse<ChatBuilder>(path, fingerprint, previous, kWhat,
                                       [&] {
                                           ChatBuilder b;
                                           fill(b);
                                           return b;
                                       },
                                       fill);
}

ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache,
                const std::set<std::string>& excluding, WatchedStats& stats) {
    return scan(ctx, cache, [&](const std::string& id) { return excluding.contains(id); }, stats);
}

ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache,
                const std::function<bool(const std::string& id)>& excluded, WatchedStats& stats) {
    // The defaulted comparison goes through the members in the order declared, so that order is
    // the rule: a change log beats a document however old it is, then the later write wins, then
    // the larger file. {1, 100, 5} ranks above {0, 900, 80}. Moving a member changes which file is
    // shown.
    struct Rank {
        int log = 0;
        int64_t mtimeMs = 0;
        int64_t size = 0;
        auto operator<=>(const Rank&) const = default;
    };
    // Each file's stat, as the listing took it, ranks it among the files of its id and is its change
    // stamp (the default one), followed by RecentWrites' unique mark when the file was written within
    // its window, so that what is read under it is read again.
    const RecentWrites recent = RecentWrites::now();  // before the stats it judges
    std::vector<File> files = sessionFiles(ctx, recent, stats);
    std::unordered_map<std::string, std::pair<size_t, Rank>> best;  // id -> the file's index, its rank
    std::vector<std::string> order;  // ids in the order first met, so equal files keep listing order
    for (size_t i = 0; i < files.size(); ++i) {
        std::string id(PathParts::stem(files[i].path));
        if (excluded(id)) continue;
        const std::optional<FileFingerprint>& fp = files[i].stat;
        // Dropped before the ranking, so an empty file cannot push out a full one of the same id.
        // It also guarantees that every chosen file has a stat, which the code below dereferences
        // without asking.
        if (!fp || fp->size <= 0) continue;
        const Rank rank{files[i].path.ends_with(".jsonl") ? 1 : 0, fp->mtimeMs, fp->size};
        auto it = best.find(id);
        if (it == best.end()) {
            // The id is copied here before the next line moves it into the map; the other way
            // round, `order` would receive a moved-from string.
            order.push_back(id);
            best.emplace(std::move(id), std::make_pair(i, rank));
        } else if (rank > it->second.second) {
            it->second = {i, rank};
        }
    }
    // Keys and values point into `files`, which must therefore stay unchanged until the last scan
    // below has finished.
    std::unordered_map<std::string_view, const File*> byPath;
    std::vector<size_t> chosen;
    chosen.reserve(order.size());
    for (const std::string& id : order) {
        const size_t i = best.at(id).first;
        byPath.emplace(files[i].path, &files[i]);
        chosen.push_back(i);
    }
    // Their cached sources looked up, and the unchanged ones taken over, on all cores too; the files
    // go to the scan by size, the larger ones fewer at once.
    std::vector<FileScanner::Examined> examined(chosen.size());
    WorkerPool::forEachIndex(chosen.size(), 32, [&](size_t j) {
        // `stamp` is a view into this buffer or into `marked`, so both have to live until
        // `examined` has returned.
        FileFingerprint::TextBuffer buffer;
        const FileFingerprint& stat = *files[chosen[j]].stat;
        std::string_view stamp = stat.text(buffer);
        std::string marked;
        // The marked text is built from the old stamp before `stamp` is pointed at it.
        if (recent.holdOf(stat)) stamp = marked = std::string(stamp) + RecentWrites::uniqueMark();
        examined[j] = FileScanner::examined(files[chosen[j]].path, stamp, cache);
    }, WorkerPool::foreground());
    std::vector<FileScanner::Examined> small, medium, large;
    for (size_t j = 0; j < chosen.size(); ++j) {
        // From 16 MiB a file is medium and from 128 MiB large, the bounds included: one of 20 MiB
        // is read with at most one other of its class, one of 200 MiB alone. As documents are
        // loaded whole, this limits the text held in memory at once.
        const int64_t size = files[chosen[j]].stat->size;
        (size >= 134217728 ? large : size >= 16777216 ? medium : small).push_back(std::move(examined[j]));
    }
    // The reader's folders: the sources of the cache elsewhere are the other parts' (the command-line
    // tool's), which this scan leaves alone.
    std::vector<std::string> folders;
    // All hosts are named, not just those `userDirs` finds, so the cached sources of an editor
    // whose folder has disappeared still count as this scan's.
    for (const Host& h : hosts())
        for (const char* sub : {"/workspaceStorage", "/globalStorage/emptyWindowChatSessions"})
            folders.push_back(EditorHosts::userDir(ctx, h) + sub);
    const FileScanner::ParseFn step = [&](const std::string& path, const std::string& fingerprint,
                                          const CachedSource* previous) -> FileScanner::ParseOutcome {
        auto it = byPath.find(path);
        // Only chosen files are in the map; another path gives no source. The host and working
        // folder come from the listing because a path alone does not tell the folder.
        if (it == byPath.end()) return std::nullopt;
        return parse(path, fingerprint, previous, it->second->host, it->second->cwd);
    };
    ScanOutput out = FileScanner::scanExamined(std::move(small), folders, cache, FileScanner::defaultConcurrency(), step);
    // The classes run one after another, never side by side, which is what makes the widths 2 and
    // 1 hold. Each result is added to the first, counts included, so the caller sees a single
    // scan.
    for (auto [part, width] : {std::pair{&medium, 2}, std::pair{&large, 1}}) {
        if (part->empty()) continue;
        ScanOutput more = FileScanner::scanExamined(std::move(*part), folders, cache, width, step);
        out.sources.insert(out.sources.end(), std::make_move_iterator(more.sources.begin()), std::make_move_iterator(more.sources.end()));
        out.errors.insert(out.errors.end(), more.errors.begin(), more.errors.end());
        out.parsedCount += more.parsedCount;
        out.reusedCount += more.reusedCount;
    }
    return out;
}

}  // namespace ludrel::CopilotVSCode

#include "Ludrel/Providers/Kimi/KimiDiscovery.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <deque>
#include <iterator>
#include <memory>

#include "Ludrel/Index/WorkerPool.h"
#include "Ludrel/Model/AgentFolder.h"
#include "Ludrel/Model/AgentTraits.h"
#include "Ludrel/Providers/Kit/WatchedPass.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/FolderStamps.h"
#include "Ludrel/Util/Md5.h"
#include "Ludrel/Util/PathParts.h"
#include "Ludrel/Util/RecentWrites.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::KimiDiscovery {

namespace {

std::optional<JSONObject> readObject(const std::string& path) { return FS::readJSONObject(path, kSideFileCap); }

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::string_view trimQuotes(std::string_view s) {
    while (!s.empty() && (s.front() == '"' || s.front() == '\'')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == '"' || s.back() == '\'')) s.remove_suffix(1);
    return s;
}

// The value after a line's first "=": blanks trimmed, a comment after it dropped (after the closing
// quote of a quoted value, else from a "#" after a blank), then quotes trimmed. None without "=".
std::optional<std::string> valueOf(std::string_view line) {
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view v = trimBlanks(line.substr(eq + 1));
    if (!v.empty() && (v.front() == '"' || v.front() == '\'')) {
        if (const size_t close = v.find(v.front(), 1); close != std::string_view::npos) v = v.substr(0, close + 1);
    } else {
        for (size_t i = 1; i < v.size(); ++i)
            if (v[i] == '#' && (v[i - 1] == ' ' || v[i - 1] == '\t')) {
                v = trimBlanks(v.substr(0, i));
                break;
            }
    }
    return std::string(trimQuotes(v));
}

// A folder as the pass examined it, by its place below the pass's top: its watch (none when it
// cannot be watched) and its listing, by which an item it does not hold is known absent without a
// stat of its own (most sessions have few of the side files looked for). A folder that lists nothing,
// or cannot be listed, has each item stat'ed; what is no folder holds nothing.
struct ListedFolder {
    static FS::Listing nothing() {
        static const FS::Listing none = std::make_shared<const std::vector<FS::Entry>>();
        return none;
    }

    const WatchedPass* pass = nullptr;
    std::string relative;
    WatchedStats::Folder* watched = nullptr;
    bool isFolder = false;
    FS::Listing listing = nothing();
    std::vector<std::string_view> names;  // of `listing`, sorted

    // The folder `name` in `outer`, `relative` below the top.
    static ListedFolder of(const WatchedPass& pass, WatchedStats::Folder* outer, std::string_view name, std::string relative) {
        ListedFolder out;
        out.pass = &pass;
        const WatchedStats::Status found = pass.statFolder(outer, name, relative, &out.watched);
        out.relative = std::move(relative);
        out.isFolder = found.error == 0 && S_ISDIR(found.status.st_mode);
        if (!out.isFolder) return out;
        out.listing = FS::listing(out.path(), found.status);
        out.names.reserve(out.listing->size());
        for (const FS::Entry& e : *out.listing) out.names.push_back(e.name);
        std::sort(out.names.begin(), out.names.end());
        return out;
    }

    std::string path() const { return pass->path() + "/" + relative; }
    bool lists(std::string_view name) const { return std::binary_search(names.begin(), names.end(), name); }
    // The folder `name` in this one.
    ListedFolder inner(std::string_view name) const {
        if (!isFolder || (!names.empty() && !lists(name))) return ListedFolder{.pass = pass};
        return of(*pass, watched, name, relative + "/" + std::string(name));
    }
    // The item's status as a stat of its path gives it (links followed); none when it cannot be
    // examined.
    std::optional<struct stat> status(std::string_view name) const {
        if (!isFolder || (!names.empty() && !lists(name))) return std::nullopt;
        const WatchedStats::Status found = pass->stat(watched, name, relative + "/" + std::string(name));
        if (found.error != 0) return std::nullopt;
        return found.status;
    }
    std::optional<FileFingerprint> stamp(std::string_view name) const {
        const std::optional<struct stat> st = status(name);
        if (!st) return std::nullopt;
        return FileFingerprint::of(*st);
    }
};

// The change stamp of a source whose log `log` is (none when it cannot be examined): the log's stamp
// and the times of the side files, each examined by `side(name)` in the folder where they lie. With
// `recent`, followed by its unique mark when one of them was written within its window, so that what
// is read under it is read again.
template <class SideStamp>
std::optional<std::string> stampOf(const std::optional<FileFingerprint>& log, const SideStamp& side,
                                   const RecentWrites* recent = nullptr) {
    if (!log) return std::nullopt;
    bool fresh = recent && recent->holdOf(*log);
    FileFingerprint::TextBuffer buffer;
    std::string text(log->text(buffer));
    text += '|';
    bool first = true;
    for (const std::string_view name : {"state.json", "metadata.json", "meta.json"}) {
        if (!first) text += ',';
        first = false;
        const std::optional<FileFingerprint> fp = side(name);
        if (!fp) {
            text += '0';
            continue;
        }
        fresh = fresh || (recent && recent->holdOf(*fp));
        std::array<char, 2 * 21 + 1> times;
        char* end = std::to_chars(times.data(), times.data() + times.size(), fp->mtimeMs).ptr;
        *end++ = ':';
        end = std::to_chars(end, times.data() + times.size(), fp->ctimeNs).ptr;
        text.append(times.data(), end);
    }
    if (fresh) text += RecentWrites::uniqueMark();
    return text;
}

struct MainLog {
    std::string path;
    bool isWire = false;
    std::optional<FileFingerprint> stamp;  // none for a log that cannot be examined
    // The event log, when something that cannot be read stands in its place while the message log
    // is read.
    std::optional<std::string> unreadable;
};

// What stands at `name` in the folder: there with its status, there without one (a link that leads
// nowhere or to itself), or not there.
struct Standing {
    bool there = false;
    std::optional<struct stat> status;
};
Standing standing(const ListedFolder& in, std::string_view name) {
    if (std::optional<struct stat> st = in.status(name)) return {true, st};
    if (!in.isFolder || (!in.names.empty() && !in.lists(name))) return {};
    struct stat link {};
    return {::lstat((in.path() + "/" + std::string(name)).c_str(), &link) == 0, std::nullopt};
}

// The session log of a folder: its event log when it holds anything, else its message log. Where
// something that is no file stands at the event log's name (a FIFO, a folder, a device, a link that
// leads nowhere), the message log is still read, and the event log is named as unreadable; without a
// message log, it is the log, to be said and its session kept as it was.
std::optional<MainLog> mainLog(const ListedFolder& in) {
    const std::string wirePath = in.path() + "/wire.jsonl";
    const Standing wire = standing(in, "wire.jsonl");
    const bool file = wire.status && S_ISREG(wire.status->st_mode);
    if (file && wire.status->st_size > 0) return MainLog{wirePath, true, FileFingerprint::of(*wire.status)};
    const bool unreadable = wire.there && !file;
    if (auto st = in.status("context.jsonl"))
        return MainLog{in.path() + "/context.jsonl", false, FileFingerprint::of(*st),
                       unreadable ? std::optional(wirePath) : std::nullopt};
    if (unreadable) return MainLog{wirePath, true, wire.status ? std::optional(FileFingerprint::of(*wire.status)) : std::nullopt};
    return std::nullopt;
}

// A work folder of the share layout, as listed.
struct WorkFolder {
    std::string path;
    std::optional<std::string> cwd;
    ListedFolder folder;
};

// An item a listing found where sessions may lie, examined on its own: an entry of a work folder, or
// a Kimi Code session folder in its group.
struct Place {
    const WorkFolder* work = nullptr;
    const FS::Entry* entry = nullptr;  // of the work folder's listing, or the group's
    const ListedFolder* group = nullptr;
};

// The sources a place gave, with their stamps when asked for.
struct Found {
    std::vector<Source> sources;
    std::vector<std::optional<std::string>> stamps;
    bool stamped = false;
    const RecentWrites* recent = nullptr;  // taken before the pass's stats

    // `log`: the stat of its log just taken, and `folder` where its side files lie.
    void add(Source source, const std::optional<FileFingerprint>& log, const ListedFolder& folder) {
        if (stamped) stamps.push_back(stampOf(log, [&](std::string_view name) { return folder.stamp(name); }, recent));
        sources.push_back(std::move(source));
    }
};

void examineShareEntry(const WorkFolder& wd, const FS::Entry& e, const std::optional<std::string>& model, Found& out) {
    const std::string item = wd.path + "/" + e.name;
    if (e.name.ends_with(".jsonl") && !e.isDir) {
        const std::string_view id = PathParts::withoutExtension(e.name);
        if (!wd.folder.lists(id))
            out.add(Source{item, wd.path, std::string(id), std::nullopt, wd.cwd, false, false, model}, wd.folder.stamp(e.name), wd.folder);
        return;
    }
    if (e.isSpecial) return;
    const ListedFolder session = wd.folder.inner(e.name);
    if (!session.isFolder) return;
    if (auto log = mainLog(session))
        out.add(Source{log->path, item, e.name, std::nullopt, wd.cwd, log->isWire, false, model, log->unreadable}, log->stamp,
                session);
    const ListedFolder subagents = session.inner("subagents");
    for (const FS::Entry& sub : *subagents.listing) {
        if (sub.name.starts_with(".")) continue;
        const ListedFolder subDir = subagents.inner(sub.name);
        auto log = mainLog(subDir);
        if (!log) continue;
        std::optional<std::string> subModel = model;
        // Read only when its folder holds it: an open of each sub-agent's missing description was a
        // call of its own at every rescan.
        if (subDir.status("meta.json"))
            if (auto meta = readObject(subDir.path() + "/meta.json"))
                if (const JSONObject* launch = meta->dict("launch_spec"))
                    if (auto m = launch->nonEmpty("effective_model")) subModel = std::move(m);
        out.add(Source{log->path, subDir.path(), e.name + "/" + sub.name, e.name, wd.cwd, log->isWire, false, subModel, log->unreadable},
                log->stamp, subDir);
    }
}

void examineCodeSession(const ListedFolder& group, const std::string& session, Found& out) {
    const WatchedPass& pass = *group.pass;
    const std::string relative = group.relative + "/" + session;
    WatchedStats::Folder* const watched = pass.watched(group.watched, session, relative);
    const ListedFolder agents = ListedFolder::of(pass, watched, "agents", relative + "/agents");
    for (const FS::Entry& agent : *agents.listing) {
        if (agent.name.starts_with(".")) continue;
        const ListedFolder dir = agents.inner(agent.name);
        const std::optional<FileFingerprint> log = dir.stamp("wire.jsonl");
        if (!log) continue;
        const bool main = agent.name == "main";
        const std::string path = dir.path();
        out.add(Source{path + "/wire.jsonl", path, main ? session : session + "/" + agent.name,
                       main ? std::nullopt : std::optional<std::string>(session), std::nullopt, true, true, std::nullopt},
                log, dir);
    }
}

std::string parentOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

}  // namespace

std::string shareDir(const ProviderContext& ctx) { return agentTraits(AgentID::kimi).folder->configured(AgentID::kimi, ctx); }

std::string codeDir(const ProviderContext& ctx) { return ctx.home + "/.kimi-code"; }

std::string workDirName(std::string_view path, std::string_view kaos) {
    std::string digest = Md5::hex(path);
    if (kaos == "local") return digest;
    return std::string(kaos) + "_" + digest;
}

std::map<std::string, std::string> workDirs(const std::string& share) {
    std::map<std::string, std::string> out;
    const std::optional<JSONObject> root = readObject(share + "/kimi.json");
    if (!root) return out;
    for (const JSONObject* entry : root->dicts("work_dirs")) {
        auto path = entry->nonEmpty("path");
        if (!path) continue;
        const std::string_view kaos = entry->strView("kaos").value_or("local");
        out[workDirName(*path, kaos)] = std::move(*path);
    }
    return out;
}

std::optional<std::string> defaultModel(std::string_view text) {
    std::string section;
    std::optional<std::string> chosen;
    std::map<std::string, std::string> aliases;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trimBlanks(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty()) continue;
        if (line.front() == '[') {
            section = std::string(line);
        } else if (section.empty()) {
            if (line.starts_with("default_model")) chosen = valueOf(line);
        } else if (section.starts_with("[models.") && (line.starts_with("model ") || line.starts_with("model="))) {
            const std::string_view header(section);
            const std::string name(trimQuotes(header.size() > 9 ? header.substr(8, header.size() - 9) : std::string_view()));
            if (auto v = valueOf(line)) aliases[name] = std::move(*v);
            else aliases.erase(name);
        }
    }
    auto trimmed = trimmedNonEmpty(chosen);
    if (!trimmed) return std::nullopt;
    if (auto it = aliases.find(*trimmed); it != aliases.end()) return it->second;
    return trimmed;
}

std::optional<std::string> defaultModelIn(const std::string& share) {
    std::string text;
    if (FS::readWhole(share + "/config.toml", text, kSideFileCap)) return std::nullopt;
    return defaultModel(text);
}

std::vector<Source> sources(const ProviderContext& ctx, std::vector<std::optional<std::string>>* stamps, WatchedStats& stats) {
    stats.refresh();
    const RecentWrites recent = RecentWrites::now();
    const std::string share = shareDir(ctx);
    const std::optional<std::string> model = defaultModelIn(share);
    const std::map<std::string, std::string> dirs = workDirs(share);
    // The work folders and Kimi Code's groups are listed here, in order; the places in them, a few
    // stats and listings each, are examined on all cores, each into a slot of its own. Each
    // "sessions" folder is a pass of its own, its stat taken afresh.
    std::optional<WatchedPass> sharePass, codePass;
    std::deque<WorkFolder> workFolders;  // stays put as it grows: the places point into it
    std::vector<Place> places;
    const std::string sessions = share + "/sessions";
    const FS::Listing workNames = WatchedPass::open(sessions, stats, sharePass);
    for (const FS::Entry& name : *workNames) {
        if (name.name.starts_with(".")) continue;
        WorkFolder& wd = workFolders.emplace_back();
        wd.path = sessions + "/" + name.name;
        if (auto it = dirs.find(name.name); it != dirs.end()) wd.cwd = it->second;
        wd.folder = ListedFolder::of(*sharePass, sharePass->top(), name.name, name.name);
        for (const FS::Entry& e : *wd.folder.listing)
            if (!e.name.starts_with(".")) places.push_back(Place{.work = &wd, .entry = &e});
    }
    std::deque<ListedFolder> groups;  // stays put as it grows: the places point into it
    const FS::Listing groupNames = WatchedPass::open(codeDir(ctx) + "/sessions", stats, codePass);
    for (const FS::Entry& name : *groupNames) {
        if (name.name.starts_with(".")) continue;
        const ListedFolder& group = groups.emplace_back(ListedFolder::of(*codePass, codePass->top(), name.name, name.name));
        for (const FS::Entry& session : *group.listing)
            if (!session.name.starts_with(".")) places.push_back(Place{.entry = &session, .group = &group});
    }

    std::vector<Found> found(places.size());
    constexpr std::size_t chunkSize = 16;
    WorkerPool::forEachChunk((places.size() + chunkSize - 1) / chunkSize, [&](std::size_t chunk) {
        for (std::size_t i = chunk * chunkSize; i < std::min(places.size(), (chunk + 1) * chunkSize); ++i) {
            found[i].stamped = stamps != nullptr;
            found[i].recent = &recent;
            const Place& p = places[i];
            if (p.work) examineShareEntry(*p.work, *p.entry, model, found[i]);
            else examineCodeSession(*p.group, p.entry->name, found[i]);
        }
    }, WorkerPool::foreground());

    std::vector<Source> out;
    for (Found& f : found) {
        std::move(f.sources.begin(), f.sources.end(), std::back_inserter(out));
        if (stamps) std::move(f.stamps.begin(), f.stamps.end(), std::back_inserter(*stamps));
    }
    return out;
}

Source source(const SessionSummary& s) {
    const std::string& path = s.storage.path;
    return Source{path,
                  parentOf(path),
                  s.nativeID(),
                  s.parentID,
                  s.cwd,
                  path.ends_with("/wire.jsonl"),
                  path.find("/.kimi-code/") != std::string::npos,
                  s.primaryModel()};
}

KimiBuilder::SideInfo sideInfo(const Source& src) {
    KimiBuilder::SideInfo out;
    if (src.parentID)
        if (auto meta = readObject(src.sessionDir + "/meta.json")) {
            if (auto kind = meta->nonEmpty("subagent_type")) out.extras["Subagent"] = std::move(*kind);
            if (auto status = meta->nonEmpty("status")) out.extras["Status"] = std::move(*status);
            out.generatedTitle = meta->nonEmpty("description");
            return out;
        }
    std::optional<JSONObject> state = readObject(src.sessionDir + "/state.json");
    if (!state) state = readObject(src.sessionDir + "/metadata.json");
    if (!state) return out;
    std::optional<std::string> title = state->nonEmpty("custom_title");
    if (!title)
        if (auto t = state->nonEmpty("title"); t && *t != "Untitled") title = std::move(t);
    if (auto attempts = state->int_("title_generate_attempts"); attempts && *attempts >= 1) out.generatedTitle = std::move(title);
    else out.customTitle = std::move(title);
    out.archived = state->bool_("archived").value_or(false);
    return out;
}

std::optional<std::string> fingerprint(const Source& src) {
    FolderStamps folder;
    std::string side = src.sessionDir + "/";  // one path, its last name changed for each side file
    return stampOf(folder.of(src.path), [&](std::string_view name) {
        side.resize(src.sessionDir.size() + 1);
        side += name;
        return folder.of(side);
    });
}

}  // namespace ludrel::KimiDiscovery

#include "Ludrel/Providers/Kimi/KimiDiscovery.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <deque>
#include <iterator>
#include <set>

#include "Ludrel/Index/WorkerPool.h"
#include "Ludrel/Model/AgentFolder.h"
#include "Ludrel/Model/AgentTraits.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/FolderStamps.h"
#include "Ludrel/Util/Md5.h"
#include "Ludrel/Util/OpenFolder.h"
#include "Ludrel/Util/PathParts.h"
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

// The change stamp of a source whose log `log` is (none when it cannot be examined): the log's stamp
// and the times of the side files, examined through `folder`, where they lie.
std::optional<std::string> stampOf(const Source& src, const std::optional<FileFingerprint>& log, FolderStamps& folder) {
    if (!log) return std::nullopt;
    FileFingerprint::TextBuffer buffer;
    std::string text(log->text(buffer));
    text += '|';
    std::string side = src.sessionDir;  // one path, its last name changed for each side file
    bool first = true;
    for (const std::string_view name : {"/state.json", "/metadata.json", "/meta.json"}) {
        if (!first) text += ',';
        first = false;
        side.resize(src.sessionDir.size());
        side += name;
        const auto fp = folder.of(side);
        if (!fp) {
            text += '0';
            continue;
        }
        std::array<char, 2 * 21 + 1> times;
        char* end = std::to_chars(times.data(), times.data() + times.size(), fp->mtimeMs).ptr;
        *end++ = ':';
        end = std::to_chars(end, times.data() + times.size(), fp->ctimeNs).ptr;
        text.append(times.data(), end);
    }
    return text;
}

struct MainLog {
    std::string path;
    bool isWire = false;
    FileFingerprint stamp;
};

// The session log of a folder: its event log when it holds anything, else its message log.
std::optional<MainLog> mainLog(const std::string& dir, FolderStamps& in) {
    std::string wire = dir + "/wire.jsonl";
    if (auto fp = in.of(wire); fp && fp->size > 0) return MainLog{std::move(wire), true, *fp};
    std::string context = dir + "/context.jsonl";
    if (auto fp = in.of(context)) return MainLog{std::move(context), false, *fp};
    return std::nullopt;
}

// A work folder of the share layout, as listed.
struct WorkFolder {
    std::string path;
    std::optional<std::string> cwd;
    FS::Listing entries;  // borrowed from the folder cache
    std::set<std::string_view> names;  // of `entries`
    std::optional<OpenFolder> open;  // the folder, which the stats of the sessions in it start from
};

// An item a listing found where sessions may lie, examined on its own: an entry of a work folder, or
// a Kimi Code session folder.
struct Place {
    const WorkFolder* work = nullptr;
    const FS::Entry* entry = nullptr;
    std::string codeSession;
    std::string codeSessionName;
    const OpenFolder* group = nullptr;  // the Kimi Code session's group folder
};

// What one chunk of places keeps open, each taken by its listing (most sessions have few of the side
// files looked for): the folder the places lie in, a session's folder and a sub-agent's.
struct Folders {
    FolderStamps places{FolderStamps::Listing::yes};
    FolderStamps session{FolderStamps::Listing::yes};
    FolderStamps subagent{FolderStamps::Listing::yes};

    // The open folder the stats of the next place start from.
    void under(const OpenFolder* base) {
        places.under(base);
        session.under(base);
        subagent.under(base);
    }
};

// The sources a place gave, with their stamps when asked for.
struct Found {
    std::vector<Source> sources;
    std::vector<std::optional<std::string>> stamps;
    bool stamped = false;

    // `log`: the stat of its log just taken, and `folder` where its side files lie.
    void add(Source source, const std::optional<FileFingerprint>& log, FolderStamps& folder) {
        if (stamped) stamps.push_back(stampOf(source, log, folder));
        sources.push_back(std::move(source));
    }
};

void examineShareEntry(const WorkFolder& wd, const FS::Entry& e, const std::optional<std::string>& model, Folders& at, Found& out) {
    const std::string item = wd.path + "/" + e.name;
    if (e.name.ends_with(".jsonl") && !e.isDir) {
        const std::string id(PathParts::withoutExtension(e.name));
        if (!wd.names.count(id))
            out.add(Source{item, wd.path, id, std::nullopt, wd.cwd, false, false, model}, at.places.of(item), at.places);
        return;
    }
    if (e.isSpecial || !at.session.enter(item)) return;
    if (auto log = mainLog(item, at.session))
        out.add(Source{log->path, item, e.name, std::nullopt, wd.cwd, log->isWire, false, model}, log->stamp, at.session);
    const std::string subagents = item + "/subagents";
    const std::optional<struct stat> st = at.session.status(subagents);
    if (!st) return;
    const FS::Listing subs = FS::listing(subagents, *st);
    for (const FS::Entry& sub : *subs) {
        if (sub.name.starts_with(".")) continue;
        const std::string subDir = subagents + "/" + sub.name;
        auto log = mainLog(subDir, at.subagent);
        if (!log) continue;
        std::optional<std::string> subModel = model;
        if (auto meta = readObject(subDir + "/meta.json"))
            if (const JSONObject* launch = meta->dict("launch_spec"))
                if (auto m = launch->nonEmpty("effective_model")) subModel = std::move(m);
        out.add(Source{log->path, subDir, e.name + "/" + sub.name, e.name, wd.cwd, log->isWire, false, subModel}, log->stamp,
                at.subagent);
    }
}

void examineCodeSession(const std::string& folder, const std::string& session, const OpenFolder& group, Folders& at, Found& out) {
    const std::string agents = folder + "/agents";
    struct stat st;
    if (group.stat(agents, st) != 0) return;
    const FS::Listing listed = FS::listing(agents, st);
    for (const FS::Entry& agent : *listed) {
        if (agent.name.starts_with(".")) continue;
        const std::string dir = agents + "/" + agent.name;
        const std::string wire = dir + "/wire.jsonl";
        const std::optional<FileFingerprint> log = at.session.of(wire);
        if (!log) continue;
        const bool main = agent.name == "main";
        out.add(Source{wire, dir, main ? session : session + "/" + agent.name,
                       main ? std::nullopt : std::optional<std::string>(session), std::nullopt, true, true, std::nullopt},
                log, at.session);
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

std::vector<Source> sources(const ProviderContext& ctx, std::vector<std::optional<std::string>>* stamps) {
    const std::string share = shareDir(ctx);
    const std::optional<std::string> model = defaultModelIn(share);
    const std::map<std::string, std::string> dirs = workDirs(share);
    // The work folders and Kimi Code's groups are listed here, in order; the places in them, a few
    // stats and listings each, are examined on all cores, each into a slot of its own.
    std::deque<WorkFolder> workFolders;  // stays put as it grows: the places point into it
    std::vector<Place> places;
    const std::string sessions = share + "/sessions";
    for (const std::string& wdName : FS::children(sessions)) {
        if (wdName.starts_with(".")) continue;
        WorkFolder& wd = workFolders.emplace_back();
        wd.path = sessions + "/" + wdName;
        if (auto it = dirs.find(wdName); it != dirs.end()) wd.cwd = it->second;
        wd.entries = FS::listing(wd.path);
        wd.open.emplace(wd.path);
        for (const FS::Entry& e : *wd.entries) wd.names.insert(e.name);
        for (const FS::Entry& e : *wd.entries)
            if (!e.name.starts_with(".")) places.push_back(Place{.work = &wd, .entry = &e});
    }
    const std::string codeSessions = codeDir(ctx) + "/sessions";
    std::deque<OpenFolder> groups;  // stays put as it grows: the places point into it
    for (const std::string& group : FS::children(codeSessions)) {
        if (group.starts_with(".")) continue;
        const OpenFolder& groupDir = groups.emplace_back(codeSessions + "/" + group);
        for (std::string& session : FS::children(groupDir.path()))
            if (!session.starts_with("."))
                places.push_back(Place{.codeSession = groupDir.path() + "/" + session, .codeSessionName = std::move(session), .group = &groupDir});
    }

    std::vector<Found> found(places.size());
    constexpr std::size_t chunkSize = 16;
    WorkerPool::forEachChunk((places.size() + chunkSize - 1) / chunkSize, [&](std::size_t chunk) {
        Folders at;
        for (std::size_t i = chunk * chunkSize; i < std::min(places.size(), (chunk + 1) * chunkSize); ++i) {
            found[i].stamped = stamps != nullptr;
            const Place& p = places[i];
            at.under(p.work ? &*p.work->open : p.group);
            if (p.work) examineShareEntry(*p.work, *p.entry, model, at, found[i]);
            else examineCodeSession(p.codeSession, p.codeSessionName, *p.group, at, found[i]);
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
    return stampOf(src, folder.of(src.path), folder);
}

std::optional<std::string> shareDirOf(std::string_view logPath) {
    std::string dir = parentOf(logPath);  // the session folder, or the work folder of a single-file log
    const std::string_view name = PathParts::lastComponent(logPath);
    if (name == "wire.jsonl" || name == "context.jsonl") dir = parentOf(dir);
    const std::string sessions = parentOf(dir);
    if (PathParts::lastComponent(sessions) != "sessions") return std::nullopt;
    return parentOf(sessions);
}

}  // namespace ludrel::KimiDiscovery

#include "Ludrel/Providers/Kimi/KimiDiscovery.h"

#include <set>

#include "Ludrel/Model/AgentFolder.h"
#include "Ludrel/Model/AgentTraits.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/Md5.h"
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

// The session log of a folder: its event log when it holds anything, else its message log.
std::optional<std::pair<std::string, bool>> mainLog(const std::string& dir) {
    const std::string wire = dir + "/wire.jsonl";
    if (auto fp = FileFingerprint::of(wire); fp && fp->size > 0) return std::pair{wire, true};
    const std::string context = dir + "/context.jsonl";
    if (FS::exists(context)) return std::pair{context, false};
    return std::nullopt;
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

std::vector<Source> sources(const ProviderContext& ctx) {
    std::vector<Source> out;
    const std::string share = shareDir(ctx);
    const std::optional<std::string> model = defaultModelIn(share);
    const std::map<std::string, std::string> dirs = workDirs(share);
    const std::string sessions = share + "/sessions";
    for (const std::string& wdName : FS::children(sessions)) {
        if (wdName.starts_with(".")) continue;
        const std::string wd = sessions + "/" + wdName;
        std::optional<std::string> cwd;
        if (auto it = dirs.find(wdName); it != dirs.end()) cwd = it->second;
        const std::vector<FS::Entry> entries = FS::entries(wd);
        std::set<std::string_view> names;
        for (const FS::Entry& e : entries) names.insert(e.name);
        for (const FS::Entry& e : entries) {
            if (e.name.starts_with(".")) continue;
            const std::string item = wd + "/" + e.name;
            if (e.name.ends_with(".jsonl") && !e.isDir) {
                const std::string id(PathParts::withoutExtension(e.name));
                if (!names.count(id)) out.push_back(Source{item, wd, id, std::nullopt, cwd, false, false, model});
                continue;
            }
            if (e.isSpecial || !FS::isDir(item)) continue;
            if (auto log = mainLog(item)) out.push_back(Source{log->first, item, e.name, std::nullopt, cwd, log->second, false, model});
            const std::string subagents = item + "/subagents";
            for (const std::string& sub : FS::children(subagents)) {
                if (sub.starts_with(".")) continue;
                const std::string subDir = subagents + "/" + sub;
                auto log = mainLog(subDir);
                if (!log) continue;
                std::optional<std::string> subModel = model;
                if (auto meta = readObject(subDir + "/meta.json"))
                    if (const JSONObject* spec = meta->dict("launch_spec"))
                        if (auto m = spec->nonEmpty("effective_model")) subModel = std::move(m);
                out.push_back(Source{log->first, subDir, e.name + "/" + sub, e.name, cwd, log->second, false, subModel});
            }
        }
    }
    const std::string codeSessions = codeDir(ctx) + "/sessions";
    for (const std::string& group : FS::children(codeSessions)) {
        if (group.starts_with(".")) continue;
        const std::string groupDir = codeSessions + "/" + group;
        for (const std::string& session : FS::children(groupDir)) {
            if (session.starts_with(".")) continue;
            const std::string agents = groupDir + "/" + session + "/agents";
            for (const FS::Entry& agent : FS::entries(agents)) {
                if (agent.name.starts_with(".")) continue;
                const std::string dir = agents + "/" + agent.name;
                const std::string wire = dir + "/wire.jsonl";
                if (!FS::exists(wire)) continue;
                const bool main = agent.name == "main";
                out.push_back(Source{wire, dir, main ? session : session + "/" + agent.name,
                                     main ? std::nullopt : std::optional<std::string>(session), std::nullopt, true, true,
                                     std::nullopt});
            }
        }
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
    const std::optional<FileFingerprint> log = FileFingerprint::of(src.path);
    if (!log) return std::nullopt;
    std::string text = log->text() + "|";
    bool first = true;
    for (const char* side : {"/state.json", "/metadata.json", "/meta.json"}) {
        if (!first) text += ',';
        first = false;
        const auto fp = FileFingerprint::of(src.sessionDir + side);
        text += fp ? std::to_string(fp->mtimeMs) + ":" + std::to_string(fp->ctimeNs) : "0";
    }
    return text;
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

// The Claude reader's session actions: the resume command, rename and delete, and the search that
// turns a log's project folder name back into the folder the session ran in.

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "Ludrel/Model/UserDeletions.h"
#include "Ludrel/Providers/Claude/ClaudeProvider.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace {

std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        if (!part.empty()) parts.push_back(part);
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return parts;
}

// File systems a search for a project folder must not wander into: listing them is slow (network,
// FUSE, automounts, which may also block for long) or pointless (kernel pseudo file systems).
bool isAvoidedFileSystem(const std::string& path) {
    struct statfs st {};
    if (::statfs(path.c_str(), &st) != 0) return true;
    switch (static_cast<unsigned long>(st.f_type)) {
    case 0x6969UL:      // NFS
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x65735546UL:  // FUSE
    case 0x0187UL:      // autofs
    case 0x9fa0UL:      // proc
    case 0x62656572UL:  // sysfs
    case 0x1cd1UL:      // devpts
    case 0x73636673UL:  // securityfs
    case 0x27e0ebUL:    // cgroup
    case 0x63677270UL:  // cgroup2
    case 0x64626720UL:  // debugfs
    case 0x74726163UL:  // tracefs
    case 0x564c:        // NCP
    case 0x01021997UL:  // v9fs
    case 0x73757245UL:  // Coda
    case 0x5346414fUL:  // AFS
        return true;
    default:
        return false;
    }
}

std::vector<std::string> listFolderNames(const std::string& folder, bool& ok) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    ok = dir != nullptr;
    if (!dir) return names;
    while (const dirent* e = ::readdir(dir)) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        // Only folders (or links, checked when they match) can lead anywhere.
        if (e->d_type != DT_DIR && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) continue;
        names.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

struct Search {
    std::string top;  // the walk's start, "" for "/"
    int budget;
    std::chrono::steady_clock::time_point deadline;

    std::optional<std::string> walk(const std::string& prefix, std::string_view rest) {
        if (rest.empty()) return prefix.empty() ? std::string("/") : prefix;
        if (budget <= 0 || std::chrono::steady_clock::now() > deadline) return std::nullopt;
        const std::string folder = prefix.empty() ? std::string("/") : prefix;
        bool ok = false;
        const std::vector<std::string> names = listFolderNames(folder, ok);
        if (!ok) return std::nullopt;
        --budget;
        for (const std::string& name : names) {
            const std::string encoded = "-" + ClaudeProvider::encodeProjectDir(name);
            if (rest.substr(0, encoded.size()) != encoded) continue;
            if (rest.size() > encoded.size() && rest[encoded.size()] != '-') continue;
            if (prefix.empty() && (name == "proc" || name == "sys" || name == "dev" || name == "run")) continue;
            const std::string next = prefix + "/" + name;
            if (!FS::isDir(next) || isAvoidedFileSystem(next)) continue;
            if (auto found = walk(next, rest.substr(encoded.size()))) return found;
            if (budget <= 0) return std::nullopt;
        }
        return std::nullopt;
    }
};

}  // namespace

std::string ClaudeProvider::encodeProjectDir(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (size_t i = 0; i < path.size();) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (c < 0x80) {
            const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            out += alnum ? static_cast<char>(c) : '-';
            ++i;
            continue;
        }
        // One "-" per Unicode scalar: skip the continuation bytes of a well-formed sequence.
        size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        size_t j = 1;
        while (j < len && i + j < path.size() && (static_cast<unsigned char>(path[i + j]) & 0xC0) == 0x80) ++j;
        out += '-';
        i += j;
    }
    return out;
}

std::optional<std::string> ClaudeProvider::findDirectory(std::string_view encoded, const FindOptions& options) {
    Search search;
    search.top = options.root == "/" ? std::string() : options.root;
    while (search.top.size() > 1 && search.top.back() == '/') search.top.pop_back();
    search.budget = options.budget;
    search.deadline = std::chrono::steady_clock::now() +
                      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                          std::chrono::duration<double>(std::max(0.0, options.timeLimit)));
    return search.walk(search.top, encoded);
}

std::optional<std::string> ClaudeProvider::resumeDirectory(const SessionSummary& session, const FindOptions& options) {
    const std::vector<std::string_view> parts = components(session.storage.path);
    size_t at = parts.size();
    for (size_t i = parts.size(); i-- > 0;) {
        if (parts[i] == "projects") {
            at = i;
            break;
        }
    }
    if (at == parts.size() || at + 1 >= parts.size()) return session.cwd;
    const std::string_view encoded = parts[at + 1];
    if (session.cwd && encodeProjectDir(*session.cwd) == encoded && FS::isDir(*session.cwd)) return session.cwd;
    if (auto found = findDirectory(encoded, options)) return found;
    return session.cwd;
}

std::optional<std::string> ClaudeProvider::resumeCommandUsing(const SessionSummary& session,
                                                              const FindOptions& options) {
    if (session.parentID || session.removedAt) return std::nullopt;
    std::string command;
    if (session.account()) {
        if (auto r = configRoot(session.storage.path)) command = "CLAUDE_CONFIG_DIR=" + ShellQuote::quote(*r) + " ";
    }
    command += "claude --resume " + ShellQuote::quote(session.nativeID());
    const std::optional<std::string> folder = resumeDirectory(session, options);
    std::optional<std::string_view> view;
    if (folder) view = *folder;
    return ShellQuote::cdAnd(view, command);
}

std::optional<std::string> ClaudeProvider::resumeCommand(const SessionSummary& session) const {
    return resumeCommandUsing(session, FindOptions{});
}

void ClaudeProvider::rename(const SessionSummary& session, const std::string& to, const ProviderContext&) const {
    const std::optional<std::string> name = trimmedNonEmpty(to);
    if (!name) throw ProviderError::failed("Name can't be empty.");
    const std::string title = JSONText::compact(JSONValue(JSONObject{
        {"type", "custom-title"}, {"customTitle", *name}, {"sessionId", session.nativeID()}}));
    const std::string agentName = JSONText::compact(JSONValue(JSONObject{
        {"type", "agent-name"}, {"agentName", *name}, {"sessionId", session.nativeID()}}));
    // Both records in one write: Claude Code may be appending to the same log, and a line of its own
    // must never land between or inside them.
    FS::appendLinePreservingTimes(session.storage.path, title + "\n" + agentName);
}

void ClaudeProvider::delete_(const SessionSummary& session, const ProviderContext&) const {
    const std::string& path = session.storage.path;
    if (session.isRemoved()) {
        UserDeletions::shared().record(path);
        return;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) throw ProviderError::notFound("Session file is already gone.");
    // Recorded only once the log is in the Trash: a refused move must leave the session as it was,
    // so that a later purge by Claude Code still keeps it as a removed record.
    FS::trash(path);
    UserDeletions::shared().record(path);
    if (session.parentID) return;
    // The session's own folder (its sub-agent logs) is "<id>.jsonl" without ".jsonl". Anything else,
    // such as the project folder a hidden ".jsonl" would point at, is left alone.
    static constexpr std::string_view extension = ".jsonl";
    if (path.size() <= extension.size() || path.compare(path.size() - extension.size(), extension.size(), extension) != 0)
        return;
    const std::string folder = path.substr(0, path.size() - extension.size());
    const size_t slash = folder.rfind('/');
    const std::string_view base = slash == std::string::npos ? std::string_view(folder)
                                                             : std::string_view(folder).substr(slash + 1);
    if (base.empty() || base != session.nativeID() || !FS::isDir(folder)) return;
    try {
        FS::trash(folder);
    } catch (const std::exception&) {
        // The log is gone already; a folder left behind costs nothing.
    }
}

}  // namespace ludrel

/*
 * Finds chat logs by walking the development folders and the home folder, and remembers the answer
 * for a while. A call to files looks in a process-wide memo under its lock; on a miss, roots picks
 * the start folders and walk lists them breadth first until a budget runs out. The paths are then
 * merged with the caller's explicit and known ones, checked on disk again and stored back. cached
 * reads the same memo without touching the disk, so it has an answer only after files has run for
 * that key. configuredPaths stands apart and parses the configuration file.
 */
#include "Ludrel/Providers/Aider/AiderDiscovery.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <unordered_set>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::AiderDiscovery {

namespace {

// roots lower-cases these and the names on disk before matching, so the spelling here is free. The
// order matters: walk spends its budget on the earlier names first.
constexpr std::array<std::string_view, 13> kDevRoots = {"Developer", "Projects",     "code", "src",   "git",
                                                        "GitHub",    "workspace",    "IdeaProjects", "dev",
                                                        "repos",     "work",         "Desktop",      "Documents"};
// Matched against lower-cased names, so entries must be lower case. They count directly in the
// home folder only: a "go" folder inside a project is still entered.
constexpr std::array<std::string_view, 11> kHomeSkip = {"library", "applications", "movies",     "music",
                                                        "pictures", "downloads",   "public",     "go",
                                                        "miniconda3", "anaconda3", "opt"};
// Skipped at every depth. Entries must be lower case: "DerivedData" on disk is compared as
// "deriveddata".
constexpr std::array<std::string_view, 13> kSkipNames = {"node_modules", "target",   "dist",        "build",
                                                         "vendor",       "__pycache__", "venv",     "env",
                                                         "pods",         "deriveddata", "bower_components",
                                                         "site-packages", "carthage"};
constexpr std::array<std::string_view, 11> kSkipSuffixes = {".app",       ".photoslibrary", ".xcodeproj", ".xcworkspace",
                                                            ".framework", ".bundle",        ".xcassets",  ".lproj",
                                                            ".noindex",   ".playground",    ".xcframework"};

template <std::size_t N>
bool isOneOf(std::string_view s, const std::array<std::string_view, N>& list) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

struct Memo {
    // The `now` of the context that did the walk, not a steady-clock reading.
    double at = 0;
    std::vector<std::string> files;
};

struct Cache {
    std::mutex lock;
    std::map<std::string, Memo> byKey;

    // A function-local static is built once, on first use, even when several threads arrive
    // together.
    static Cache& shared() {
        static Cache cache;
        return cache;
    }
};

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Opens a folder without following a final symbolic link and without blocking.
DIR* openFolder(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // On success the stream owns the descriptor and closedir closes it; on failure it is still
    // ours, so it is closed here to avoid a leak.
    DIR* dir = ::fdopendir(fd);
    if (!dir) ::close(fd);
    return dir;
}

// The entry's kind from the listing, or from lstat when the listing does not say.
void kindOf(const std::string& folder, const dirent* e, bool& isDir, bool& isFile) {
    isDir = isFile = false;
    unsigned char type = e->d_type;
    if (type == DT_UNKNOWN) {
        struct stat st {};
        const std::string path = folder + "/" + e->d_name;
        // With both flags false the entry stays in the listing but is neither entered nor taken
        // for a log. A symbolic link ends the same way, being neither a directory nor a regular
        // file here.
        if (::lstat(path.c_str(), &st) != 0) return;
        if (S_ISDIR(st.st_mode)) type = DT_DIR;
        else if (S_ISREG(st.st_mode)) type = DT_REG;
    }
    isDir = type == DT_DIR;
    isFile = type == DT_REG;
}

// Leaves the stream open for the caller to close. `folder` is needed just to build a path for
// entries whose kind the listing leaves unknown.
std::vector<DirEntry> listOpen(DIR* dir, const std::string& folder) {
    std::vector<DirEntry> out;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name(e->d_name);
        if (name == "." || name == "..") continue;
        DirEntry entry;
        entry.name = std::string(name);
        kindOf(folder, e, entry.isDir, entry.isFile);
        out.push_back(std::move(entry));
    }
    return out;
}

bool isRegularNoLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Adds a slash only where one is missing, so "/" and "src" give "/src". roots and walk both build
// paths here, which lets walk recognise a root by comparing strings.
std::string joinPath(const std::string& folder, std::string_view name) {
    std::string p = folder;
    if (p.empty() || p.back() != '/') p.push_back('/');
    p.append(name);
    return p;
}

// The value of `key:` on the first line that begins with it.
std::optional<std::string> configValue(std::string_view text, std::string_view key, const std::string& home) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) nl = text.size();
        const std::string_view line = TextClean::trim(text.substr(start, nl - start));
        start = nl + 1;
        // The character after the key must be a colon, so "chat-history-file-old: x" does not
        // answer for "chat-history-file".
        if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != ':') continue;
        std::string_view value = TextClean::trim(line.substr(key.size() + 1));
        // A comment needs a space before its hash: "/logs/a#1.md # mine" gives "/logs/a#1.md".
        if (const std::size_t hash = value.find(" #"); hash != std::string_view::npos)
            value = TextClean::trim(value.substr(0, hash));
        while (!value.empty() && (value.front() == '"' || value.front() == '\'')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == '"' || value.back() == '\'')) value.remove_suffix(1);
        // The first line with the key decides: an empty or relative value ends the search, and
        // later lines with the same key are not tried.
        if (value.empty()) return std::nullopt;
        // Dropping just the tilde keeps the slash: home "/h" and "~/logs/a.md" give
        // "/h/logs/a.md".
        std::string path = value.starts_with("~/") ? home + std::string(value.substr(1)) : std::string(value);
        if (!path.starts_with('/')) return std::nullopt;
        return path;
    }
    return std::nullopt;
}

}  // namespace

Configured configuredPaths(const ProviderContext& ctx) {
    std::string text;
    if (FS::readWhole(ctx.home + "/.aider.conf.yml", text, int64_t{1} << 20)) return {};
    return {configValue(text, "chat-history-file", ctx.home), configValue(text, "input-history-file", ctx.home)};
}

// The separators stay even when a part is missing, so an override and an environment value with
// the same text give different keys. The path lists and limits passed to files are not part of the
// key.
std::string cacheKey(const ProviderContext& ctx) {
    std::string key = ctx.home;
    key += "|";
    if (auto it = ctx.overrides.find(AgentID::aider); it != ctx.overrides.end()) key += it->second;
    key += "|";
    if (auto it = ctx.env.find("AIDER_CHAT_HISTORY_FILE"); it != ctx.env.end()) key += it->second;
    return key;
}

std::vector<DirEntry> readDir(const std::string& folder) {
    DIR* dir = openFolder(folder);
    if (!dir) return {};
    std::vector<DirEntry> out = listOpen(dir, folder);
    ::closedir(dir);
    return out;
}

std::vector<std::string> roots(const std::string& home) {
    std::map<std::string, std::string> byLower;
    // Where the file system holds both "Code" and "code", the one listed last wins, as both share
    // a lower-case key.
    for (const DirEntry& e : readDir(home))
        if (e.isDir) byLower[asciiLowercased(e.name)] = e.name;
    std::vector<std::string> out;
    std::set<std::pair<dev_t, ino_t>> seen;
    for (std::string_view name : kDevRoots) {
        const auto it = byLower.find(asciiLowercased(name));
        if (it == byLower.end()) continue;
        const std::string path = joinPath(home, it->second);
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) continue;
        // Two names that lead to the same device and inode give one root, the one earlier in
        // kDevRoots.
        if (!seen.insert({st.st_dev, st.st_ino}).second) continue;
        out.push_back(path);
    }
    // Home goes after the development folders so that they get the walk's budget first.
    out.push_back(home);
    return out;
}

std::vector<std::string> walk(const std::vector<std::string>& rootList, const std::string& home, const WalkLimits& limits) {
    const std::function<double()> clock = limits.clock ? limits.clock : steadySeconds;
    const double started = clock();
    int64_t count = 0;
    // Shared by all roots, as are the folder count and the start time: a folder reached from one
    // root is not listed again from another.
    std::set<std::pair<dev_t, ino_t>> visited;
    std::vector<std::string> found;
    const std::unordered_set<std::string> rootSet(rootList.begin(), rootList.end());

    for (const std::string& root : rootList) {
        std::deque<std::pair<std::string, int>> queue{{root, 0}};
        while (!queue.empty()) {
            auto [folder, depth] = std::move(queue.front());
            queue.pop_front();
            // Running out of budget is no error: the logs found so far are returned. Folders that
            // fail to open or turn out to be visited count too.
            if (count + 1 > limits.maxFolders) return found;
            ++count;
            // The clock is read at every 32nd folder only, so a walk of fewer than 32 folders is
            // not limited by time.
            if (count % 32 == 0 && clock() - started > limits.maxSeconds) return found;

            DIR* dir = openFolder(folder);
            if (!dir) continue;
            struct stat st {};
            // The identity comes from the open stream, so it belongs to the very folder about to
            // be listed, even if the path has been replaced meanwhile.
            if (::fstat(::dirfd(dir), &st) == 0 && !visited.insert({st.st_dev, st.st_ino}).second) {
                ::closedir(dir);
                continue;
            }
            const bool isHome = folder == home;
            for (const DirEntry& e : listOpen(dir, folder)) {
                // Hidden folders are never entered; among dot names only the chat log itself
                // matters.
                if (e.name.starts_with('.')) {
                    if (e.name.size() == kChatLogName.size() && e.name == kChatLogName && e.isFile)
                        found.push_back(joinPath(folder, e.name));
                    continue;
                }
                // With maxDepth 4, a folder four levels below a root is still listed for a log,
                // but its children are not queued.
                if (depth >= limits.maxDepth || !e.isDir) continue;
                const std::string lower = asciiLowercased(e.name);
                if (isOneOf(lower, kSkipNames)) continue;
                if (isHome && isOneOf(lower, kHomeSkip)) continue;
                if (std::any_of(kSkipSuffixes.begin(), kSkipSuffixes.end(),
                                [&](std::string_view s) { return lower.ends_with(s); }))
                    continue;
                std::string child = joinPath(folder, e.name);
                // A root directly in home has its own turn in the outer loop; queueing it here
                // would spend a folder of the budget on finding it already visited.
                if (isHome && rootSet.count(child)) continue;
                queue.emplace_back(std::move(child), depth + 1);
            }
            ::closedir(dir);
        }
    }
    return found;
}

std::vector<std::string> files(const ProviderContext& ctx, const std::vector<std::string>& known,
                               const std::vector<std::string>& explicitPaths, const std::vector<std::string>& extraRoots,
                               const WalkLimits& limits) {
    const std::string key = cacheKey(ctx);
    Cache& cache = Cache::shared();
    std::optional<std::vector<std::string>> walked;
    {
        std::lock_guard<std::mutex> guard(cache.lock);
        const auto it = cache.byKey.find(key);
        // Young means under 300 seconds: a walk at 1000 serves a call at 1299 but not one at 1300.
        // A stored time ahead of `now`, as after the clock was set back, counts as stale, or the
        // memo could live far too long.
        if (it != cache.byKey.end() && ctx.now - it->second.at < kMemoSeconds && !(it->second.at > ctx.now))
            walked = it->second.files;
    }
    const bool fresh = walked.has_value();
    if (!fresh) {
        std::vector<std::string> rootList = roots(ctx.home);
        rootList.insert(rootList.end(), extraRoots.begin(), extraRoots.end());
        walked = walk(rootList, ctx.home, limits);
    }

    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    auto consider = [&](const std::vector<std::string>& list) {
        for (const std::string& p : list) {
            // A path is marked as seen before the disk check, so one that fails is not checked
            // again when a later list repeats it. The order of the three calls below sets the
            // order of the answer.
            if (!seen.insert(p).second) continue;
            if (isRegularNoLink(p)) out.push_back(p);
        }
    };
    consider(explicitPaths);
    consider(*walked);
    consider(known);

    {
        std::lock_guard<std::mutex> guard(cache.lock);
        double at = ctx.now;
        if (fresh) {
            // Reusing the memo keeps the time of the walk behind it; storing `now` would let
            // frequent calls put off the next walk forever.
            if (auto it = cache.byKey.find(key); it != cache.byKey.end()) at = it->second.at;
        }
        // The merged list is stored, so a later hit starts from the explicit and known paths too,
        // and logs deleted since drop out.
        cache.byKey[key] = Memo{at, out};
    }
    return out;
}

std::optional<std::vector<std::string>> cached(const ProviderContext& ctx) {
    Cache& cache = Cache::shared();
    std::lock_guard<std::mutex> guard(cache.lock);
    const auto it = cache.byKey.find(cacheKey(ctx));
    if (it == cache.byKey.end()) return std::nullopt;
    // Returned as a copy, since the lock is released on return and another thread may then replace
    // the entry.
    return it->second.files;
}

}  // namespace ludrel::AiderDiscovery

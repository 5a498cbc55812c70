/*
 * Finds the folder path behind a SHA-256 name by hashing likely paths and comparing. matchRoot
 * tests given candidates and their ancestors and keeps no state, while HashIndex remembers hits
 * and misses across calls. resolve answers from those maps first, then searches home, the
 * candidates and finally a walk of home, and stores the outcome. One mutex guards both maps and is
 * not held during the search.
 */
#include "Ludrel/Providers/Gemini/GeminiLayout.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <sstream>

#include "Ludrel/Util/AppendMark.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/Sha256.h"

namespace ludrel::GeminiLayout {

namespace {

// Matched by exact name at every depth of the walk, so that large generated trees do not use up
// its budget.
const std::set<std::string>& skipNames() {
    static const std::set<std::string> names = {"node_modules", "build",       "dist",        "target", "vendor",
                                                "Pods",         "DerivedData", "__pycache__", "venv"};
    return names;
}

// The hash depends on each byte, so "/a/b/" and "/a/b" would give different names. A lone "/" is
// kept.
std::string stripTrailingSlashes(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// "/a/b" gives "/a" and "/a" gives "/". A path without a slash comes back unchanged, which
// matchRoot uses as its sign to stop climbing.
std::string parentOf(const std::string& p) {
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) return p;
    if (slash == 0) return "/";
    return p.substr(0, slash);
}

}  // namespace

bool isHash(std::string_view name) {
    if (name.size() != 64) return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::optional<std::string> matchRoot(const std::optional<std::string>& hash, const std::vector<std::string>& candidates) {
    if (!hash || !isHash(*hash)) return std::nullopt;
    std::set<std::string> seen;
    for (const auto& candidate : candidates) {
        // Passes over an empty path and "/".
        if (candidate.size() < 2) continue;
        std::string p = candidate;
        for (;;) {
            // Candidates often share ancestors, and `seen` spares hashing them again: for "/h/u/a"
            // and "/h/u/b", "/h/u" and "/h" are hashed once. The climb ends before "/" is tried.
            if (seen.insert(p).second && Sha256::hex(p) == *hash) return p;
            std::string parent = parentOf(p);
            if (parent == p || parent.size() <= 1) break;
            p = std::move(parent);
        }
    }
    return std::nullopt;
}

HashIndex& HashIndex::shared() {
    static HashIndex index;
    return index;
}

void HashIndex::clear() {
    std::lock_guard guard(lock_);
    known_.clear();
    misses_.clear();
}

std::map<std::string, std::string> HashIndex::resolve(const std::set<std::string>& names, const std::vector<std::string>& candidates,
                                                      const std::string& home, double now) {
    uint64_t stamp = AppendMark::kOffsetBasis;
    // The length plus one takes in the string's closing zero byte, which separates the paths:
    // {"ab", "c"} and {"a", "bc"} get different input. The order of the candidates counts too.
    for (const auto& c : candidates) stamp = AppendMark::fnv(std::string_view(c.data(), c.size() + 1), stamp);

    std::map<std::string, std::string> answer;
    std::set<std::string> unresolved;
    {
        // The lock covers just the lookup, so a slow walk does not block other threads. Two
        // threads may then search for the same name at once, and both store their result below.
        std::lock_guard guard(lock_);
        for (const auto& name : names) {
            if (auto it = known_.find(name); it != known_.end()) {
                answer.emplace(name, it->second);
                continue;
            }
            // A miss is trusted only while it is recent and the CLI's files name the same folders.
            if (auto it = misses_.find(name); it != misses_.end() && now - it->second.at < missLifetime && now >= it->second.at &&
                                              it->second.candidates == stamp)
                continue;
            unresolved.insert(name);
        }
    }
    if (unresolved.empty()) return answer;

    std::map<std::string, std::string> found;
    // Returns true once each unresolved name has a path, which ends the search early. When a path
    // comes up twice, the first entry stays.
    auto consider = [&](const std::string& raw) {
        const std::string p = stripTrailingSlashes(raw);
        const std::string h = Sha256::hex(p);
        if (unresolved.count(h)) found.emplace(h, p);
        return found.size() == unresolved.size();
    };
    // Cheapest sources first: home, then the candidates themselves (not their parents), and the
    // disk walk only if a name is still open.
    bool done = consider(home);
    for (size_t i = 0; !done && i < candidates.size(); ++i) done = consider(candidates[i]);
    if (!done)
        for (const auto& p : walk(home, walkBudget))
            if (consider(p)) break;

    std::lock_guard guard(lock_);
    for (const auto& name : unresolved) {
        if (auto it = found.find(name); it != found.end()) {
            known_[name] = it->second;
            // A name that is found must lose its old miss, so that it stands in one map only.
            misses_.erase(name);
            answer.emplace(name, it->second);
        } else {
            // Records the time passed in by the caller, so the lifetime runs from the start of
            // this search, and renews any expired miss.
            misses_[name] = Miss{now, stamp};
        }
    }
    return answer;
}

std::set<std::string> HashIndex::protectedTops(const std::string& home) {
    std::set<std::string> tops = {"Desktop", "Documents", "Downloads", "Music", "Pictures", "Public", "Templates", "Videos", "snap"};
    // Lines such as XDG_DOCUMENTS_DIR="$HOME/Dokumente"; only folders directly below home matter.
    std::ifstream in(home + "/.config/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        if (!line.starts_with("XDG_")) continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        std::string rest;
        if (value.starts_with("$HOME/")) rest = value.substr(6);
        else if (value.starts_with(home + "/")) rest = value.substr(home.size() + 1);
        else continue;
        rest = stripTrailingSlashes(rest);
        // "$HOME/Dokumente/" adds "Dokumente". "$HOME/" leaves nothing and "$HOME/a/b" is nested,
        // so neither adds a name.
        if (!rest.empty() && rest.find('/') == std::string::npos) tops.insert(rest);
    }
    return tops;
}

std::vector<std::string> HashIndex::walk(const std::string& home, int64_t budget) {
    std::vector<std::string> result;
    const std::set<std::string> tops = protectedTops(home);
    std::deque<std::pair<std::string, int>> queue;
    queue.emplace_back(home, 0);
    // The budget is tested between folders, not between children: at 7999 of 8000, a folder with
    // 50 children still brings the result to 8049.
    while (!queue.empty() && static_cast<int64_t>(result.size()) < budget) {
        auto [folder, depth] = std::move(queue.front());
        queue.pop_front();
        // Home has depth 0, so folders at depth 2 are the last ones opened. Their children are
        // listed at depth 3 but not entered.
        if (depth >= walkDepth) continue;
        DIR* d = ::opendir(folder.c_str());
        if (!d) continue;
        const int dfd = ::dirfd(d);
        std::vector<std::string> children;
        while (dirent* e = ::readdir(d)) {
            std::string_view name = e->d_name;
            if (name.empty() || name.front() == '.') continue;
            if (depth == 0 && tops.count(std::string(name))) continue;
            if (skipNames().count(std::string(name))) continue;
            bool isFolder = false;
            if (e->d_type == DT_DIR) {
                isFolder = true;
            } else if (e->d_type == DT_UNKNOWN) {
                // Some file systems give no entry type, so the entry is checked itself. Not
                // following links keeps the walk from looping or leaving home.
                struct stat st {};
                isFolder = ::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
            }
            if (isFolder) children.emplace_back(name);
        }
        ::closedir(d);
        // readdir promises no order; sorting makes the walk, and what the budget cuts off,
        // repeatable.
        std::sort(children.begin(), children.end());
        for (auto& name : children) {
            // Avoids "//name" when home is "/", since such a path would hash differently.
            std::string path = folder == "/" ? "/" + name : folder + "/" + name;
            result.push_back(path);
            queue.emplace_back(std::move(path), depth + 1);
        }
    }
    return result;
}

}  // namespace ludrel::GeminiLayout

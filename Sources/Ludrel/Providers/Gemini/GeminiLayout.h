#pragma once
// How the CLI names the project folders under its temporary roots, and the search for the working
// folder a hash names (GeminiProjects finds the folders).
//
// The CLI names a project's folder by a short name (kept in its registry "projects.json" and in a
// ".project_root" marker) or by the SHA-256 of the working folder's path. A hash cannot be reversed,
// so candidate folders are hashed: those the CLI's own files name, the home folder and a bounded
// walk of it. `HashIndex::shared()` remembers what it found for the life of the process, and what
// it did not find for a few minutes or until the candidate folders change, so a project created
// after a failed search is found at a later scan.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ludrel {

struct GeminiProjectDir {
    std::string path;
    std::optional<std::string> cwd;
    bool operator==(const GeminiProjectDir&) const = default;
};

namespace GeminiLayout {

// Exactly 64 characters of 0-9 and a-f.
bool isHash(std::string_view name);

// The first candidate, or folder above one, whose hash is `hash`; none for a name that is not a hash.
std::optional<std::string> matchRoot(const std::optional<std::string>& hash, const std::vector<std::string>& candidates);

class HashIndex {
public:
    static constexpr int64_t walkBudget = 8000;  // folders listed by one walk
    static constexpr int walkDepth = 3;          // levels below home
    static constexpr double missLifetime = 300;  // seconds a failed search is not repeated

    static HashIndex& shared();

    // The names resolved, by the index or by one search over home, the candidates and the walk.
    // `now` is seconds since 1970 (the clock of the misses).
    std::map<std::string, std::string> resolve(const std::set<std::string>& names, const std::vector<std::string>& candidates,
                                               const std::string& home, double now);

    // Breadth-first folders one to three levels below home, skipping hidden folders, symbolic links,
    // the user folders at the top of home and build and dependency folders at every depth. Stops
    // listing once `budget` folders are found (the last folder's children are all kept).
    static std::vector<std::string> walk(const std::string& home, int64_t budget);
    // The folder names the walk does not enter directly below home: the XDG user folders of
    // "~/.config/user-dirs.dirs", their default names, and "snap".
    static std::set<std::string> protectedTops(const std::string& home);

    // Forgets everything (tests).
    void clear();

private:
    struct Miss {
        double at = 0;
        uint64_t candidates = 0;  // hash of the candidate list that failed
    };
    std::mutex lock_;
    std::map<std::string, std::string> known_;
    std::map<std::string, Miss> misses_;
};

}  // namespace GeminiLayout
}  // namespace ludrel

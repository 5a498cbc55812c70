#pragma once
// The project folders of Gemini-style temporary roots as one scan's pass finds them, and the
// working folder each belongs to (GeminiLayout tells how the CLI names them).
//
// Each root is held as a WatchedPass (its own stat taken afresh), and each project folder is
// stat'ed through the root's watch, as the items a reader examines below it then are: a rescan of
// unchanged folders takes their stats from memory, where a stat of every project folder, marker and
// log by its whole path was most of its time. A folder that cannot be watched has each item
// stat'ed every time. A project's ".project_root" marker is read again only when its stat moves;
// the registry and the trusted folders are read at every pass (one failed open each where the CLI
// wrote none).
//
// Hold one for one pass only (WatchedPass).

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Providers/Gemini/GeminiLayout.h"
#include "Ludrel/Providers/Kit/WatchedPass.h"
#include "Ludrel/Util/RecentWrites.h"
#include "Ludrel/Util/WatchedStats.h"

namespace ludrel {

class GeminiProjects {
public:
    struct Project {
        GeminiProjectDir dir;
        std::string name;                        // the folder's name in its root
        const WatchedPass* pass = nullptr;       // its root's
        WatchedStats::Folder* folder = nullptr;  // the folder as watched; none when it is not
        struct stat status {};                   // links followed
    };

    // Takes in the changes `stats` was told of, then finds the projects: roots in order, names
    // ascending within a root, names beginning "." and "bin" skipped, a folder linked under a second
    // name read once. The working folder comes from ".project_root", else the registry's short
    // names, else (hash names) from the hash index. A marker written within `recent`, the window of
    // recent writes taken before the pass's stats, is read but not remembered.
    GeminiProjects(const std::vector<std::string>& tmpRoots, const std::optional<std::string>& registry,
                   const std::optional<std::string>& trusted, const std::string& home, WatchedStats& stats,
                   const RecentWrites& recent = RecentWrites::now());
    GeminiProjects(const GeminiProjects&) = delete;
    GeminiProjects& operator=(const GeminiProjects&) = delete;

    const std::vector<Project>& projects() const { return projects_; }
    // The projects' folders and working folders alone.
    std::vector<GeminiProjectDir> dirs() const;

private:
    std::vector<std::unique_ptr<WatchedPass>> passes_;
    std::vector<Project> projects_;
};

}  // namespace ludrel

#include "Ludrel/Providers/Gemini/GeminiProjects.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/FolderVisits.h"
#include "Ludrel/Util/RecentWrites.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace {

std::string geminiProjectsParentOf(const std::string& p) {
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) return p;
    if (slash == 0) return "/";
    return p.substr(0, slash);
}

// The marker file's text: small, regular, read without blocking.
std::optional<std::string> geminiProjectsReadMarker(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::string bytes;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= 65536) {
        bytes.resize(static_cast<size_t>(st.st_size));
        ssize_t n = ::read(fd, bytes.data(), bytes.size());
        bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    }
    ::close(fd);
    return trimmedNonEmpty(bytes);
}

// The text of every marker read, by its path, with the stamp its stat had before the read: a
// marker whose stat still has that stamp (written, replaced or touched, it has another) holds the
// same text. An open, a stat and a read of each project's marker were a fifth of a rescan's calls.
struct GeminiProjectsMarker {
    FileFingerprint stamp;
    std::optional<std::string> text;
};

std::optional<std::string> geminiProjectsMarkerText(const std::string& path, const struct stat& status, const RecentWrites& recent) {
    static std::mutex lock;
    // Leaked on purpose, as the stats are: a scan on another thread may still read it at exit.
    static auto* read = new std::unordered_map<std::string, GeminiProjectsMarker>();
    const FileFingerprint stamp = FileFingerprint::of(status);
    {
        std::lock_guard guard(lock);
        if (auto it = read->find(path); it != read->end() && it->second.stamp == stamp) return it->second.text;
    }
    std::optional<std::string> text = geminiProjectsReadMarker(path);
    // A marker written within the window of recent writes has a stamp a write to come may share:
    // what was read of it is not kept.
    if (recent.holdOf(status)) return text;
    std::lock_guard guard(lock);
    (*read)[path] = GeminiProjectsMarker{stamp, text};
    return text;
}

}  // namespace

GeminiProjects::GeminiProjects(const std::vector<std::string>& tmpRoots, const std::optional<std::string>& registry,
                               const std::optional<std::string>& trusted, const std::string& home, WatchedStats& stats,
                               const RecentWrites& recent) {
    stats.refresh();
    std::vector<std::string> candidates;
    std::map<std::string, std::string> shortNames;
    if (registry)
        if (auto json = FS::readJSON(*registry); json && json->object())
            if (const JSONObject* projects = json->object()->dict("projects"))
                for (const auto& [path, name] : *projects) {
                    candidates.push_back(path);
                    if (const std::string* s = name.string()) shortNames.emplace(*s, path);
                }
    if (trusted)
        if (auto json = FS::readJSON(*trusted); json && json->object())
            for (const auto& [path, value] : *json->object()) {
                candidates.push_back(path);
                candidates.push_back(geminiProjectsParentOf(path));
            }

    std::vector<size_t> pending;
    FolderVisits visits;  // a project folder linked under a second name is read once
    for (const auto& root : tmpRoots) {
        struct stat rootStatus {};
        if (::stat(root.c_str(), &rootStatus) != 0 || !S_ISDIR(rootStatus.st_mode)) continue;
        const WatchedPass& pass = *passes_.emplace_back(std::make_unique<WatchedPass>(root, rootStatus, stats));
        const FS::Listing listed = FS::listing(root, rootStatus);
        std::vector<std::string_view> names;
        names.reserve(listed->size());
        for (const FS::Entry& e : *listed) names.push_back(e.name);
        std::sort(names.begin(), names.end());
        for (const std::string_view name : names) {
            if (name.starts_with(".") || name == "bin") continue;
            Project project{.dir = {root + "/" + std::string(name), std::nullopt}, .name = std::string(name), .pass = &pass};
            const WatchedStats::Status found = pass.statFolder(pass.top(), name, project.name, &project.folder);
            if (found.error != 0 || !S_ISDIR(found.status.st_mode) || !visits.enter(found.status)) continue;
            project.status = found.status;
            const WatchedStats::Status marker = pass.stat(project.folder, ".project_root", project.name + "/.project_root");
            if (marker.error == 0) project.dir.cwd = geminiProjectsMarkerText(project.dir.path + "/.project_root", marker.status, recent);
            if (!project.dir.cwd)
                if (auto it = shortNames.find(project.name); it != shortNames.end()) project.dir.cwd = it->second;
            if (!project.dir.cwd && GeminiLayout::isHash(name)) pending.push_back(projects_.size());
            projects_.push_back(std::move(project));
        }
    }
    if (!pending.empty()) {
        std::set<std::string> names;
        for (size_t i : pending) names.insert(projects_[i].name);
        const double now = static_cast<double>(::time(nullptr));
        auto found = GeminiLayout::HashIndex::shared().resolve(names, candidates, home, now);
        for (size_t i : pending)
            if (auto it = found.find(projects_[i].name); it != found.end()) projects_[i].dir.cwd = it->second;
    }
}

std::vector<GeminiProjectDir> GeminiProjects::dirs() const {
    std::vector<GeminiProjectDir> out;
    out.reserve(projects_.size());
    for (const Project& p : projects_) out.push_back(p.dir);
    return out;
}

}  // namespace ludrel

/*
 * Walks one folder tree through the kept stats. open() makes the direct stat of the top and builds
 * the pass from it, and the constructor registers that folder as a watched root. From there a
 * caller goes down level by level: the handle folder() gives back for one folder is the `outer` or
 * `in` of the calls for what lies in it. find() does the same descent by itself, and a null handle
 * travels down it like any other.
 */
#include "Ludrel/Providers/Kit/WatchedPass.h"

#include <memory>
#include <vector>

namespace ludrel {

// `top` is moved from first, so the later initialisers read top_; that needs top_ declared before
// base_ and watched_ in the class.
WatchedPass::WatchedPass(std::string top, const struct stat& status, WatchedStats& stats)
    : top_(std::move(top)), status_(status), base_(top_), stats_(stats), watched_(stats.root(top_, status)) {}

FS::Listing WatchedPass::open(const std::string& top, WatchedStats& stats, std::optional<WatchedPass>& pass) {
    struct stat status {};
    if (::stat(top.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        // The shared empty listing lets callers loop without a null check. `pass` is left as it
        // came in, so one passed in empty and still empty afterwards tells "no folder" from "a
        // folder with no items".
        static const FS::Listing none = std::make_shared<const std::vector<FS::Entry>>();
        return none;
    }
    pass.emplace(top, status, stats);
    // The listing and the watched root come from the same status, so both speak of the same
    // folder.
    return FS::listing(top, status);
}

FS::Listing WatchedPass::folder(WatchedStats::Folder* outer, std::string_view name, const std::string& relative,
                                WatchedStats::Folder** inner) const {
    const WatchedStats::Status found = statFolder(outer, name, relative, inner);
    static const struct stat none {};  // lists nothing, as no folder
    return FS::listing(top_ + "/" + relative, found.error == 0 ? found.status : none);
}

WatchedStats::Status WatchedPass::statFolder(WatchedStats::Folder* outer, std::string_view name, const std::string& relative,
                                            WatchedStats::Folder** inner) const {
    return stats_.statFolder(outer, name, base_, relative.c_str(), inner);
}

WatchedStats::Folder* WatchedPass::watched(WatchedStats::Folder* outer, std::string_view name, const std::string& relative) const {
    if (!outer) return nullptr;
    WatchedStats::Folder* inner = nullptr;
    statFolder(outer, name, relative, &inner);
    return inner;
}

WatchedStats::Status WatchedPass::stat(WatchedStats::Folder* in, std::string_view name, const std::string& relative) const {
    return stats_.stat(in, name, base_, relative.c_str());
}

std::optional<std::string> WatchedPass::stamp(WatchedStats::Folder* in, std::string_view name, const std::string& relative,
                                              const RecentWrites* recent) const {
    const WatchedStats::Status found = stat(in, name, relative);
    if (found.error != 0) return std::nullopt;
    return recent ? recent->stamp(found.status) : FileFingerprint::of(found.status).text();
}

std::vector<WatchedPass::Found> WatchedPass::find(int maxDepth, bool includeHidden,
                                                  const std::function<bool(std::string_view name)>& accept) const {
    std::vector<Found> out;
    // Starts from the status given at construction, so the top is not stat'ed again.
    findIn(FS::listing(top_, status_), watched_, std::string(), 0, maxDepth, includeHidden, accept, out);
    return out;
}

void WatchedPass::findIn(const FS::Listing& listed, WatchedStats::Folder* folder, const std::string& relative, int depth,
                         int maxDepth, bool includeHidden, const std::function<bool(std::string_view name)>& accept,
                         std::vector<Found>& out) const {
    // With `relative` "a/b" the file "a/b/c.json" has its name at 4; directly in the top it starts
    // at 0.
    const size_t nameAt = relative.empty() ? 0 : relative.size() + 1;
    for (const FS::Entry& e : *listed) {
        if (!includeHidden && e.name.starts_with('.')) continue;
        std::string path = relative.empty() ? e.name : relative + "/" + e.name;
        if (e.isDir) {
            // With maxDepth 1 the files of the top and of "a" are found, while "a/b" is neither
            // stat'ed nor listed.
            if (depth + 1 > maxDepth) continue;
            WatchedStats::Folder* inner = nullptr;
            // `this->` is needed because the parameter `folder` hides the method.
            const FS::Listing below = this->folder(folder, e.name, path, &inner);
            findIn(below, inner, path, depth + 1, maxDepth, includeHidden, accept, out);
            continue;
        }
        // An offset, unlike a view into `relative`, stays right when the vector grows and moves
        // its strings.
        if (accept(e.name)) out.push_back(Found{folder, std::move(path), nameAt});
    }
}

}  // namespace ludrel

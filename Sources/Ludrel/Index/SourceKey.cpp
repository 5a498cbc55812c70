/*
 * Tries a key against the disk, whole first, then cut at each "#" from the left.
 */
#include "Ludrel/Index/SourceKey.h"

#include <sys/stat.h>

namespace ludrel::SourceKey {

std::string file(std::string_view key) {
    struct stat st {};
    std::string path(key);
    if (::lstat(path.c_str(), &st) == 0) return path;
    const size_t first = key.find('#');
    for (size_t hash = first; hash != std::string_view::npos; hash = key.find('#', hash + 1)) {
        path.assign(key.substr(0, hash));
        if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return path;
    }
    // Without a "#", `first` is npos and substr returns the whole key.
    return std::string(key.substr(0, first));
}

}  // namespace ludrel::SourceKey

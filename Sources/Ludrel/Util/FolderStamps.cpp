/*
 * Examines items folder by folder: status() cuts a path at its last slash and open() takes the
 * folder part, returning at once when that folder is already held. open() leaves a descriptor, an
 * errno or a sorted list of names, from which status() and enter() answer. closeFolder() resets
 * these before another folder is taken.
 */
#include "Ludrel/Util/FolderStamps.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ludrel {

void FolderStamps::open(std::string_view folder) {
    if (open_ && folder == folder_) return;
    closeFolder();
    folder_.assign(folder);
    open_ = true;
    if (byListing_) {
        struct stat st;
        isFolder_ = statPath(folder_, st) == 0 && S_ISDIR(st.st_mode);
        if (!isFolder_) return;
        listing_ = FS::listing(folder_, st);
        for (const FS::Entry& e : *listing_) listed_.push_back(e.name);
        std::sort(listed_.begin(), listed_.end());
        return;
    }
    const char* below = base_ ? base_->below(folder_) : nullptr;
    const int from = below ? base_->fd() : -1;
    fd_ = from >= 0 ? ::openat(from, below, O_PATH | O_DIRECTORY | O_CLOEXEC) : ::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    openError_ = fd_ < 0 ? errno : 0;
}

bool FolderStamps::enter(const std::string& folder) {
    open(folder);
    if (byListing_) return isFolder_;
    if (fd_ >= 0) return true;
    // Gone, or no folder; anything else (out of descriptors) the stat of the path answers.
    if (openError_ == ENOENT || openError_ == ENOTDIR) return false;
    struct stat st;
    return statPath(folder, st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<struct stat> FolderStamps::status(const std::string& path) {
    struct stat st;
    const std::size_t slash = path.rfind('/');
    // "a", "/a" and "a/b/" do not split into a folder and a name, so the whole path is examined
    // and the held folder stays.
    if (slash == std::string::npos || slash == 0 || slash + 1 == path.size()) {
        if (statPath(path, st) != 0) return std::nullopt;
        return st;
    }
    open(std::string_view(path.data(), slash));
    const char* name = path.c_str() + slash + 1;
    if (!listed_.empty() && !std::binary_search(listed_.begin(), listed_.end(), std::string_view(name))) {
        errno = ENOENT;
        return std::nullopt;
    }
    // By listing, fd_ stays -1, so a listed item goes by its path, as does one whose folder failed
    // to open.
    const int failed = fd_ < 0 ? statPath(path, st) : ::fstatat(fd_, name, &st, 0);
    if (failed != 0) return std::nullopt;
    return st;
}

void FolderStamps::closeFolder() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    openError_ = 0;
    isFolder_ = false;
    open_ = false;
    // The views point into the listing's names, so they go before it does.
    listed_.clear();
    listing_.reset();
}

}  // namespace ludrel

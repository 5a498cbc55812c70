/*
 * Stats items relative to a lazily opened folder descriptor, falling back to the whole path. The
 * descriptor is published once through an atomic, failure included, so a failed open is not
 * retried.
 */
#include "Ludrel/Util/OpenFolder.h"

#include <fcntl.h>
#include <unistd.h>

namespace ludrel {

OpenFolder::~OpenFolder() {
    if (const int fd = fd_.load(std::memory_order_acquire); fd >= 0) ::close(fd);
}

int OpenFolder::fd() const {
    int fd = fd_.load(std::memory_order_acquire);
    if (fd != kUnopened) return fd;
    const int opened = ::open(path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);  // -1 on a failure
    // When this fails, fd receives the winner's value, which is returned below.
    if (fd_.compare_exchange_strong(fd, opened, std::memory_order_acq_rel)) return opened;
    if (opened >= 0) ::close(opened);  // another thread opened it first
    return fd;
}

const char* OpenFolder::below(const std::string& path) const {
    // The slash test keeps "/ab/c" from counting as below "/a".
    if (path_.empty() || path.size() <= path_.size() + 1 || path[path_.size()] != '/' || !path.starts_with(path_)) return nullptr;
    return path.c_str() + path_.size() + 1;
}

int OpenFolder::stat(const std::string& path, struct stat& out) const {
    const char* rest = below(path);
    const int folder = rest ? fd() : -1;
    if (folder < 0) return ::stat(path.c_str(), &out);
    return ::fstatat(folder, rest, &out, 0);
}

}  // namespace ludrel

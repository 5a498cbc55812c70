#include "Support/HomeCopy.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>

#include "Support/TreeCopy.h"

namespace corvane::testing {

namespace fs = std::filesystem;

void copyHome(const fs::path& from, const fs::path& to, double time) {
    ludrel::testing::copyTree(from, to);
    timespec when{};
    when.tv_sec = time_t(std::floor(time));
    when.tv_nsec = long((time - std::floor(time)) * 1e9);
    const timespec both[2] = {when, when};
    // After the whole copy: setting a time changes no folder's time, making a file in a folder does.
    for (const auto& entry : fs::recursive_directory_iterator(to))
        ::utimensat(AT_FDCWD, entry.path().c_str(), both, AT_SYMLINK_NOFOLLOW);
    ::utimensat(AT_FDCWD, to.c_str(), both, 0);
}

}  // namespace corvane::testing

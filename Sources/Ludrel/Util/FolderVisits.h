#pragma once
// The folders one walk over another program's files has entered, by device and inode, so that a
// folder reached again through a symbolic link (to itself, to a folder above it, or to a sibling)
// is walked once: a link loop neither runs on nor makes a session count twice.

#include <sys/stat.h>
#include <sys/types.h>

#include <set>
#include <string>
#include <utility>

namespace ludrel {

class FolderVisits {
public:
    // True the first time the folder (links followed) is entered; false when this walk entered it
    // before, or when it cannot be examined.
    bool enter(const std::string& folder);
    // The same for a folder already stat'ed (links followed).
    bool enter(const struct stat& status);

private:
    std::set<std::pair<dev_t, ino_t>> entered_;
};

}  // namespace ludrel

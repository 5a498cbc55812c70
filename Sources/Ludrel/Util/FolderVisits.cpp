/*
 * Both overloads end in one set insertion, whose result is the answer; a failed stat records
 * nothing.
 */
#include "Ludrel/Util/FolderVisits.h"

#include <sys/stat.h>

namespace ludrel {

bool FolderVisits::enter(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return false;
    return enter(st);
}

bool FolderVisits::enter(const struct stat& st) { return entered_.emplace(st.st_dev, st.st_ino).second; }

}  // namespace ludrel

#include "Ludrel/Providers/Kit/ResumableJSONL.h"

#include "Ludrel/Util/FS.h"

namespace ludrel::ResumableJSONL::detail {

uint64_t inodeOf(const std::string& path) {
    auto fingerprint = FileFingerprint::of(path);
    return fingerprint ? fingerprint->inode : 0;
}

}  // namespace ludrel::ResumableJSONL::detail

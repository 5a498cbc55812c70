#include "Ludrel/Model/TranscriptCursor.h"

#include "Ludrel/Util/Peek.h"
#include "Ludrel/Util/FS.h"

namespace ludrel {

TranscriptCursor::TranscriptCursor(std::string path, int64_t offset, uint64_t inode,
                                   std::shared_ptr<const std::any> state)
    : path_(std::move(path)), offset_(offset), inode_(inode), state_(std::move(state)) {
    tail_ = Peek::bytesBefore(offset_, tailSize, path_).value_or(std::string());
}

bool TranscriptCursor::fileStillMatches() const {
    auto fingerprint = FileFingerprint::of(path_);
    if (!fingerprint || fingerprint->inode != inode_ || fingerprint->size < offset_) return false;
    // A tail that could not be read when the cursor was made is empty: then only the file's being
    // readable up to the offset is required.
    auto bytes = Peek::bytesBefore(offset_, static_cast<int64_t>(tail_.size()), path_);
    return bytes && *bytes == tail_;
}

}  // namespace ludrel

/*
 * Takes the append mark when a cursor is made and tests it against the file again before the
 * cursor's state is used.
 */
#include "Ludrel/Model/TranscriptCursor.h"

#include "Ludrel/Util/FS.h"

namespace ludrel {

TranscriptCursor::TranscriptCursor(std::string path, int64_t offset, uint64_t inode,
                                   std::shared_ptr<Held> state)
    : path_(std::move(path)), offset_(offset), inode_(inode), state_(std::move(state)) {
    mark_ = AppendMark::of(path_, offset_);
}

bool TranscriptCursor::fileStillMatches() const {
    auto fingerprint = FileFingerprint::of(path_);
    // A file shorter than the offset fails here, before the mark is looked at.
    if (!fingerprint || fingerprint->inode != inode_ || fingerprint->size < offset_) return false;
    return AppendMark::holds(mark_, path_, offset_);
}

}  // namespace ludrel

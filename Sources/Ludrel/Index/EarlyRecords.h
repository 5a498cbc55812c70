#pragma once
// The index records of an agent's sources encoded as their parses end, on the thread that parsed
// each, so that the save after a scan has them at hand: encoded at the save, the records of a first
// scan of thousands of logs were most of the time the process ran past its last parse, on cores the
// parses had left idle as they ended. A record is used only for the very source it was encoded from
// (the same key and fingerprint, the very summaries and resume record, shared, as StoredFile tells
// a stored record); a source changed since (an edit, a resume record dropped) is encoded again by
// the save, so an early record is never a stale one.
//
// Thread-safe: parses on several workers add records while a save of the agent may look them up.

#include <memory>
#include <string>
#include <unordered_map>

#include "Ludrel/Model/CachedSource.h"
#include "Ludrel/Util/BinaryPlist.h"
#include "Ludrel/Util/ThreadSafety.h"

namespace ludrel {

class EarlyRecords {
public:
    // Encodes the source's record now, framed as a data object of the index file's list (one item),
    // and keeps it in place of any earlier record of its key. A source that cannot be encoded is left
    // to the save, which reports why.
    void encode(const CachedSource& source);

    // The record encoded from `source` itself, framed; none when there is none, or the source changed
    // since it was encoded. It stays whole while held, whatever is added after.
    std::shared_ptr<const Plist::FramedItems> find(const CachedSource& source) const;

    std::size_t size() const;

private:
    struct Entry {
        std::string fingerprint;
        CopyOnWrite<std::vector<SessionSummary>> summaries;
        ResumeRecord resume;
        Plist::FramedItems framed;
    };

    mutable Mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<const Entry>> entries_ LUDREL_GUARDED_BY(mutex_);
};

}  // namespace ludrel

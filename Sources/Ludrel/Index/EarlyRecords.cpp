/*
 * Keeps encoded records by source key and returns one only while the source still matches what was
 * encoded. Encoding and comparing happen outside the mutex, which covers just the map.
 */
#include "Ludrel/Index/EarlyRecords.h"

#include <exception>
#include <utility>

#include "Ludrel/Index/StoredFile.h"

namespace ludrel {

void EarlyRecords::encode(const CachedSource& source) {
    auto entry = std::make_shared<Entry>();
    try {
        StoredFile::encodeFramed(source, entry->framed);
    } catch (const std::exception&) {
        // An earlier record of the key stays in the map; `find` compares it before use.
        return;  // encoded again by the save, which reports it
    }
    entry->fingerprint = source.fingerprint;
    entry->summaries = source.summaries;
    entry->resume = source.resume;
    MutexLock lock(mutex_);
    entries_.insert_or_assign(source.key, std::move(entry));
}

std::shared_ptr<const Plist::FramedItems> EarlyRecords::find(const CachedSource& source) const {
    std::shared_ptr<const Entry> entry;
    {
        MutexLock lock(mutex_);
        const auto it = entries_.find(source.key);
        if (it == entries_.end()) return nullptr;
        entry = it->second;
    }
    // Two empty values match even when they share no storage.
    const bool sameSummaries = entry->summaries.sharesWith(source.summaries) || (entry->summaries.empty() && source.summaries.empty());
    const bool sameResume = entry->resume.sharesWith(source.resume) || (!entry->resume && !source.resume);
    if (entry->fingerprint != source.fingerprint || !sameSummaries || !sameResume) return nullptr;
    // Points at `framed` but owns the whole entry, so replacing it in the map cannot free it under
    // the holder.
    return std::shared_ptr<const Plist::FramedItems>(entry, &entry->framed);
}

std::size_t EarlyRecords::size() const {
    MutexLock lock(mutex_);
    return entries_.size();
}

}  // namespace ludrel

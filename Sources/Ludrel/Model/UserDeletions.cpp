/*
 * Remembers the transcript paths the user deleted and decides which vanished sessions a scan still
 * reports. The set is loaded from its file once, on construction, then answered from memory, and
 * each record() writes it out whole. After a scan, RemovedRecords::keep compares the cached
 * sources with what was scanned and appends the vanished ones as removed records, asking the
 * shared UserDeletions so that a session the user deleted does not come back.
 */
#include "Ludrel/Model/UserDeletions.h"

#include <filesystem>
#include <unordered_set>

#include "Ludrel/Util/AppIdentity.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel {

UserDeletions::UserDeletions(std::optional<std::string> file) : file_(std::move(file)) {
    if (!file_) return;
    std::optional<JSONValue> value = FS::readJSON(*file_);
    const JSONArray* array = value ? value->array() : nullptr;
    if (!array) return;
    // Filled apart and moved in at the end, so a file with one wrong element leaves paths_ empty
    // rather than half filled.
    std::set<std::string> read;
    for (const JSONValue& v : *array) {
        const std::string* s = v.string();
        if (!s) return;  // not an array of texts: nothing counts as deleted
        read.insert(*s);
    }
    paths_ = std::move(read);
}

UserDeletions& UserDeletions::shared() {
    static UserDeletions instance(AppIdentity::supportPath() + "/" + std::string(fileName));
    return instance;
}

bool UserDeletions::record(const std::string& path) {
    // Held until the file is written, and taken before lock_: the copy and its write form one
    // step, while contains() and paths() need only lock_ and do not wait for the disk.
    std::lock_guard<std::mutex> writing(writeLock_);
    std::set<std::string> copy;
    {
        std::lock_guard<std::mutex> guard(lock_);
        paths_.insert(path);
        copy = paths_;
    }
    if (!file_) return true;
    JSONArray array;
    array.reserve(copy.size());
    for (const std::string& p : copy) array.emplace_back(p);
    // The support folder is made by the first file written in it (no other missing folder is).
    if (std::filesystem::path(*file_).parent_path() == AppIdentity::supportPath()) AppIdentity::supportDirectory();
    return !FS::writeAtomically(*file_, JSONText::compact(JSONValue(std::move(array))));
}

bool UserDeletions::contains(const std::string& path) const {
    std::lock_guard<std::mutex> guard(lock_);
    return paths_.count(path) > 0;
}

std::set<std::string> UserDeletions::paths() const {
    std::lock_guard<std::mutex> guard(lock_);
    return paths_;
}

namespace RemovedRecords {

int64_t keep(ScanOutput& output, const std::map<std::string, CachedSource>& cache, const std::set<std::string>& scanned,
             double now, const KeyTest& exists, const KeyTest& folderAlive, const KeyTest& deletedByUser) {
    // The vanished sources first: on most scans there are none, and the set of present sessions
    // is not needed.
    std::vector<const std::pair<const std::string, CachedSource>*> vanished;
    for (const auto& entry : cache) {
        const std::string& key = entry.first;
        if (scanned.count(key)) continue;
        if (deletedByUser && deletedByUser(key)) continue;
        if (exists ? exists(key) : FS::exists(key)) continue;
        // Without a folder test nothing is kept; with a dead folder the source is left out and so
        // forgotten.
        if (!folderAlive || !folderAlive(key)) continue;
        vanished.push_back(&entry);
    }
    if (vanished.empty()) return 0;
    std::unordered_set<std::string> present;
    for (const CachedSource& source : output.sources)
        for (const SessionSummary& s : source.summaries) present.insert(s.nativeID());
    int64_t count = 0;
    for (const auto* entry : vanished) {
        const std::string& key = entry->first;
        const CachedSource& source = entry->second;
        std::vector<SessionSummary> kept;
        for (const SessionSummary& s : source.summaries) {
            if (present.count(s.nativeID())) continue;
            SessionSummary copy = s;
            // A record carried over by an earlier scan keeps its first removal time and is not
            // counted again: of three summaries, one present elsewhere and one already marked, two
            // are kept and one is counted.
            if (!copy.removedAt) {
                copy.removedAt = now;
                ++count;
            }
            kept.push_back(std::move(copy));
        }
        if (!kept.empty())
            output.sources.emplace_back(key, std::string(CachedSource::removedFingerprint), std::move(kept));
    }
    output.parsedCount += count;
    return count;
}

int64_t keep(ScanOutput& output, const std::map<std::string, CachedSource>& cache, const std::set<std::string>& scanned,
             double now, const KeyTest& folderAlive) {
    return keep(output, cache, scanned, now, {}, folderAlive,
                [](const std::string& key) { return UserDeletions::shared().contains(key); });
}

}  // namespace RemovedRecords

}  // namespace ludrel

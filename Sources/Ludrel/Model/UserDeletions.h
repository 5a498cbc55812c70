#pragma once
// What keeps a session in the index after its files are gone, and what does not.
//
// An agent may delete its own session files (Claude Code purges transcripts it has not written to
// for a while). The scan then carries what it knew of such a session over as a removed record
// (`RemovedRecords::keep`), instead of letting it vanish, except for sessions the user deleted in
// the application (`UserDeletions`, kept in "deleted-transcripts.json" of the support folder) and
// sessions whose whole agent folder is gone.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "Ludrel/Model/CachedSource.h"
#include "Ludrel/Model/ScanOutput.h"

namespace ludrel {

class UserDeletions {
public:
    static constexpr std::string_view fileName = "deleted-transcripts.json";

    // Reads the set from `file` at once (a JSON array of texts); a missing, unreadable or malformed
    // file gives an empty set. Without a file nothing is read or written.
    explicit UserDeletions(std::optional<std::string> file);

    // The one instance, over <support folder>/deleted-transcripts.json, made on first use.
    static UserDeletions& shared();

    // Adds the path and rewrites the whole set to the file atomically (temporary file, fsync,
    // rename). Returns false when the file could not be written; the path stays recorded in memory.
    bool record(const std::string& path);
    bool contains(const std::string& path) const;
    std::set<std::string> paths() const;
    const std::optional<std::string>& file() const { return file_; }

private:
    mutable std::mutex lock_;
    // Serialises the file writes, so an older copy never replaces a newer one.
    std::mutex writeLock_;
    std::optional<std::string> file_;
    std::set<std::string> paths_;
};

namespace RemovedRecords {

using KeyTest = std::function<bool(const std::string& key)>;

// Carries the cached sessions whose files vanished into the scan's output. For every cached key not
// in `scanned`, that the user did not delete, that no longer exists and whose folder is still alive,
// the cached summaries whose native ids the output does not already hold are appended as a source
// with fingerprint "removed" and no resume record; each gets `removedAt` = now unless it already had
// one. Returns the number newly marked removed, which is also added to the output's parsedCount.
// `exists` defaults to the file system's test, `deletedByUser` to UserDeletions::shared().
int64_t keep(ScanOutput& output, const std::map<std::string, CachedSource>& cache, const std::set<std::string>& scanned,
             double now, const KeyTest& exists, const KeyTest& folderAlive, const KeyTest& deletedByUser);
int64_t keep(ScanOutput& output, const std::map<std::string, CachedSource>& cache, const std::set<std::string>& scanned,
             double now, const KeyTest& folderAlive);

}  // namespace RemovedRecords

}  // namespace ludrel

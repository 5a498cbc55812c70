#pragma once
// The Kiro file sessions' logs as a scan examines them: the flat logs ("*.jsonl" in the sessions
// root's "cli" folder and in the root) and the IDE's ("messages.jsonl" in the session folders two
// levels below the root), each with its change stamp, taken from its log and its metadata file.
//
// An unchanged rescan of thousands of flat sessions is made of these two stats a session. They are
// those a WatchedStats keeps while inotify reports nothing in their folders, so that such a rescan
// makes a stat of each folder logs are listed from and few others (each was a system call of two or
// three microseconds, most of the rescan); the others are taken on all cores, by the names in a
// folder held open (not by whole paths, whose walk down from the top was a third of their cost). A
// chunk of logs at a time is compared with the cached source's stamp as read off its text (none is
// written out), the cached sources found by name in a hashed index of the cache that one thread
// builds while the other starts on the stats. The worker that compared a source takes it over. Only
// a log to read again gets a path and a stamp of its own.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Model/CachedSource.h"

namespace ludrel {
class WatchedStats;
}

namespace ludrel::KiroLogs {

// The logs below `root`, flat ones first (in the "cli" folder, then in the root, each in its
// listing's order), then the IDE's; a session folder without a log that can be examined gives none.
// Each is examined against the cache: its stamp is "<log's>#<metadata file's>", each the
// FileFingerprint text of a stat of the file (links followed), "-" for a metadata file that cannot be
// examined (KiroProvider::metaPath names it), none when the log cannot be; the cached source is taken
// over when its stamp is that, unless `stale` (which may be empty) asks for it to be read again, when
// it goes to the scan as a log the cache does not hold. The stats are those `stats` keeps, taken in
// afresh first: its changes are seen by every stat of the pass.
std::vector<FileScanner::Examined> examine(const std::string& root, const std::map<std::string, CachedSource>& cache,
                                           const FileScanner::StaleFn& stale, WatchedStats& stats);

}  // namespace ludrel::KiroLogs

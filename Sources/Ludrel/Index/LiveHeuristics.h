#pragma once
// The default live-state rule: a session is running when written within the last minute,
// waiting when written within the last twenty minutes with a tool call pending, and open when it
// is the newest session of a folder in which one of its agent's processes runs. A session that is
// none of these gets no entry (it is idle).
//
// Also the last-write building blocks from which readers make the last-write function that fits
// how their agent stores sessions. All times are seconds since 1970 at millisecond precision.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Index/ProcessProbe.h"
#include "Ludrel/Model/AgentID.h"
#include "Ludrel/Model/SessionParts.h"
#include "Ludrel/Model/SessionList.h"
#include "Ludrel/Model/SessionSummary.h"

namespace ludrel::LiveHeuristics {

// A session whose last write is at most this old (seconds, inclusive) is running.
inline constexpr double activeWindow = 60.0;
// ... and at most this old, with a pending tool call, waiting.
inline constexpr double waitingWindow = 1200.0;
// What an absent time counts as: far enough back that such a session is never running or waiting.
inline constexpr double distantPast = -62135769600.0;

// A session's last write, or none to fall back to its `updatedAt`.
using LastWrite = std::function<std::optional<double>(const SessionSummary&)>;

// Modification time of the file at the session's `storage.path`, truncated to whole
// milliseconds; absent when it cannot be examined.
std::optional<double> defaultLastWrite(const SessionSummary& session);

// The rule. `mtime` is called exactly once per session and not kept; `agent` only picks whose
// processes count. The newest session of a folder is chosen by `updatedAt` (the first in `sessions`
// wins a tie), the age by the last write; a later duplicate id with an entry overrides an earlier.
std::map<std::string, LiveState> byMtime(const SessionList& sessions, double now,
                                         const ProcessSnapshot& processes, AgentID agent,
                                         const LastWrite& mtime = defaultLastWrite);

// ---- last-write building blocks ----

// For a JSON-lines file of timed records, each carrying its time under `timeKey`: the summary's last
// record time (`updatedAt`) when that is earlier than the file's modification time and the bytes the
// summary has not read yet (at most `untimedTailCap` of them) are only whole records without such a
// time; else the modification time. Records an agent writes without a time of their own (its
// bookkeeping as it exits) are not work, so they do not make a finished session look running, not
// even for the moment before a rescan reads them. Absent when the file cannot be examined.
inline constexpr int64_t untimedTailCap = 64 * 1024;
std::optional<double> lastTimedWrite(const SessionSummary& session, std::string_view timeKey);

// A file's modification time truncated to milliseconds; absent when it cannot be examined.
std::optional<double> fileMtime(const std::string& path);
// The newer of `path` and `path`-wal, the latter only when it is not empty (SQLite stores
// written through a write-ahead log).
std::optional<double> mtimeWithWal(const std::string& path);

}  // namespace ludrel::LiveHeuristics

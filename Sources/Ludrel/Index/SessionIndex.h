#pragma once
// The persistent, incremental memory between the agent readers and the application.
//
// For every agent the index keeps a table of cached sources (key, change fingerprint, the session
// summaries the source produced, the reader's opaque resume record), stores it as one binary
// property list per agent ("<agent>.plist" in its folder), hands it to the agent's reader at every
// scan so unchanged sources are reused, and replaces it with what the reader returns.
//
// All state sits behind one lock; every operation may be called from any thread. A scan runs the
// reader without the lock, so other agents (and reads of this one) go on meanwhile; callers must not
// scan the same agent twice at once. Changes are written lazily, once, a fixed delay (30 s) after
// the first change made while no save was pending, and on demand with flush (at quit).
//
// A save writes only what changed: the records of the sources a scan read again or an edit
// changed, and the keys of those removed, are appended to the agent's file as one segment with a
// checksum of its own, chained to the segment before; a later record of a key replaces the earlier.
// The file is written whole (a temporary file beside it, renamed over it) at the first save, and
// again once replaced or removed records would make up more than a quarter of it. Bytes once
// written are never changed, so a file mapped stays whole while later saves append to it.
// Processes sharing the folder take a lock on the file to append or map it, and a save that finds
// the file other than it left it (replaced or grown by another process) writes it whole; the
// last save wins, as with whole writes.
//
// Each list ends in a checksum, so that damage the list's own frame would not notice (a flipped
// bit in an id or a date) is caught rather than read back and saved again. A load checks the
// checksums while it decodes, and keeps what it decoded only when every one matches.
//
// A loaded summary's search text stays in the file (SharedText), which stays mapped while any of
// them lives: a file replaced by a whole write since stays on disk until then (the one read at load
// at most, as the index reads each agent's file once a run). Resume records move into each new file.
//
// Stored files are never lost silently: a file whose base list cannot be read, fails its checksum
// or does not decode is moved aside
// ("<agent>.plist.corrupt-<unix time>") before the agent starts empty; records that do not decode
// are skipped one by one, the others kept, and a copy of the file is kept aside; a failed write
// leaves the agent unsaved, so the next save tries again. Each of these is reported once, as a
// sentence that names the file, through the agent's next scan errors and through takeReports().
//
// An append that was cut short (the process killed, the disk full, the machine down) or a damaged
// appended segment costs only what it held: the load stops at the last segment whose checksum
// matches, reports it once, and the next save writes the file whole; the sources saved since are
// read again, as their stored fingerprints are older than their files. For that reason an append
// is not synced to disk: the index is a cache of what the agents' own files hold (what the user
// changes, a rename or a deletion, is written to the agent's files or to a file of its own), a
// lost append costs a re-read of the sources it held and never a wrong session, and the page cache
// writes it within seconds anyway, while a sync would cost a journal commit (several milliseconds)
// at every save. An append never rewrites earlier bytes of the file, so it cannot damage what was
// synced before. A whole write is synced before its rename, since the file it replaces holds
// everything; the first write, which replaces none, is not (a crash can leave at most a file that
// fails its checksum, moved aside as below, and the logs are read again as with no file).

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Index/ScanProgress.h"
#include "Ludrel/Model/AgentID.h"
#include "Ludrel/Model/SessionList.h"
#include "Ludrel/Providers/AgentProvider.h"

namespace ludrel {

class SessionIndex {
public:
    // The version of the file layout; it names the folder ("Index/v16"). Raised whenever what the
    // readers store must be read again from the agents' files (v16: a Claude Code reply is known by
    // its message id alone within a log too, and a sub-agent's calls give way to its parent's; a Kimi
    // call copied into another session's wire is the session's that began first; a Kilo or OpenCode
    // reply under two rows counts by its finished one and a new-layout fork's copies are known by
    // their parent's replies; a Cline request written partial more than once counts once; a Pi
    // record without an entry id takes its place in the call ledger; Goose's and Warp's counts that
    // are none are dropped; a Codex fork's counts copied with its parent's header are weighed
    // against the parent's totals), so that an older index is left, and deleted, rather than read.
    static constexpr int formatVersion = 16;
    // Resume records of sources whose newest session is older than this are dropped at save.
    static constexpr double resumeRetentionSeconds = 172800;

    struct ScanStats {
        int64_t parsed = 0;    // sources read afresh
        int64_t reused = 0;    // sources taken over from the cache
        double duration = 0;   // seconds, from after the agent's file was loaded to the new table in place
        std::vector<std::string> errors;  // the reader's, then the index's own reports for the agent
    };

    struct ScanResult {
        SessionList summaries;  // the reader's output in its order, duplicates included; shared with the table
        ScanStats stats;
    };

    struct Options {
        // Delay of the debounced save.
        std::chrono::milliseconds saveDelay = std::chrono::seconds(30);
        // The clock of the resume cut-off at save, in seconds since 1970; the system clock when empty.
        std::function<double()> now;
        // Called on the saving thread as the save of an agent's file begins, under that agent's
        // write lock and no other: where a test holds a save.
        std::function<void(AgentID)> saving;
    };

    // Over <AppIdentity::supportDirectory>/Index/v<formatVersion>; older version folders beside it are deleted.
    SessionIndex();
    // Over the given folder (created when missing); nothing else is deleted.
    explicit SessionIndex(std::string directory);
    SessionIndex(std::string directory, Options options);
    // A pending save is dropped, not written (flush first to keep it). A flushAtQuit that timed out
    // still finishes its writes on its own thread.
    ~SessionIndex();
    SessionIndex(const SessionIndex&) = delete;
    SessionIndex& operator=(const SessionIndex&) = delete;

    // <supportDirectory>/Index/v<formatVersion>.
    static std::string defaultDirectory();
    // The bytes of an index file holding `propertyList` as its base list, with nothing appended:
    // the list, then "LXH3" and its 64-bit XXH3 hash (little-endian).
    static std::string sealed(std::string propertyList);
    // "<raw value>.plist".
    static std::string fileName(AgentID agent);

    const std::string& directory() const;

    // Every cached summary of the agent (its file loaded first when needed), source by source. The
    // summaries are the table's own, shared: a list of any length costs a pointer a session.
    SessionList cachedSummaries(AgentID agent);

    // One incremental scan of the reader's agent. An update() of the same agent made while the reader
    // runs is applied again to the new table; an invalidate() made meanwhile leaves the table empty.
    // Sessions the reader left out because their file or folder cannot be read now (not because it
    // is gone) are kept as they were, with a sentence in the errors (UnreadableSources).
    ScanResult scan(const AgentProvider& reader, const ProviderContext& context);

    // Changes stored summaries in place: `change` is called, under the index's lock, on every summary
    // whose id equals `sessionID` (in the source `sourceKey` only, when given). A source that changed
    // gets the fingerprint "stale", so its reader reads it again at the next scan. Nothing happens
    // when the agent has no table.
    void update(AgentID agent, const std::optional<std::string>& sourceKey, const std::string& sessionID,
                const std::function<void(SessionSummary&)>& change);

    // Forgets everything cached for the agent (written at the next save as an empty list).
    void invalidate(AgentID agent);

    // Writes every changed agent now: appended to its file, or the file replaced whole. Returns
    // false when a write failed; such an agent stays unsaved and another save is armed.
    bool flush();
    // The same for one agent, while saves of other agents may run: a scan's caller saves each
    // agent as its scan ends. A debounced save stays armed for the others.
    bool flush(AgentID agent);

    // Flush on its own thread, waiting at most `bound`. Returns true when it finished in time. From
    // then on, scans still running start no further reads (their files not yet read keep what was
    // cached) and each, as it ends, starts a save of what it read on a thread of its own and returns
    // without waiting for it.
    bool flushAtQuit(std::chrono::milliseconds bound = std::chrono::seconds(2));
    // Waits until the saves the quit started have ended, or `until`; true when none runs any more.
    // A process may end while one runs (each keeps the index's state alive until it ends): the file
    // it writes stays whole (a whole write replaces the file only once written, an append cut short
    // is dropped at the next load), and the sources it held are read again at the next start.
    bool awaitQuitSaves(std::chrono::steady_clock::time_point until);

    // Whether some agent has changes not yet written.
    bool hasUnsavedChanges() const;
    // Whether a debounced save is armed.
    bool savePending() const;

    // Sentences about stored files that could not be read or written, since the last call.
    std::vector<std::string> takeReports();

    // The scans running now, agent by agent: files read of the files found so far (ScanProgress says
    // what is counted). An agent leaves the map when its scan ends. Any thread; cheap enough to poll.
    std::map<AgentID, ScanProgress::Count> progress() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace ludrel

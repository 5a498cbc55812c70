#pragma once
// The contract every agent reader fulfils, and the records that cross it.
//
// The rest of the system reaches an agent's data only through `AgentProvider`: detection and the
// paths to watch at start-up, incremental scans that hand back `CachedSource` records for the
// session index to keep, transcripts (optionally resumed from a cursor), the files a session
// wrote, live states, resume commands and links, rename and delete, and the limit windows the
// agent's own files record.
//
// Operations that take time (scan, transcripts, artifacts, local limits) are ordinary blocking
// calls; callers run them on worker threads. A reader is immutable once made, so any of its
// operations may run on several threads at once; a cache of its own is guarded by its own lock.
//
// Operations that may fail throw. Failures the user is to see are `ProviderError`s, whose sentence
// the app shows unchanged; a reader may also pass on an error of the file system or a database.

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Ludrel/Index/ProcessProbe.h"
#include "Ludrel/Model/AgentID.h"
#include "Ludrel/Model/Artifact.h"
#include "Ludrel/Model/Limits.h"
#include "Ludrel/Model/SessionParts.h"
#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Model/TranscriptCursor.h"
#include "Ludrel/Util/Coding.h"
#include "Ludrel/Util/CopyOnWrite.h"

namespace ludrel {

// What a reader is given with each call. A plain value made for one call or a group of calls.
struct ProviderContext {
    // The user's home folder.
    std::string home;
    // The process environment.
    std::map<std::string, std::string> env;
    // Whether sessions marked programmatic are included; the app always passes true.
    bool includeProgrammatic = true;
    // The data folder the user chose for an agent, replacing its default location.
    std::map<AgentID, std::string> overrides;
    // The data roots of each of an agent's accounts, for agents that have accounts.
    std::map<AgentID, std::vector<std::string>> roots;
    // When the context was made, seconds since 1970.
    double now = 0;

    // A context of this process: the home folder of PathDisplay, the environment, the time now.
    static ProviderContext current(std::map<AgentID, std::string> overrides = {},
                                   std::map<AgentID, std::vector<std::string>> roots = {});

    // An absolute path unchanged; "~" and "~/..." with the home folder put in; any other path
    // joined to `home` with a "/".
    std::string path(std::string_view p) const;
    // Where desktop programs keep their data. On Linux that is the configuration folder
    // ($XDG_CONFIG_HOME, else ~/.config), where Electron and VS Code-family editors keep theirs.
    std::string appSupport() const;
    // "XDG_DATA_HOME" when not blank after trimming, else home + "/.local/share".
    std::string xdgData() const;
    // "XDG_CONFIG_HOME", else home + "/.config".
    std::string xdgConfig() const;
    // "XDG_STATE_HOME", else home + "/.local/state".
    std::string xdgState() const;
    // "XDG_CACHE_HOME", else home + "/.cache".
    std::string xdgCache() const;
    // The agent's entry in `roots` when it has one (even an empty one), else `primary` alone.
    std::vector<std::string> rootsFor(AgentID agent, const std::string& primary) const;
    // The trimmed, non-blank value of an environment variable.
    std::optional<std::string> envValue(std::string_view name) const;
};

// The result of detection.
struct AgentInstallation {
    bool isInstalled = false;
    // The agent's data folders or files that were found.
    std::vector<std::string> dataPaths;
    std::optional<std::string> binaryPath;
    std::optional<std::string> version;
    // A short remark shown with the agent.
    std::optional<std::string> note;

    static AgentInstallation notInstalled() { return {}; }

    bool operator==(const AgentInstallation&) const = default;
};

// One source of sessions (a log file, a session file, a folder, one session row of a database) as
// the last scan left it. The session index stores these, keyed by `key`.
struct CachedSource {
    // Fingerprints that are not change stamps: a source to read again whatever it holds, and the
    // kept record of sessions whose files the agent removed.
    static constexpr std::string_view staleFingerprint = "stale";
    static constexpr std::string_view removedFingerprint = "removed";

    // Identifies the source among the agent's sources (for a file, its path).
    std::string key;
    // The source's change stamp when it was read: FileFingerprint's text for files, a stamp of the
    // reader's own for database rows, or one of the literals above. An equal stamp in a later scan
    // means the source may be reused unread.
    std::string fingerprint;
    // The sessions this source gave, none, one or many. Shared between the copies of a source: a
    // reused source costs no copy of its sessions; change them through summaries.edit().
    CopyOnWrite<std::vector<SessionSummary>> summaries;
    // The reader's own state for reading the source on from where it stopped; only that reader
    // reads it. Absent when the reader keeps none, or when the index dropped it. Shared as above.
    CopyOnWrite<std::optional<CodedData>> resume;

    CachedSource() = default;
    CachedSource(std::string key, std::string fingerprint, std::vector<SessionSummary> summaries,
                 std::optional<CodedData> resume = std::nullopt)
        : key(std::move(key)), fingerprint(std::move(fingerprint)), summaries(std::move(summaries)) {
        if (resume) this->resume = std::move(resume);
    }

    bool operator==(const CachedSource&) const = default;
    void fields(Archive& ar);
};

// The result of one scan.
struct ScanOutput {
    // Every source found in this scan, read anew or reused from the cache.
    std::vector<CachedSource> sources;
    int64_t parsedCount = 0;
    int64_t reusedCount = 0;
    // One sentence for each source the reader failed to read.
    std::vector<std::string> errors;

    // The summaries of all sources, source after source, each source's in their own order.
    std::vector<SessionSummary> summaries() const;

    bool operator==(const ScanOutput&) const = default;
};

// The error of a reader operation; what() is the sentence shown to the user.
class ProviderError : public std::runtime_error {
public:
    enum class Kind {
        unsupported,  // not offered for this agent or this kind of session
        notFound,     // the session's stored data is gone
        refused,      // declined for a reason the user can act on
        failed,       // invalid or did not succeed
    };

    ProviderError(Kind kind, const std::string& sentence) : std::runtime_error(sentence), kind_(kind) {}

    static ProviderError unsupported(const std::string& s) { return {Kind::unsupported, s}; }
    static ProviderError notFound(const std::string& s) { return {Kind::notFound, s}; }
    static ProviderError refused(const std::string& s) { return {Kind::refused, s}; }
    static ProviderError failed(const std::string& s) { return {Kind::failed, s}; }

    Kind kind() const { return kind_; }
    // The sentence, whatever the kind.
    std::string errorDescription() const { return what(); }

private:
    Kind kind_;
};

// A transcript together with the cursor from which a later read of the same session continues.
struct TranscriptRead {
    Transcript transcript;
    std::optional<TranscriptCursor> cursor;
};

class AgentProvider {
public:
    virtual ~AgentProvider() = default;

    // ---- what every reader provides ----

    virtual const AgentDescriptor& descriptor() const = 0;
    virtual AgentInstallation detect(const ProviderContext& ctx) const = 0;
    virtual std::vector<std::string> watchPaths(const ProviderContext& ctx) const = 0;
    // Never fails as a whole. `cache` holds the agent's sources as the previous scan returned them,
    // keyed by `key` (empty on a first scan). Returns every source that exists now; one whose
    // fingerprint is unchanged comes back as it was. A source not returned is forgotten. A cached
    // source without `resume` is read from its start.
    virtual ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const = 0;
    virtual Transcript transcript(const SessionSummary& session, const ProviderContext& ctx) const = 0;

    // ---- operations with defaults ----

    // The transcript with a cursor: given a cursor of an earlier call for the same session, reads
    // only what was added since, when the reader can. Default: the whole transcript, no cursor.
    virtual TranscriptRead transcriptResuming(const SessionSummary& session, const ProviderContext& ctx,
                                              const std::optional<TranscriptCursor>& resuming) const;
    // The files the session wrote. Default: an empty report.
    virtual ArtifactReport artifacts(const SessionSummary& session, const ProviderContext& ctx) const;
    // An entry for each session judged live, keyed by session id; a session without one is idle.
    // Default: the modification-time rule of the live heuristics.
    virtual std::map<std::string, LiveState> liveStates(const std::vector<SessionSummary>& sessions,
                                                        const ProviderContext& ctx,
                                                        const ProcessSnapshot& processes) const;
    // A command line for the user's terminal. Default: none.
    virtual std::optional<std::string> resumeCommand(const SessionSummary& session) const;
    // A location that opens the session in the agent's editor. Default: none.
    virtual std::optional<std::string> openURL(const SessionSummary& session) const;
    // Default: fails with `unsupported` ("<name> doesn't support renaming sessions.") and writes nothing.
    virtual void rename(const SessionSummary& session, const std::string& to, const ProviderContext& ctx) const;
    // Default: fails with `unsupported` ("Deleting <name> sessions isn't supported.") and changes nothing.
    virtual void delete_(const SessionSummary& session, const ProviderContext& ctx) const;
    // The limit windows the agent's own files record at its default location. Default: none.
    virtual std::vector<LimitWindow> localLimits(const ProviderContext& ctx) const;
    // The windows recorded under one account's data root. Default: localLimits(ctx), root ignored.
    virtual std::vector<LimitWindow> localLimitsForRoot(const ProviderContext& ctx, const std::string& root) const;

    // The reader's agent.
    AgentID id() const { return descriptor().id; }

protected:
    AgentProvider() = default;
    AgentProvider(const AgentProvider&) = default;
    AgentProvider& operator=(const AgentProvider&) = default;
};

// The sentences of the default rename and delete.
std::string renameUnsupportedSentence(const AgentDescriptor& descriptor);
std::string deleteUnsupportedSentence(const AgentDescriptor& descriptor);

// A reader whose agent this build cannot read yet: it carries its agent's descriptor, finds no
// installation and no sessions, and keeps every default of the contract.
class UnreadableAgentProvider : public AgentProvider {
public:
    const AgentDescriptor& descriptor() const override { return descriptor_; }
    AgentInstallation detect(const ProviderContext& ctx) const override;
    std::vector<std::string> watchPaths(const ProviderContext& ctx) const override;
    ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const override;
    // Fails with `unsupported`: no session of this agent can be read.
    Transcript transcript(const SessionSummary& session, const ProviderContext& ctx) const override;

protected:
    explicit UnreadableAgentProvider(AgentID agent);

private:
    AgentDescriptor descriptor_;
};

}  // namespace ludrel

template <>
struct std::hash<ludrel::AgentInstallation> {
    std::size_t operator()(const ludrel::AgentInstallation& v) const noexcept;
};

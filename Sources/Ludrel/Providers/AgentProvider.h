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

#include "Ludrel/Model/AgentID.h"
#include "Ludrel/Model/Artifact.h"
#include "Ludrel/Model/CachedSource.h"
#include "Ludrel/Model/Limits.h"
#include "Ludrel/Model/ProviderContext.h"
#include "Ludrel/Model/ScanOutput.h"
#include "Ludrel/Model/SessionParts.h"
#include "Ludrel/Model/SessionList.h"
#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Model/TranscriptCursor.h"
#include "Ludrel/Util/Coding.h"
#include "Ludrel/Util/CopyOnWrite.h"

namespace ludrel {

// Defined with the process probe; readers that look at processes include it.
struct ProcessSnapshot;

// The result of detection.
struct AgentInstallation {
    bool isInstalled = false;
    // The agent's data folders or files that were found.
    std::vector<std::string> dataPaths;
    std::optional<std::string> binaryPath;
    std::optional<std::string> version;
    // A short remark shown with the agent.
    std::optional<std::string> note;
    // Said on the agent's row when a data folder of the agent is there but cannot be read (no
    // permission, an I/O error): "Could not list <folder> (<why>); its sessions are kept as they
    // were." The agent then counts as installed, so that neither it nor its kept sessions vanish.
    std::optional<std::string> unreadable;

    static AgentInstallation notInstalled() { return {}; }

    // Looks at a folder the agent keeps its data in: one that is there but cannot be listed makes
    // the agent installed, joins the data paths and sets `unreadable` (the first such folder is
    // named). A missing folder, or one that can be listed, changes nothing.
    void noteUnreadable(const std::string& folder);

    bool operator==(const AgentInstallation&) const = default;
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
    virtual std::map<std::string, LiveState> liveStates(const SessionList& sessions,
                                                        const ProviderContext& ctx,
                                                        const ProcessSnapshot& processes) const;
    // What the reader can do with this one session, where its sessions differ (some kept where
    // they cannot be renamed or deleted). Default: the descriptor's capabilities.
    virtual AgentCapabilities sessionCapabilities(const SessionSummary& session) const;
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

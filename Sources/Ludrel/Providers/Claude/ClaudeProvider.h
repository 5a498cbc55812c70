#pragma once
// The Claude Code reader.
//
// Claude Code keeps, under each configuration folder (its config root: "~/.claude", or
// $CLAUDE_CONFIG_DIR, or the user's folder override, plus every extra account folder the
// application tracks), one JSON-lines log per session in "projects/<encoded working folder>/", the
// logs of a session's sub-agents in "<session>/subagents/", and a registry of its running processes
// in "sessions/*.json". The reader lists the logs, parses each changed one incrementally (only the
// appended lines), tags each session with the account its root stands for, and keeps the records of
// sessions whose logs Claude Code itself purged.
//
// The reader only reads Claude Code's files, except when the user renames a session (two title
// records appended to its log in one write) or deletes one (its files moved to the Trash).

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Index/ProcessProbe.h"
#include "Ludrel/Model/Usage.h"
#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/Claude/ClaudeBuilder.h"
#include "Ludrel/Providers/Kit/AgentRoots.h"
#include "Ludrel/Providers/Kit/LogResume.h"
#include "Ludrel/Util/AppendMark.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel {

// The state a parse leaves for the next parse of the same log.
using ClaudeResume = LogResume<ClaudeBuilder>;

// How far the search for a session's folder may go.
struct ClaudeFindOptions {
    // Where the walk starts ("/" in use; a test folder in tests).
    std::string root = "/";
    // Folder listings allowed for one search.
    int budget = 2000;
    // Wall time allowed for one search, in seconds.
    double timeLimit = 2.0;
};

class ClaudeProvider final : public AgentProvider {
public:
    ClaudeProvider();

    const AgentDescriptor& descriptor() const override { return descriptor_; }
    AgentInstallation detect(const ProviderContext& ctx) const override;
    std::vector<std::string> watchPaths(const ProviderContext& ctx) const override;
    ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const override;
    Transcript transcript(const SessionSummary& session, const ProviderContext& ctx) const override;
    TranscriptRead transcriptResuming(const SessionSummary& session, const ProviderContext& ctx,
                                      const std::optional<TranscriptCursor>& resuming) const override;
    ArtifactReport artifacts(const SessionSummary& session, const ProviderContext& ctx) const override;
    // The generic rule over the last timed record (Claude Code writes untimed bookkeeping records
    // as it exits, which are no work), then the process registry's evidence.
    std::map<std::string, LiveState> liveStates(const SessionList& sessions, const ProviderContext& ctx,
                                                const ProcessSnapshot& processes) const override;
    std::optional<std::string> resumeCommand(const SessionSummary& session) const override;
    void rename(const SessionSummary& session, const std::string& to, const ProviderContext& ctx) const override;
    void delete_(const SessionSummary& session, const ProviderContext& ctx) const override;

    // ---- roots ----

    // Where Claude Code keeps its data: the override, else "CLAUDE_CONFIG_DIR", else "~/.claude";
    // sessions in each root's "projects", the process registry in its "sessions".
    static const AgentRoots& agentRoots();
    // The primary config root as configured (AgentRoots::configured).
    static std::string root(const ProviderContext& ctx);
    // root() normalised with the context's home (AccountRoots::standard).
    static std::string primaryRoot(const ProviderContext& ctx);
    // The account roots the context lists for Claude Code, else the primary root alone.
    static std::vector<std::string> roots(const ProviderContext& ctx);
    // The part of a path before the last "/projects/"; none without one.
    static std::optional<std::string> configRoot(std::string_view path);

    // ---- scanning ----

    // The session logs under the context's roots (top-level logs and sub-agent logs).
    static std::vector<std::string> sessionFiles(const ProviderContext& ctx);
    // One log into its cached source, resuming from `previous` when the log was only appended to.
    // Nothing when the log has vanished; a failure (with the previous source kept by the scanner)
    // when it exists but cannot be read.
    static FileScanner::ParseOutcome parse(const std::string& path, const std::string& fingerprint,
                                           const CachedSource* previous);
    // One row per session id: when logs of one id lie in several project folders (a session moved
    // or copied), the most recently modified log keeps it; the others are read again next scan.
    static void keepNewestOfEachID(ScanOutput& out);
    // Cached records that predate the current published-page format are read again.
    static bool isStale(const CachedSource& cached);

    // ---- record helpers ----

    // A message's plain text: a string content as it is, else its "text" blocks joined with "\n".
    static std::string text(const JSONObject* message);
    // A tool result's content as text: a string as it is; an array's strings, "text" parts and
    // "[image]" for image parts, joined with "\n"; anything else "".
    static std::string flattenToolResult(const JSONValue* content);

    // ---- live state ----

    struct LiveEntry {
        int32_t pid = 0;
        std::optional<std::string> status;
        std::optional<double> updatedAt;
        bool operator==(const LiveEntry&) const = default;
    };
    // The registry files of the context's roots, by session id, for processes that are alive. With a
    // snapshot of the processes, a pid counts only while the snapshot lists a Claude Code process
    // under it, so a registry file left by a crashed process whose pid was reused by another program
    // does not keep its session live. Given ProcessSnapshot::empty() (no process evidence), a process
    // that answers the null signal counts.
    static std::map<std::string, LiveEntry> liveRegistry(const ProviderContext& ctx,
                                                         const ProcessSnapshot& processes = ProcessSnapshot::empty());

    // ---- actions ----

    // Every character other than an ASCII letter or digit as "-": "/a/my_app" -> "-a-my-app".
    static std::string encodeProjectDir(std::string_view path);

    using FindOptions = ClaudeFindOptions;
    // An existing folder whose encoding equals `encoded`, found depth first from the root with the
    // names of each folder in ascending order. The pseudo file systems (/proc, /sys, /dev, /run) and
    // network and FUSE mounts are not entered. None when nothing is found within the budget.
    static std::optional<std::string> findDirectory(std::string_view encoded, const FindOptions& options = {});
    // The recorded working folder when it still exists and matches the log's folder name; else what
    // findDirectory finds; else the recorded one (possibly none).
    static std::optional<std::string> resumeDirectory(const SessionSummary& session,
                                                      const FindOptions& options = {});
    // The command with the folder to start in found through `options` (tests).
    static std::optional<std::string> resumeCommandUsing(const SessionSummary& session, const FindOptions& options);

private:
    AgentDescriptor descriptor_;
};

}  // namespace ludrel

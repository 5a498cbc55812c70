#pragma once
// The Codex reader: finds the rollout logs of every Codex home (~/.codex, or CODEX_HOME, or the
// user's override, plus the account homes), summarises them incrementally, names them from Codex's
// thread index and state database, tags them with the account of their home, tells older copies
// of one thread apart, and offers transcripts, written files, rate limits read from the logs, a
// resume command, rename (one line appended to the thread index) and delete (to the Trash).

#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/Codex/CodexNameCache.h"
#include "Ludrel/Providers/Kit/AgentRoots.h"

namespace ludrel {

class CodexProvider final : public AgentProvider {
public:
    static constexpr int liveDepth = 4;
    static constexpr int archivedDepth = 2;
    static constexpr size_t copyStemLength = 19;
    static constexpr int64_t nameSearchLimit = 300;
    static constexpr size_t limitFiles = 25;

    CodexProvider();

    const AgentDescriptor& descriptor() const override { return descriptor_; }
    AgentInstallation detect(const ProviderContext& ctx) const override;
    std::vector<std::string> watchPaths(const ProviderContext& ctx) const override;
    ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const override;
    Transcript transcript(const SessionSummary& session, const ProviderContext& ctx) const override;
    TranscriptRead transcriptResuming(const SessionSummary& session, const ProviderContext& ctx,
                                      const std::optional<TranscriptCursor>& resuming) const override;
    ArtifactReport artifacts(const SessionSummary& session, const ProviderContext& ctx) const override;
    std::optional<std::string> resumeCommand(const SessionSummary& session) const override;
    void rename(const SessionSummary& session, const std::string& to, const ProviderContext& ctx) const override;
    void delete_(const SessionSummary& session, const ProviderContext& ctx) const override;
    std::vector<LimitWindow> localLimits(const ProviderContext& ctx) const override;
    std::vector<LimitWindow> localLimitsForRoot(const ProviderContext& ctx, const std::string& root) const override;

    // ---- the reader's own operations, all without state ----

    // Where Codex keeps its data: the override, else "CODEX_HOME", else "~/.codex"; rollouts in
    // each home's "sessions" and "archived_sessions".
    static const AgentRoots& agentRoots();
    // The primary Codex home as configured (AgentRoots::configured).
    static std::string root(const ProviderContext& ctx);
    // The homes to detect, watch and scan: the context's account roots for Codex, else the primary.
    static std::vector<std::string> roots(const ProviderContext& ctx);

    struct Rollouts {
        std::vector<std::string> files;
    };
    // "rollout-*.jsonl" and "rollout-*.jsonl.zst" (compressed) under sessions (4 levels), then
    // those under archived_sessions (2 levels; skipped when a live file holds the same rollout),
    // each part sorted. A compressed file beside the plain file of its name is the same rollout,
    // read from the plain file.
    static Rollouts rolloutFiles(const std::string& root);

    // Thread names (id -> name) applied to the summaries: custom title, search text, title.
    static void applyNames(const CodexNameCache::Names& names, std::vector<CachedSource>& sources);
    // Puts back the plain thread id a previous scan gave an older copy, so that copies are told
    // apart afresh from the original ids every time (the newest copy may have gone since).
    static void restoreOriginalIDs(std::vector<CachedSource>& sources);
    // Older copies of one thread get "<id>@<stem>", `copyOf` the plain id and the shown extra
    // "Duplicate of"; worked out afresh from the original ids at every scan.
    static void disambiguate(std::vector<CachedSource>& sources);
    // The part of a rollout path before its last "/sessions/" (else "/archived_sessions/").
    static std::optional<std::string> home(const std::string& path);
    // Appends one line with a single write to a file opened in append mode (created 0644 when
    // missing; FS::appendLine). Throws ProviderError.
    static void appendLine(const std::string& path, const std::string& line);

private:
    AgentDescriptor descriptor_;
};

}  // namespace ludrel

#pragma once
// The Kimi reader.
//
// Kimi keeps a log per session in two layouts (KimiDiscovery): the share folder (~/.kimi or
// $KIMI_SHARE_DIR) with a folder per work folder and a session folder (or single message log) per
// session, sub-agents beside their parent; and ~/.kimi-code with a folder per agent of a session.
// A session is read from its event log ("wire.jsonl"), from where the last scan stopped (KimiResume
// keeps the builder and an append mark), or else from its message log ("context.jsonl"), whole. The
// change stamp of a session also covers its side files, so a new title or an archived flag
// re-summarises it from the stored builder without reading a line. Transcripts follow a live
// session from a cursor; written files come from the event log's tool calls; main sessions of the
// share layout resume with "kimi --session". The stats of the logs, their side files and the folders
// they lie in are those a WatchedStats keeps while inotify reports nothing in their folders (the
// process's own, unless one is given). Kimi's files are only read.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/Kimi/KimiDiscovery.h"

namespace ludrel {

class WatchedStats;

class KimiProvider final : public AgentProvider {
public:
    KimiProvider();
    // One whose logs are examined through `stats` rather than the process's own.
    explicit KimiProvider(WatchedStats& stats);

    const AgentDescriptor& descriptor() const override { return descriptor_; }
    // Installed with the share folder's or Kimi Code's "sessions" folder, or the program "kimi" (or
    // "kimi-code").
    AgentInstallation detect(const ProviderContext& ctx) const override;
    // The two "sessions" folders, whether they exist yet or not.
    std::vector<std::string> watchPaths(const ProviderContext& ctx) const override;
    ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const override;
    Transcript transcript(const SessionSummary& session, const ProviderContext& ctx) const override;
    TranscriptRead transcriptResuming(const SessionSummary& session, const ProviderContext& ctx,
                                      const std::optional<TranscriptCursor>& resuming) const override;
    // The event log's written files; a message-log session has none to show.
    ArtifactReport artifacts(const SessionSummary& session, const ProviderContext& ctx) const override;
    // "kimi --session <id>", after "cd <cwd> && " when the folder is known, with KIMI_SHARE_DIR set
    // when the log lies in another share folder than ~/.kimi. None for sub-agents, Kimi Code
    // sessions and an id that the program would read as an option.
    std::optional<std::string> resumeCommand(const SessionSummary& session) const override;

    static FileScanner::ParseOutcome parse(const KimiDiscovery::Source& source, const std::string& fingerprint,
                                           const CachedSource* previous);

private:
    AgentDescriptor descriptor_;
    WatchedStats* stats_;
};

}  // namespace ludrel

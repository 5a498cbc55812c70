#pragma once
// The Droid reader. Droid keeps, per session, an append-only JSON-lines log and its settings file
// ("<id>.settings.json", the session's token totals) in folders named after the working folder,
// under "sessions" (and the older "projects") of its data folder: the override when it holds one of
// those, else "FACTORY_DIR", else ~/.factory. Further log folders come from an override naming a
// plain folder of logs and from "DROID_SESSIONS_DIR" (a comma-separated list).
//
// Each log is read incrementally (LogScan with DroidBuilder); a change of the settings file alone
// makes the log's source change, and the summary is made again from the stored builder. The stats of
// the logs, their settings files and the folders below each root are those a WatchedStats keeps while
// inotify reports nothing in their folders (the process's own, unless one is given): an unchanged
// rescan of thousands of logs makes a stat of each root and few others.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Providers/AgentProvider.h"

namespace ludrel {

class WatchedStats;

class DroidProvider final : public AgentProvider {
public:
    DroidProvider();
    // One whose logs are examined through `stats` rather than the process's own.
    explicit DroidProvider(WatchedStats& stats);

    const AgentDescriptor& descriptor() const override { return descriptor_; }
    AgentInstallation detect(const ProviderContext& ctx) const override;
    std::vector<std::string> watchPaths(const ProviderContext& ctx) const override { return sessionRoots(ctx); }
    ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const override;
    Transcript transcript(const SessionSummary& session, const ProviderContext& ctx) const override;
    TranscriptRead transcriptResuming(const SessionSummary& session, const ProviderContext& ctx,
                                      const std::optional<TranscriptCursor>& resuming) const override;
    ArtifactReport artifacts(const SessionSummary& session, const ProviderContext& ctx) const override;
    // "cd <cwd> && droid --resume <id>"
    std::optional<std::string> resumeCommand(const SessionSummary& session) const override;

    // The data folder: the override when it holds "sessions" or "projects", else "FACTORY_DIR"
    // (trimmed, unchecked), else ~/.factory; "~" expanded with the context's home.
    static std::string factoryDir(const ProviderContext& ctx);
    // The folders holding logs, existing ones only, each once: an override that is not a data
    // folder, the entries of "DROID_SESSIONS_DIR", then the data folder's "sessions" and "projects".
    static std::vector<std::string> sessionRoots(const ProviderContext& ctx);
    // A session's file as the scan lists it: its log, or its settings file where it has no log.
    struct Source {
        std::string path;
        // The change stamp, taken as the file was listed: the log's FileFingerprint text (links
        // followed), "#", and the settings file's ("-" without one); "settings#" and the settings
        // file's own for a settings file alone. None when the file cannot be examined.
        std::optional<std::string> stamp;
    };
    // The logs ("*.jsonl", not hidden) of the roots, down to three folders below each, and the
    // settings files without a log beside them, root by root in each one's walk's order, stamped
    // through `stats`, whose changes are taken in afresh first: each is seen by every stat of the pass.
    static std::vector<Source> sources(const ProviderContext& ctx, WatchedStats& stats);
    // Their paths, examined through the process's stats.
    static std::vector<std::string> sessionFiles(const ProviderContext& ctx);
    static FileScanner::ParseOutcome parse(const std::string& path, const std::string& fingerprint,
                                           const CachedSource* previous, const std::string& factoryDir);

private:
    AgentDescriptor descriptor_;
    WatchedStats* stats_;
};

}  // namespace ludrel

#pragma once
// The Gemini CLI reader: finds the Gemini home (the user's override, GEMINI_CLI_HOME/.gemini, or
// ~/.gemini) and its temporary roots (its "tmp" and ~/.cache/.gemini/tmp), scans their project
// folders' chat recordings, saved chats and prompt logs incrementally, and offers transcripts,
// written files, the resume command and delete to the Trash. The stats of the project folders and
// of what lies in them are those a WatchedStats keeps while inotify reports nothing in their folders
// (the process's own, unless one is given): an unchanged rescan of thousands of logs makes a stat of
// each temporary root and few others.

#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Providers/AgentProvider.h"

namespace ludrel {

class WatchedStats;

class GeminiProvider final : public AgentProvider {
public:
    GeminiProvider();
    // One whose folders and logs are examined through `stats` rather than the process's own.
    explicit GeminiProvider(WatchedStats& stats);

    const AgentDescriptor& descriptor() const override { return descriptor_; }
    AgentInstallation detect(const ProviderContext& ctx) const override;
    std::vector<std::string> watchPaths(const ProviderContext& ctx) const override;
    ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const override;
    Transcript transcript(const SessionSummary& session, const ProviderContext& ctx) const override;
    TranscriptRead transcriptResuming(const SessionSummary& session, const ProviderContext& ctx,
                                      const std::optional<TranscriptCursor>& resuming) const override;
    ArtifactReport artifacts(const SessionSummary& session, const ProviderContext& ctx) const override;
    std::optional<std::string> resumeCommand(const SessionSummary& session) const override;
    void delete_(const SessionSummary& session, const ProviderContext& ctx) const override;

    // The override as given ("~" expanded), else GEMINI_CLI_HOME + "/.gemini", else ~/.gemini.
    static std::string root(const ProviderContext& ctx);
    // root + "/tmp", and without an override ~/.cache/.gemini/tmp; only those that are folders.
    static std::vector<std::string> tmpRoots(const ProviderContext& ctx);

private:
    AgentDescriptor descriptor_;
    WatchedStats* stats_;
};

}  // namespace ludrel

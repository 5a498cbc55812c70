#pragma once
// The Junie reader.
//
// Junie's command line keeps one folder per session under its home (~/.junie, or $JUNIE_HOME), with
// an append-only "events.jsonl" and a shared "sessions/index.jsonl"; its IDE plug-in keeps task
// chains in each project's JetBrains cache ($XDG_CACHE_HOME/JetBrains/<IDE>/projects/<project>/
// matterhorn/.matterhorn/issues). Each log and each chain is one session. Logs are read again whole
// when they or their own index row change; chains when they, their task folder or the project
// folder assigned to them change. Command-line transcripts are read incrementally. Sessions of a
// project a running Junie instance works in are marked open. It only reads Junie's files.
//
// The stats of the logs and their session folders, and of the chains and their task folders, are
// those a WatchedStats keeps while inotify reports nothing in their folders (the process's own,
// unless one is given): an unchanged rescan of thousands of logs makes a stat of the sessions folder
// and few others.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Providers/AgentProvider.h"

namespace ludrel {

class WatchedStats;

class JunieProvider final : public AgentProvider {
public:
    JunieProvider();
    // One whose logs are examined through `stats` rather than the process's own.
    explicit JunieProvider(WatchedStats& stats);

    const AgentDescriptor& descriptor() const override { return descriptor_; }
    AgentInstallation detect(const ProviderContext& ctx) const override;
    std::vector<std::string> watchPaths(const ProviderContext& ctx) const override;
    ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const override;
    Transcript transcript(const SessionSummary& session, const ProviderContext& ctx) const override;
    TranscriptRead transcriptResuming(const SessionSummary& session, const ProviderContext& ctx,
                                      const std::optional<TranscriptCursor>& resuming) const override;
    std::map<std::string, LiveState> liveStates(const SessionList& sessions, const ProviderContext& ctx,
                                                const ProcessSnapshot& processes) const override;
    // "cd <folder> && junie --resume --session-id <id>" for a command-line session; none for a chain.
    std::optional<std::string> resumeCommand(const SessionSummary& session) const override;

    // The user's override, else $JUNIE_HOME (trimmed), else ~/.junie; "~" with the context's home.
    static std::string junieHome(const ProviderContext& ctx);
    struct Matterhorn {
        std::string dir;      // the ".matterhorn" folder, holding "issues"
        std::string project;  // the project folder's name cut before its last "."
        bool operator==(const Matterhorn&) const = default;
    };
    static std::vector<Matterhorn> matterhornDirs(const ProviderContext& ctx);

    // A process started this long after its instance file was last written is not that instance's:
    // the pid was reused.
    static constexpr double instanceStartSlack = 5;

private:
    AgentDescriptor descriptor_;
    WatchedStats* stats_;
};

}  // namespace ludrel

#pragma once
// The Zed reader.
//
// Zed keeps each agent-panel conversation, a "thread", as one row of "threads.db" in its data
// folder ($XDG_DATA_HOME/zed/threads). The reader scans the database incrementally by per-thread
// change stamps (ZedThreads), builds transcripts and written files from the thread's document on
// each request, and judges live state from the row's update time alone. It only reads Zed's files.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Providers/AgentProvider.h"

namespace ludrel {

class ZedProvider final : public AgentProvider {
public:
    ZedProvider();

    const AgentDescriptor& descriptor() const override { return descriptor_; }
    AgentInstallation detect(const ProviderContext& ctx) const override;
    std::vector<std::string> watchPaths(const ProviderContext& ctx) const override;
    ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const override;
    Transcript transcript(const SessionSummary& session, const ProviderContext& ctx) const override;
    ArtifactReport artifacts(const SessionSummary& session, const ProviderContext& ctx) const override;
    // By the row's update time; Zed's process never marks a thread open.
    std::map<std::string, LiveState> liveStates(const SessionList& sessions, const ProviderContext& ctx,
                                                const ProcessSnapshot& processes) const override;
    // "zed://file<folder>" for a session with an absolute folder.
    std::optional<std::string> openURL(const SessionSummary& session) const override;

    // The database files that exist, each once: the user's override (a "threads.db" file, or a
    // folder holding "threads/threads.db"), then $XDG_DATA_HOME/zed/threads/threads.db.
    static std::vector<std::string> databases(const ProviderContext& ctx);

private:
    AgentDescriptor descriptor_;
};

}  // namespace ludrel

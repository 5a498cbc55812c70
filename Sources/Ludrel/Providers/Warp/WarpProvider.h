#pragma once
// The Warp reader.
//
// Warp's agent keeps its conversations in the terminal's SQLite database "warp.sqlite"
// ($XDG_STATE_HOME/warp-terminal, or the file WARP_DB_PATH names): the prompts as query rows, the
// commands it ran as terminal blocks, and usage totals per conversation, but not its replies. The
// reader scans each database incrementally by per-conversation change stamps (WarpStore), shows
// prompts, failures and commands as the transcript, and judges live state from the conversation's
// update time alone. It only reads Warp's files.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Ludrel/Providers/AgentProvider.h"

namespace ludrel::WarpStore {
class ListLeaves;
}

namespace ludrel {

class WarpProvider final : public AgentProvider {
public:
    WarpProvider();
    ~WarpProvider() override;

    const AgentDescriptor& descriptor() const override { return descriptor_; }
    AgentInstallation detect(const ProviderContext& ctx) const override;
    std::vector<std::string> watchPaths(const ProviderContext& ctx) const override;
    ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const override;
    Transcript transcript(const SessionSummary& session, const ProviderContext& ctx) const override;
    // By the conversation's update time; Warp's process never marks a conversation open.
    std::map<std::string, LiveState> liveStates(const SessionList& sessions, const ProviderContext& ctx,
                                                const ProcessSnapshot& processes) const override;
    // "warp://action/new_tab?path=<folder>" for a session with an absolute folder.
    std::optional<std::string> openURL(const SessionSummary& session) const override;

    // The database files that exist, each once, with the label their sessions carry as source: the
    // user's override (a ".sqlite" file, or a folder holding "warp.sqlite"), WARP_DB_PATH, then
    // $XDG_STATE_HOME/warp-terminal/warp.sqlite and the preview channel's folder beside it.
    static std::vector<std::pair<std::string, std::string>> databases(const ProviderContext& ctx);

private:
    AgentDescriptor descriptor_;
    // What the last scan of each database kept of its tables' leaves, for the next one's list step;
    // a scan takes its database's out while it runs.
    mutable std::mutex keptLock_;
    mutable std::map<std::string, std::unique_ptr<WarpStore::ListLeaves>> kept_;
};

}  // namespace ludrel

#pragma once
// Where an agent keeps its data: one folder per account (its root), found the same way by every
// reader. The primary root is the one the agent's row in the agent table gives (AgentFolder: the
// user's folder override, else the agent's environment variable, else a folder under the home folder
// or, for agents that follow the XDG layout, under the data folder), with "~" expanded with the
// context's home folder, never the process's, so a context made for another home (a test, a second
// user) never reads this user's files. Account discovery takes the primary folder from the same row.
// The account roots the context lists for the agent replace the primary root when present.
//
// Detection and the watched paths follow from the roots: a root's data folders that exist are the
// installation's data paths; every data and watch folder of every root is watched, existing or
// not, so the agent's first session is seen.

#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Model/AgentFolder.h"
#include "Ludrel/Model/AgentID.h"
#include "Ludrel/Providers/AgentProvider.h"

namespace ludrel {

class AgentRoots {
public:
    // The agent's row must have a folder (AgentTraits::folder). `dataFolders`: the folders of a root
    // that hold sessions ("projects"); `watchFolders`: further folders whose changes matter
    // ("sessions").
    AgentRoots(AgentID agent, std::vector<std::string> dataFolders, std::vector<std::string> watchFolders = {});

    AgentID agent() const { return agent_; }
    // The user named the agent's folder: a reader that also searches other places for the agent's
    // data (a desktop app's folder) keeps to that one.
    bool isOverridden(const ProviderContext& ctx) const { return ctx.overrides.count(agent_) > 0; }

    // The primary root as configured (override, variable or default), "~" expanded, otherwise as
    // typed: a final "/" stays.
    std::string configured(const ProviderContext& ctx) const;
    // configured() normalised by AccountRoots::standard.
    std::string primary(const ProviderContext& ctx) const;
    // The account roots the context lists for the agent, else the primary root alone.
    std::vector<std::string> roots(const ProviderContext& ctx) const;

    // Each root's data folders, then its watch folders, root after root.
    std::vector<std::string> watchPaths(const ProviderContext& ctx) const;
    // The data folders of every root that exist.
    std::vector<std::string> dataPaths(const ProviderContext& ctx) const;
    // Installed when a data folder exists or the program `binary` is found (findBinary with
    // `extraFolders`).
    AgentInstallation detect(const ProviderContext& ctx, std::string_view binary,
                             const std::vector<std::string>& extraFolders = {}) const;

private:
    AgentID agent_;
    const AgentFolder& folder_;
    std::vector<std::string> dataFolders_;
    std::vector<std::string> watchFolders_;
};

}  // namespace ludrel

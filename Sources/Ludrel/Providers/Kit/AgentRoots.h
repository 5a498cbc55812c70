#pragma once
// Where an agent keeps its data: one folder per account (its root), found the same way by every
// reader. The primary root is the user's folder override, else the agent's environment variable
// (trimmed, when not blank), else a folder under the home folder or, for agents that follow the XDG
// layout, under the data folder ($XDG_DATA_HOME, else ~/.local/share); "~" and "~/..." in the first two
// are expanded with the context's home folder, never the process's, so a context made for another
// home (a test, a second user) never reads this user's files. The account roots the context lists
// for the agent replace the primary root when present.
//
// Detection and the watched paths follow from the roots: a root's data folders that exist are the
// installation's data paths; every data and watch folder of every root is watched, existing or
// not, so the agent's first session is seen.

#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Model/AgentID.h"
#include "Ludrel/Providers/AgentProvider.h"

namespace ludrel {

class AgentRoots {
public:
    // The folder `defaultFolder` is relative to.
    enum class Base { home, dataHome };

    // `envVar`: the variable naming the primary root ("" for none); `defaultFolder`: the primary
    // root relative to `base` (".claude"); `dataFolders`: the folders of a root that hold sessions
    // ("projects"); `watchFolders`: further folders whose changes matter ("sessions").
    AgentRoots(AgentID agent, std::string envVar, std::string defaultFolder, std::vector<std::string> dataFolders,
               std::vector<std::string> watchFolders = {}, Base base = Base::home);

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
    std::string envVar_;
    std::string defaultFolder_;
    std::vector<std::string> dataFolders_;
    std::vector<std::string> watchFolders_;
    Base base_;
};

}  // namespace ludrel

#pragma once
// What every reader operation is given: the home folder, the environment, the user's folder choices
// and the time, so that a reader never reads the process's own state and a test can hand it any.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Model/AgentID.h"

namespace ludrel {

// What a reader is given with each call. A plain value made for one call or a group of calls.
struct ProviderContext {
    // The user's home folder.
    std::string home;
    // The process environment.
    std::map<std::string, std::string> env;
    // Whether sessions marked programmatic are included; the app always passes true.
    bool includeProgrammatic = true;
    // The data folder the user chose for an agent, replacing its default location.
    std::map<AgentID, std::string> overrides;
    // The data roots of each of an agent's accounts, for agents that have accounts.
    std::map<AgentID, std::vector<std::string>> roots;
    // When the context was made, seconds since 1970.
    double now = 0;

    // A context of this process: the home folder of PathDisplay, the environment, the time now.
    static ProviderContext current(std::map<AgentID, std::string> overrides = {},
                                   std::map<AgentID, std::vector<std::string>> roots = {});

    // An absolute path unchanged; "~" and "~/..." with the home folder put in; any other path
    // joined to `home` with a "/".
    std::string path(std::string_view p) const;
    // Where desktop programs keep their data. On Linux that is the configuration folder
    // ($XDG_CONFIG_HOME, else ~/.config), where Electron and VS Code-family editors keep theirs.
    std::string appSupport() const;
    // "XDG_DATA_HOME" when not blank after trimming, else home + "/.local/share".
    std::string xdgData() const;
    // "XDG_CONFIG_HOME", else home + "/.config".
    std::string xdgConfig() const;
    // "XDG_STATE_HOME", else home + "/.local/state".
    std::string xdgState() const;
    // "XDG_CACHE_HOME", else home + "/.cache".
    std::string xdgCache() const;
    // The agent's entry in `roots` when it has one (even an empty one), else `primary` alone.
    std::vector<std::string> rootsFor(AgentID agent, const std::string& primary) const;
    // The trimmed, non-blank value of an environment variable.
    std::optional<std::string> envValue(std::string_view name) const;
};

}  // namespace ludrel

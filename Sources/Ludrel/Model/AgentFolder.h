#pragma once
// Where an agent keeps its configuration and data, as a row of the agent table states it: the
// environment variable and the default folder that give its primary folder, and, for the agents whose
// several logins the app follows, what marks a folder as one of its configuration folders and how the
// login recorded there is read. The readers (through AgentRoots) and account discovery both take the
// primary folder from here, so the two can never disagree on which folder the agent uses.

#include <string>
#include <vector>

#include "Ludrel/Model/AgentID.h"
#include "Ludrel/Model/ProviderContext.h"

namespace ludrel {

struct AgentAccount;

struct AgentFolder {
    // The folder `folder` is relative to.
    enum class Base { home, dataHome };

    // The variable naming the primary folder ("" for none).
    std::string envVar;
    // The primary folder relative to `base` (".claude"). For agents with accounts, the home folder's
    // other folders whose names begin with it are the other logins' candidates.
    std::string folder;
    Base base = Base::home;

    // ---- accounts (agents whose several logins the app follows) ----
    // A folder holding one of these directories or files is a configuration folder.
    std::vector<std::string> markerDirs;
    std::vector<std::string> markerFiles;
    // The file that records the folder's login, when the agent keeps it somewhere other than inside
    // the folder itself; it marks a configuration folder too.
    std::string (*loginFile)(const std::string& root, const std::string& home) = nullptr;
    // Fills what the folder's files say of its login (e-mail, plan, account id, signed in).
    void (*readAccount)(const std::string& root, const std::string& home, AgentAccount& account) = nullptr;

    bool hasAccounts() const { return readAccount != nullptr; }
    // A folder another login of the agent could keep, as the settings name it: "~/.claude-work".
    std::string otherLoginExample() const { return "~/" + folder + "-work"; }

    // The primary folder as configured: the user's folder override, else the variable (trimmed, when
    // not blank), else `folder` under the home or data folder; "~" and "~/..." expanded with the
    // context's home, never the process's. Otherwise as typed: a final "/" stays.
    std::string configured(AgentID agent, const ProviderContext& ctx) const;
    // configured() normalised by AccountRoots::standard.
    std::string primary(AgentID agent, const ProviderContext& ctx) const;
    // Whether `path` holds one of the markers (directories must be directories; files only exist).
    bool looksLikeConfig(const std::string& path, const std::string& home) const;
};

}  // namespace ludrel

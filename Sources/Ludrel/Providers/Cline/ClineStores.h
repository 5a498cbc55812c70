#pragma once
// What sets the agents of the Cline lineage (Cline, Roo Code, Kilo Code) apart: where their
// editor extensions and command-line tools keep tasks, and how a command-line task is resumed.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Model/AgentID.h"
#include "Ludrel/Providers/AgentProvider.h"

namespace ludrel {

namespace ClineStores {

struct Variant {
    AgentID agent = AgentID::cline;
    // Editor-extension identifiers (lower case), each the name of a folder under an editor's
    // "globalStorage" and a key of the editor's state database, in this order.
    std::vector<std::string> extensionIDs;
    // The extension's namespace in the editor's settings ("<prefix>.customStoragePath").
    std::optional<std::string> settingsPrefix;
    // File names of the command-line program, in order of preference.
    std::vector<std::string> binaries;
    // The task roots of the command-line program.
    std::function<std::vector<std::string>(const ProviderContext&)> cliRoots;
    // Resume command template, "%@" standing for the shell-quoted task identifier.
    std::optional<std::string> cliResume;
};

// One task root: a folder holding a "tasks" or a "state" folder.
struct Root {
    std::string path;  // as found, not normalised
    // Where it came from: an editor's label (also for the custom folder its settings name),
    // "Custom" for the user's folder override, "CLI" for a command-line folder.
    std::string source;
    std::optional<std::string> scheme;    // the editor's URL scheme
    std::optional<std::string> stateDB;   // the editor's "globalStorage/state.vscdb"
    std::optional<std::string> stateKey;  // the extension's key in it
    bool isCLI = false;

    bool operator==(const Root&) const = default;
};

// The three variants, made once.
const Variant& cline();
const Variant& roo();
const Variant& kilo();

// The Cline command-line tool's data folder: "CLINE_DATA_DIR" when not blank, else "CLINE_DIR"
// followed by "/data", else ~/.cline/data; "~" and "~/" in either variable mean the home folder.
std::string clineDataDir(const ProviderContext& ctx);

// The variant's task roots in order, each once (by its path's standard form), admitted only when it
// holds a "tasks" or "state" folder: the user's folder override (a final "/tasks" removed, source
// "Custom"); for each editor with a "globalStorage" folder, each extension folder and then the
// custom folder its settings name; then the command-line folders (source "CLI").
std::vector<Root> roots(const Variant& variant, const ProviderContext& ctx);

// The folder the settings file's `key` names ("~" expanded, trimmed), read through JSONC::strip;
// none when the file, the JSON or the setting is missing or not a text. Memoised by the file's
// stamp, once it has settled (RecentWrites).
std::optional<std::string> customStoragePath(const std::string& settingsPath, const std::string& key,
                                             const std::string& home);

// The variant's extension folders (<user folder>/globalStorage/<id>) that exist, with their
// editors, in table order.
std::vector<std::pair<std::string, std::string>> extensionFolders(const Variant& variant, const ProviderContext& ctx);

// The template with every "%@" replaced by the identifier, quoted for a POSIX shell. The identifier
// comes from another program's files, so it never reaches the shell unquoted.
std::string formatResume(const std::string& format, const std::string& identifier);

}  // namespace ClineStores

}  // namespace ludrel

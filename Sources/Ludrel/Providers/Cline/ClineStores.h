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

// The three variants, made once.
const Variant& cline();
const Variant& roo();
const Variant& kilo();

// The Cline command-line tool's data folder: "CLINE_DATA_DIR" when not blank, else "CLINE_DIR"
// followed by "/data", else ~/.cline/data; "~" and "~/" in either variable mean the home folder.
std::string clineDataDir(const ProviderContext& ctx);

// The template with every "%@" replaced by the identifier, quoted for a POSIX shell. The identifier
// comes from another program's files, so it never reaches the shell unquoted.
std::string formatResume(const std::string& format, const std::string& identifier);

}  // namespace ClineStores

}  // namespace ludrel

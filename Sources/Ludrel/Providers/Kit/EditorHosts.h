#pragma once
// The VS Code-family editors whose extensions keep data Tovarin reads (Cline's lineage, Copilot):
// where each keeps its user folder, the name it is shown under and the URL scheme that opens a
// folder in it. One table, in a fixed order: roots are collected and folders listed in this order.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Ludrel/Model/ProviderContext.h"

namespace ludrel::EditorHosts {

struct Host {
    std::string_view dir;     // its folder under the desktop programs' data folder
    std::string_view label;   // its display name, also the source of what it holds
    std::string_view scheme;  // its URL scheme

    bool operator==(const Host&) const = default;
};

// "Code", "Code - Insiders", "Cursor", "Windsurf", "Windsurf - Next", "VSCodium", "Antigravity",
// "Kiro", "Trae", "Positron", in this order.
const std::vector<Host>& all();

// The editor's user folder: <desktop data folder>/<dir>/User, whether it exists or not.
std::string userDir(const ProviderContext& ctx, const Host& host);

// (host, user folder) for each editor whose user folder is an existing folder, in table order.
std::vector<std::pair<Host, std::string>> userDirs(const ProviderContext& ctx);

// The first editor shown under `label`.
const Host* byLabel(std::string_view label);

// "<scheme>://file<folder, percent-encoded>" for an absolute folder; none for a relative one.
std::optional<std::string> folderLink(const Host& host, std::string_view folder);

}  // namespace ludrel::EditorHosts

#include "Ludrel/Providers/Kit/EditorHosts.h"

#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/Trash.h"

namespace ludrel::EditorHosts {

const std::vector<Host>& all() {
    static const std::vector<Host> hosts{
        {"Code", "VS Code", "vscode"},
        {"Code - Insiders", "VS Code Insiders", "vscode-insiders"},
        {"Cursor", "Cursor", "cursor"},
        {"Windsurf", "Windsurf", "windsurf"},
        {"Windsurf - Next", "Windsurf Next", "windsurf-next"},
        {"VSCodium", "VSCodium", "vscodium"},
        {"Antigravity", "Antigravity", "antigravity"},
        {"Kiro", "Kiro", "kiro"},
        {"Trae", "Trae", "trae"},
        {"Positron", "Positron", "positron"},
    };
    return hosts;
}

std::string userDir(const ProviderContext& ctx, const Host& host) {
    return ctx.appSupport() + "/" + std::string(host.dir) + "/User";
}

std::vector<std::pair<Host, std::string>> userDirs(const ProviderContext& ctx) {
    std::vector<std::pair<Host, std::string>> out;
    for (const Host& host : all())
        if (std::string dir = userDir(ctx, host); FS::isDir(dir)) out.emplace_back(host, std::move(dir));
    return out;
}

const Host* byLabel(std::string_view label) {
    for (const Host& host : all())
        if (host.label == label) return &host;
    return nullptr;
}

std::optional<std::string> folderLink(const Host& host, std::string_view folder) {
    if (!folder.starts_with('/')) return std::nullopt;
    return std::string(host.scheme) + "://file" + Trash::percentEncodePath(folder);
}

}  // namespace ludrel::EditorHosts

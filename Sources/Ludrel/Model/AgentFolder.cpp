#include "Ludrel/Model/AgentFolder.h"

#include "Ludrel/Model/Accounts.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

std::string AgentFolder::configured(AgentID agent, const ProviderContext& ctx) const {
    if (auto it = ctx.overrides.find(agent); it != ctx.overrides.end()) return PathDisplay::expand(it->second, ctx.home);
    if (!envVar.empty())
        if (auto env = ctx.envValue(envVar)) return PathDisplay::expand(*env, ctx.home);
    return (base == Base::dataHome ? ctx.xdgData() : ctx.home) + "/" + folder;
}

std::string AgentFolder::primary(AgentID agent, const ProviderContext& ctx) const {
    return AccountRoots::standard(configured(agent, ctx), ctx.home);
}

bool AgentFolder::looksLikeConfig(const std::string& path, const std::string& home) const {
    for (const std::string& dir : markerDirs)
        if (FS::isDir(path + "/" + dir)) return true;
    if (loginFile && FS::exists(loginFile(path, home))) return true;
    for (const std::string& file : markerFiles)
        if (FS::exists(path + "/" + file)) return true;
    return false;
}

}  // namespace ludrel

#include "Ludrel/Providers/Kit/AgentRoots.h"

#include "Ludrel/Model/Accounts.h"
#include "Ludrel/Providers/Kit/FindBinary.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

AgentRoots::AgentRoots(AgentID agent, std::string envVar, std::string defaultFolder,
                       std::vector<std::string> dataFolders, std::vector<std::string> watchFolders, Base base)
    : agent_(agent),
      envVar_(std::move(envVar)),
      defaultFolder_(std::move(defaultFolder)),
      dataFolders_(std::move(dataFolders)),
      watchFolders_(std::move(watchFolders)),
      base_(base) {}

std::string AgentRoots::configured(const ProviderContext& ctx) const {
    if (auto it = ctx.overrides.find(agent_); it != ctx.overrides.end()) return PathDisplay::expand(it->second, ctx.home);
    if (!envVar_.empty())
        if (auto env = ctx.envValue(envVar_)) return PathDisplay::expand(*env, ctx.home);
    return (base_ == Base::dataHome ? ctx.xdgData() : ctx.home) + "/" + defaultFolder_;
}

std::string AgentRoots::primary(const ProviderContext& ctx) const {
    return AccountRoots::standard(configured(ctx), ctx.home);
}

std::vector<std::string> AgentRoots::roots(const ProviderContext& ctx) const { return ctx.rootsFor(agent_, primary(ctx)); }

std::vector<std::string> AgentRoots::watchPaths(const ProviderContext& ctx) const {
    std::vector<std::string> out;
    for (const std::string& root : roots(ctx)) {
        for (const std::string& folder : dataFolders_) out.push_back(root + "/" + folder);
        for (const std::string& folder : watchFolders_) out.push_back(root + "/" + folder);
    }
    return out;
}

std::vector<std::string> AgentRoots::dataPaths(const ProviderContext& ctx) const {
    std::vector<std::string> out;
    for (const std::string& root : roots(ctx))
        for (const std::string& folder : dataFolders_)
            if (std::string path = root + "/" + folder; FS::isDir(path)) out.push_back(std::move(path));
    return out;
}

AgentInstallation AgentRoots::detect(const ProviderContext& ctx, std::string_view binary,
                                     const std::vector<std::string>& extraFolders) const {
    AgentInstallation out;
    out.dataPaths = dataPaths(ctx);
    out.binaryPath = findBinary(ctx, binary, extraFolders);
    out.isInstalled = out.binaryPath.has_value() || !out.dataPaths.empty();
    return out;
}

}  // namespace ludrel

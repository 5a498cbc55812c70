/*
 * Works out where an agent's data lies, which folders to watch and whether the agent is installed.
 * Each path starts at roots(), which hands the primary root from the agent's table row to the
 * context, whose account list may take its place. The path lists are built anew on each call, so a
 * changed context takes effect at once. Only dataPaths() tests for existence, and detect() builds
 * on it.
 */
#include "Ludrel/Providers/Kit/AgentRoots.h"

#include <stdexcept>

#include "Ludrel/Model/AgentTraits.h"
#include "Ludrel/Providers/Kit/FindBinary.h"
#include "Ludrel/Util/FS.h"

namespace ludrel {

namespace {
// The reference ends up in folder_, so the table row must outlive the AgentRoots built from it. A
// row without a folder throws out of the constructor.
const AgentFolder& folderOf(AgentID agent) {
    const std::optional<AgentFolder>& folder = agentTraits(agent).folder;
    if (!folder) throw std::logic_error("AgentRoots: the agent's row names no folder");
    return *folder;
}
}  // namespace

AgentRoots::AgentRoots(AgentID agent, std::vector<std::string> dataFolders, std::vector<std::string> watchFolders)
    : agent_(agent),
      folder_(folderOf(agent)),
      dataFolders_(std::move(dataFolders)),
      watchFolders_(std::move(watchFolders)) {}

std::string AgentRoots::configured(const ProviderContext& ctx) const { return folder_.configured(agent_, ctx); }

std::string AgentRoots::primary(const ProviderContext& ctx) const { return folder_.primary(agent_, ctx); }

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
    // A root that cannot be entered hides its data folders from dataPaths(), so the roots are
    // passed on as well as the folders found.
    for (const std::string& root : roots(ctx)) out.noteUnreadable(root);
    for (const std::string& path : dataPaths(ctx)) out.noteUnreadable(path);
    return out;
}

}  // namespace ludrel

#include "Ludrel/Providers/Kit/FindBinary.h"

#include <algorithm>

#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/SystemFolders.h"

namespace ludrel {

std::vector<std::string> binaryCandidates(const ProviderContext& ctx, std::string_view name,
                                          const std::vector<std::string>& extraFolders) {
    std::vector<std::string> folders = extraFolders;
    for (const char* under : {"/.local/bin", "/.npm-global/bin", "/.bun/bin"}) folders.push_back(ctx.home + under);
    for (const std::string& system : SystemFolders::current().programs) folders.push_back(system);
    if (auto it = ctx.env.find("PATH"); it != ctx.env.end()) {
        std::string_view rest = it->second;
        while (true) {
            const size_t colon = rest.find(':');
            const std::string_view dir = rest.substr(0, colon);
            if (!dir.empty() && dir.front() == '/') folders.emplace_back(dir);
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    std::vector<std::string> out;
    out.reserve(folders.size());
    for (std::string& folder : folders) {
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        std::string candidate = folder + "/" + std::string(name);
        if (std::find(out.begin(), out.end(), candidate) == out.end()) out.push_back(std::move(candidate));
    }
    return out;
}

std::optional<std::string> findBinary(const ProviderContext& ctx, std::string_view name,
                                      const std::vector<std::string>& extraFolders) {
    for (std::string& candidate : binaryCandidates(ctx, name, extraFolders))
        if (FS::exists(candidate) && !FS::isDir(candidate)) return std::move(candidate);
    return std::nullopt;
}

}  // namespace ludrel

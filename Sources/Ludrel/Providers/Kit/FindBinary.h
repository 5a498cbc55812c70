#pragma once
// Finding an agent's installed program without running anything: the folders installers put
// programs in, then every absolute folder of the context's $PATH (an empty or relative entry would
// depend on the current folder, so it is not a place to report).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Providers/AgentProvider.h"

namespace ludrel {

// Where `name` may lie, in the order tried, each path once: `extraFolders` (the agent's own
// installer's folders, absolute), then ~/.local/bin, ~/.npm-global/bin, ~/.bun/bin, the machine's program
// folders (SystemFolders: /usr/local/bin, /usr/bin, the Homebrew folder), then $PATH.
std::vector<std::string> binaryCandidates(const ProviderContext& ctx, std::string_view name,
                                          const std::vector<std::string>& extraFolders = {});

// The first candidate that exists and is not a folder.
std::optional<std::string> findBinary(const ProviderContext& ctx, std::string_view name,
                                      const std::vector<std::string>& extraFolders = {});

}  // namespace ludrel

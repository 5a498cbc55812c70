#pragma once
// Finding Aider's chat logs. Aider writes ".aider.chat.history.md" into whatever folder it was
// started in, so there is no one place to look: the configuration file may name the logs, the
// reader knows the logs of earlier scans, and otherwise the usual development folders and the home
// folder are walked to a small depth within a folder and time budget. A walk's result is kept for
// five minutes (per home, folder override and AIDER_CHAT_HISTORY_FILE), so rescans, which follow
// every change of a watched file, do not walk the disk again.
//
// The walk reads folders with directory streams, follows no symbolic link, visits a folder once
// (by device and inode, so a loop of bind mounts or a folder reached twice costs nothing), and
// builds paths from the names' bytes as the file system gave them: a name that is not UTF-8 still
// leads to its folder.
//
// Thread safety: the memo is guarded by its own lock; walks and file checks run outside it, so two
// calls that find the memo stale may both walk, and the later store stays.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Model/ProviderContext.h"

namespace ludrel::AiderDiscovery {

// The default chat log's file name.
inline constexpr std::string_view kChatLogName = ".aider.chat.history.md";
inline constexpr std::string_view kInputHistoryName = ".aider.input.history";
// How long a walk is reused.
inline constexpr double kMemoSeconds = 300;

struct DirEntry {
    // The name's bytes as listed.
    std::string name;
    bool isDir = false;
    bool isFile = false;
    bool operator==(const DirEntry&) const = default;
};

// The walk's budgets; tests give smaller ones and a clock of their own.
struct WalkLimits {
    int64_t maxFolders = 40000;
    double maxSeconds = 1.5;
    // Seconds on a steady clock; the default reads std::chrono::steady_clock.
    std::function<double()> clock;
    // Children are entered only from folders at depth 0 to this minus one below a root.
    int maxDepth = 4;
};

struct Configured {
    std::optional<std::string> chat;
    std::optional<std::string> input;
};

// The absolute "chat-history-file" and "input-history-file" of "~/.aider.conf.yml" ("~/" expanded
// with the context's home); absent when the file or the key is missing, or the value is relative.
Configured configuredPaths(const ProviderContext& ctx);

// The chat logs to read: `explicitPaths`, then the walk's logs (from the memo while it is younger
// than five minutes), then `known`, each once, kept only when it is a regular file and no symbolic
// link. Stores the answer in the memo.
std::vector<std::string> files(const ProviderContext& ctx, const std::vector<std::string>& known,
                               const std::vector<std::string>& explicitPaths, const std::vector<std::string>& extraRoots,
                               const WalkLimits& limits = {});

// What the last `files` call stored for the context's key, whatever its age.
std::optional<std::vector<std::string>> cached(const ProviderContext& ctx);

std::string cacheKey(const ProviderContext& ctx);

// The development folders directly in the home folder (found in any letter case, no symbolic
// links, each folder once), then the home folder.
std::vector<std::string> roots(const std::string& home);

// The chat logs below the roots, root by root, breadth first, within the limits.
std::vector<std::string> walk(const std::vector<std::string>& roots, const std::string& home, const WalkLimits& limits = {});

// The folder's entries but "." and "..", in listing order; empty when it cannot be opened.
std::vector<DirEntry> readDir(const std::string& folder);

}  // namespace ludrel::AiderDiscovery

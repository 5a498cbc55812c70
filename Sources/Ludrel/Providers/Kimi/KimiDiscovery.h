#pragma once
// Where Kimi keeps its sessions, and what lies beside their logs.
//
// The share layout: the share folder (the user's override, else $KIMI_SHARE_DIR, else ~/.kimi)
// holds "kimi.json" (the work folders: "work_dirs" of {"path", "kaos"}), "config.toml" (the
// default model, and "[models.<alias>]" sections naming the model behind an alias) and
// "sessions/<work folder>/", the work folder named by the MD5 of its path in lower-case hex
// ("<kaos>_<md5>" for a work folder not on the local machine). In a work folder: one folder per
// session holding "wire.jsonl" (the event log) or "context.jsonl" (the message log), "state.json"
// or "metadata.json" (titles, archived) and "subagents/<name>/" (with "meta.json"); or a session
// kept as a single message log "<id>.jsonl".
//
// The Kimi Code layout: ~/.kimi-code/sessions/<group>/<session>/agents/<agent>/wire.jsonl, the agent
// "main" being the session itself and every other agent a sub-agent of it.
//
// Everything here only reads, small side files whole under a cap; a missing or malformed file
// counts as absent, and a folder that cannot be listed lists nothing.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Model/ProviderContext.h"
#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Providers/Kimi/KimiBuilder.h"
#include "Ludrel/Util/WatchedStats.h"

namespace ludrel::KimiDiscovery {

// The most bytes of a side file ("kimi.json", "config.toml", "state.json", "meta.json") read.
inline constexpr int64_t kSideFileCap = int64_t{4} << 20;

// One session log found by the scan.
struct Source {
    std::string path;
    // The folder whose side files belong to the session (the work folder for a single-file log).
    std::string sessionDir;
    std::string nativeID;
    std::optional<std::string> parentID;
    std::optional<std::string> cwd;
    bool isWire = false;
    bool isKimiCode = false;
    // The model known before the log is read: the default model, or a sub-agent's.
    std::optional<std::string> model;
    // The session's event log, when what stands in its place cannot be read and its message log is
    // read instead (the scan says so).
    std::optional<std::string> unreadableLog;
    bool operator==(const Source&) const = default;
};

// The share folder: the override, else $KIMI_SHARE_DIR (trimmed), else ~/.kimi; "~" expanded with
// the context's home.
std::string shareDir(const ProviderContext& ctx);
// ~/.kimi-code; nothing moves it.
std::string codeDir(const ProviderContext& ctx);

// The name of a work folder's session folder: the MD5 of its path, prefixed "<kaos>_" when kaos is
// not "local".
std::string workDirName(std::string_view path, std::string_view kaos);
// "kimi.json" of the share folder: work-folder name -> path; empty when it is missing or invalid.
std::map<std::string, std::string> workDirs(const std::string& shareDir);
// The default model from the text of "config.toml": the top-level "default_model", through the
// alias of a "[models.<alias>]" section when it names one. Only these lines are read; a comment
// after a value is not part of it.
std::optional<std::string> defaultModel(std::string_view configText);
std::optional<std::string> defaultModelIn(const std::string& shareDir);

// Every session log of both layouts: the share layout first, then Kimi Code, each in the order the
// folders list. The folders of sessions are listed and examined on all cores. With `stamps`, each
// source's change stamp (fingerprint below) is taken in the same pass, one for each source in order,
// from the stat that found its log. The stats are those `stats` keeps while inotify reports nothing
// in their folders (each "sessions" folder watched as a root, the folders below through its watch),
// its changes taken in afresh first: an unchanged rescan of thousands of sessions makes few stats.
std::vector<Source> sources(const ProviderContext& ctx, std::vector<std::optional<std::string>>* stamps = nullptr,
                            WatchedStats& stats = WatchedStats::shared());
// The source a session record was made from (for transcripts and written files).
Source source(const SessionSummary& session);
// Titles, archived flag and extras from the session's side files.
KimiBuilder::SideInfo sideInfo(const Source& source);
// The log's change stamp followed by the modification times of the side files, so that a new title
// alone re-summarises the session; none when the log cannot be examined.
std::optional<std::string> fingerprint(const Source& source);

}  // namespace ludrel::KimiDiscovery

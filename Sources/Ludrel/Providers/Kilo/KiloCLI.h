#pragma once
// The sessions of Kilo's command-line tool, an OpenCode fork: SQLite databases with OpenCode's
// schema and, in its older layout, OpenCode's tree of JSON files, both in the Kilo data folder
// ($XDG_DATA_HOME/kilo). They are read by the OpenCode reader's operations and filed as Kilo
// sessions. Stateless: everything incremental lives in the cached sources. Only reads the files.

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Model/CachedSource.h"
#include "Ludrel/Model/ScanOutput.h"
#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/OpenCode/OpenCodeDB.h"

namespace ludrel {

namespace KiloCLI {

// $XDG_DATA_HOME/kilo, else <home>/.local/share/kilo.
std::string dataDir(const ProviderContext& ctx);

// Existing databases: $KILO_DB first (absolute, or a name inside the data folder; ":memory:" and
// blanks ignored), then the data folder's files named "kilo*.db" or "opencode-*.db" in name order,
// each path once.
std::vector<std::string> dbPaths(const ProviderContext& ctx);

// "<data folder>/storage" when it holds the old store's "session" folder; else nothing.
std::vector<std::string> storageRoots(const ProviderContext& ctx);

// The source's summaries filed under Kilo: agent kilo, and the writer's version under "Kilo"
// instead of "OpenCode". Applying it twice changes nothing more.
void relabel(CachedSource& source);

// The id Kilo's command-line tool gives the copy of an extension task it migrated into its
// database: "ses_migrated_" and the first 26 hex digits of the SHA-1 of the task's id.
std::string migratedID(std::string_view taskID);

// The ids to hide: the copies of the tasks still listed from their folders. Called at most once a
// scan, and only when the database holds a migrated copy (most never do, and then no task id is
// hashed).
using HiddenIDs = std::function<std::set<std::string, std::less<>>()>;

// The databases incrementally, then the old-store sessions no database holds. Database sessions
// whose ids `hidden` gives are kept as empty sources; one no longer hidden is read again, with its
// database's listing. The old store is a leftover of an earlier layout: its sessions are listed,
// its read problems are not reported (the database's are).
ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache,
                const HiddenIDs& hidden = {});

}  // namespace KiloCLI

}  // namespace ludrel

#pragma once
// Which folder and name the Cursor editor gives each composer, from the editor's per-workspace
// storage ("workspaceStorage/<id>/workspace.json" naming the opened folder or multi-root workspace
// file, and "workspaceStorage/<id>/state.vscdb" listing the composers made there) and from the
// global database's composerHeaders table when it has one.
//
// Which source wins for a composer, strongest first: the global header's folder; the global
// header's workspace id through the workspace folders; the last workspace listing it, single-folder
// workspaces read after multi-root ones and each group by storage name. Names follow the same
// order. Everything is read-only; whatever cannot be read is skipped, and nothing throws.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Ludrel/Util/SQLite.h"

namespace ludrel::CursorEditor {

struct WorkspaceFolder {
    std::string path;
    bool multiRoot = false;  // taken from the first folder of a multi-root workspace file
    bool operator==(const WorkspaceFolder&) const = default;
};

struct WorkspaceIndex {
    std::map<std::string, std::string> cwd;            // composer → folder
    std::map<std::string, std::string> names;          // composer → name
    std::map<std::string, std::string> transcriptCwd;  // composer → folder known from elsewhere, as given
    std::set<std::string> folders;                     // every workspace folder found
    std::vector<std::string> lockedOut;                // workspace stores read past the editor's lock
};

// Storage folder name → its workspace folder; entries without a local folder are left out.
std::map<std::string, WorkspaceFolder> workspaceFolders(const std::string& userDir);
WorkspaceIndex workspaceIndex(const std::string& userDir, SQLiteDB* globalDB,
                              std::map<std::string, std::string> transcriptCwd);

}  // namespace ludrel::CursorEditor

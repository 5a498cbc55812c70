/*
 * Builds the composer lookup tables in two passes, where a later write replaces an earlier one.
 * workspaceFolders turns the storage folders into a map sorted by storage name; workspaceIndex
 * then reads the workspaces' databases from weakest to strongest, and last the global headers,
 * which can point back into that same map. Precedence therefore rests on the order of the passes
 * alone, and reordering them changes which folder and name a composer gets.
 */
#include "Ludrel/Providers/Cursor/CursorWorkspaceIndex.h"

#include <exception>
#include <filesystem>
#include <utility>
#include <vector>

#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::CursorEditor {

namespace {

// A "workspace.json" or workspace file is a few fields: anything large is not one.
constexpr int64_t kSideFileCap = int64_t(1) << 20;

// A plain absolute path is taken as it stands; any other text is read as a file URL. No result
// means the entry names no local folder, and the caller drops it.
std::optional<std::string> locationPath(const JSONObject& o, std::string_view key) {
    std::optional<std::string> text = o.str(key);
    if (!text) return std::nullopt;
    if (text->starts_with('/')) return text;
    return TesselRender::fileURLPath(*text);
}

// "folder" wins over "workspace"; the workspace file is opened only when there is no usable
// "folder". Only the first entry of its "folders" counts, and if that one has no "path" the later
// ones are not tried.
std::optional<WorkspaceFolder> folderOf(const std::string& jsonPath) {
    std::optional<JSONObject> o = FS::readJSONObject(jsonPath, kSideFileCap);
    if (!o) return std::nullopt;
    if (std::optional<std::string> folder = locationPath(*o, "folder")) return WorkspaceFolder{*folder, false};
    std::optional<std::string> file = locationPath(*o, "workspace");
    if (!file) return std::nullopt;
    std::optional<JSONObject> workspace = FS::readJSONObject(*file, kSideFileCap);
    if (!workspace) return std::nullopt;
    std::vector<const JSONObject*> folders = workspace->dicts("folders");
    if (folders.empty()) return std::nullopt;
    std::optional<std::string> path = folders.front()->str("path");
    if (!path) return std::nullopt;
    std::filesystem::path joined = path->starts_with('/') ? std::filesystem::path(*path)
                                                          : std::filesystem::path(*file).parent_path() / *path;
    // A relative path counts from the workspace file's own folder: "../app/" in
    // "/w/ws/x.code-workspace" joins to "/w/ws/../app/", normalizes to "/w/app/" and ends as
    // "/w/app". The trailing slash goes so that one folder has one spelling; the root "/" is kept.
    std::string normal = joined.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return WorkspaceFolder{normal, true};
}

}  // namespace

std::map<std::string, WorkspaceFolder> workspaceFolders(const std::string& userDir) {
    std::map<std::string, WorkspaceFolder> out;
    const std::string root = userDir + "/workspaceStorage";
    for (const std::string& name : FS::children(root))
        if (std::optional<WorkspaceFolder> folder = folderOf(root + "/" + name + "/workspace.json")) out[name] = std::move(*folder);
    return out;
}

WorkspaceIndex workspaceIndex(const std::string& userDir, SQLiteDB* globalDB, std::map<std::string, std::string> transcriptCwd) {
    WorkspaceIndex index;
    index.transcriptCwd = std::move(transcriptCwd);
    const std::map<std::string, WorkspaceFolder> folders = workspaceFolders(userDir);
    for (const auto& [name, folder] : folders) index.folders.insert(folder.path);

    // Multi-root entries go first so that single-folder ones, read later, overwrite them.
    std::vector<const std::pair<const std::string, WorkspaceFolder>*> ordered;
    for (bool multiRoot : {true, false})
        for (const auto& entry : folders)
            if (entry.second.multiRoot == multiRoot) ordered.push_back(&entry);
    for (const auto* entry : ordered) {
        const std::string db = userDir + "/workspaceStorage/" + entry->first + "/state.vscdb";
        if (!FS::exists(db)) continue;
        // The try is inside the loop, so a store that fails costs only its own remaining
        // composers; entries already written stay.
        try {
            SQLiteDB conn = SQLiteDB::openForReading(db);
            // Recorded before the query, so the store is listed even when the query then throws.
            if (conn.lockedOut()) index.lockedOut.push_back(db);
            conn.each("SELECT value FROM ItemTable WHERE key IN ('composer.composerData', 'composer.composerHeaders')", {},
                      [&](const SQLiteDB::Row& row) {
                          std::optional<JSONObject> value = row.jsonObject(0);
                          if (!value) return;
                          for (const JSONObject* composer : value->dicts("allComposers")) {
                              std::optional<std::string> id = composer->nonEmpty("composerId");
                              if (!id) continue;
                              // The folder is always overwritten but the name only by a non-blank
                              // one, so a composer's folder and name can come from different
                              // workspaces.
                              index.cwd[*id] = entry->second.path;
                              if (std::optional<std::string> name = trimmedNonEmpty(composer->str("name"))) index.names[*id] = *name;
                          }
                      });
        } catch (const std::exception&) {
        }
    }

    if (globalDB && globalDB->tableExists("composerHeaders")) {
        try {
            // The json_valid filter matters: json_extract raises an error on malformed JSON, and
            // one bad row would end the whole query.
            globalDB->each(
                "SELECT composerId, workspaceId, json_extract(value, '$.workspaceIdentifier.uri.fsPath'), json_extract(value, '$.name')\n"
                "FROM composerHeaders WHERE json_valid(value)",
                {}, [&](const SQLiteDB::Row& row) {
                    std::optional<std::string> id = row.string(0);
                    if (!id) return;
                    // The workspace id is tried only when the header has no path of its own. An id
                    // without a known folder leaves what the first pass found.
                    if (std::optional<std::string> path = trimmedNonEmpty(row.string(2))) index.cwd[*id] = *path;
                    else if (std::optional<std::string> workspace = row.string(1))
                        if (auto hit = folders.find(*workspace); hit != folders.end()) index.cwd[*id] = hit->second.path;
                    if (std::optional<std::string> name = trimmedNonEmpty(row.string(3))) index.names[*id] = *name;
                });
        } catch (const std::exception&) {
        }
    }
    return index;
}

}  // namespace ludrel::CursorEditor

/*
 * Finds, stamps and reads sessions kept as a tree of JSON files. sessionFiles lists the paths,
 * fingerprint gives the change key of one, and parse turns one into a cached summary by way of
 * load, which gathers the session, its messages and their parts. A path may be a session file or,
 * when that is lost, a message folder; isMessageFolder tells them apart, and the functions taking
 * such a path branch on it. fingerprint and load must agree on which id names the message folder,
 * or changes there would go unnoticed.
 */
#include "Ludrel/Providers/OpenCode/OpenCodeLegacyStore.h"

#include <algorithm>

#include "Ludrel/Providers/OpenCode/OpenCodeFormat.h"
#include "Ludrel/Providers/OpenCode/OpenCodeSummaryBuilder.h"
#include "Ludrel/Util/FS.h"

namespace ludrel::OpenCodeLegacyStore {

namespace {

// Folders of one storage tree the key looks at; a session with more message files than this is
// keyed by its first ones only, so that the key stays cheap.
constexpr size_t kMaxKeyedMessages = 5000;

std::string stem(std::string_view name) {
    if (size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    // A leading dot is not taken for an extension: "ses_1.json" gives "ses_1", but ".json" stays
    // whole.
    if (size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    return std::string(name);
}

std::string lastName(std::string_view path) {
    if (size_t slash = path.rfind('/'); slash != std::string_view::npos) path.remove_prefix(slash + 1);
    return std::string(path);
}

// <storage>/message/<session id>, standing for a session whose file is missing.
bool isMessageFolder(const std::string& path) {
    // The ".json" test matters for a project folder that is itself called "message", whose session
    // files have the same parent name. The disk is asked last, once the text fits.
    const size_t slash = path.rfind('/');
    return slash != std::string::npos && std::string_view(path).substr(0, slash).ends_with("/message") &&
           !path.ends_with(".json") && FS::isDir(path);
}

// <storage> of a session file: three components up (two for a message folder).
std::string storageOf(const std::string& sessionFile) {
    std::string s = sessionFile;
    // "/d/storage/session/p/s.json" loses three components and "/d/storage/message/s" two; both
    // give "/d/storage". A path with too few slashes ends up empty.
    for (int i = isMessageFolder(sessionFile) ? 1 : 0; i < 3; ++i) {
        size_t slash = s.rfind('/');
        s = slash == std::string::npos ? std::string() : s.substr(0, slash);
    }
    return s;
}

// What a folder adds to a change key: the count of its names and the newest mtime in ms among its
// files, and whether `recent` holds of one of them.
struct FolderKey {
    size_t count = 0;
    int64_t newest = 0;
    bool fresh = false;
};

// A name whose fingerprint cannot be had still counts, but adds nothing to the newest time or to
// freshness.
FolderKey folderKey(const std::string& folder, const RecentWrites* recent, std::vector<std::string>* names = nullptr) {
    std::vector<std::string> children = FS::children(folder);
    FolderKey out{children.size()};
    for (const std::string& name : children) {
        if (auto fp = FileFingerprint::of(folder + "/" + name)) {
            out.newest = std::max(out.newest, fp->mtimeMs);
            out.fresh = out.fresh || (recent && recent->holdOf(*fp));
        }
    }
    // Moved out last, since the loop above still reads the names.
    if (names) *names = std::move(children);
    return out;
}

bool isJSONName(std::string_view name) { return name.size() > 5 && name.ends_with(".json"); }

}  // namespace

bool holdsSessions(const std::string& storage) {
    return FS::isDir(storage + "/session") || FS::isDir(storage + "/message");
}

std::vector<std::string> sessionFiles(const std::string& storage) {
    std::vector<std::string> out;
    const std::string root = storage + "/session";
    // The fallback depends on the folder being absent, not on its being empty: with an empty
    // "session" folder the message folders are not listed.
    if (!FS::isDir(root)) {
        const std::string messages = storage + "/message";
        for (const FS::Entry& e : FS::entries(messages))
            if (e.isDir && !e.name.starts_with('.')) out.push_back(messages + "/" + e.name);
        return out;
    }
    for (const std::string& project : FS::children(root)) {
        if (project.starts_with('.')) continue;
        const std::string folder = root + "/" + project;
        for (const FS::Entry& e : FS::entries(folder))
            if (e.name.ends_with(".json")) out.push_back(folder + "/" + e.name);
    }
    return out;
}

std::optional<std::string> fingerprint(const std::string& sessionFile, const RecentWrites* recent) {
    const bool folder = isMessageFolder(sessionFile);
    const std::optional<FileFingerprint> fp = folder ? std::nullopt : FileFingerprint::of(sessionFile);
    // A message folder has no stamp of its own and goes on, keyed by the word "messages" and its
    // contents.
    if (!fp && !folder) return std::nullopt;
    bool fresh = recent && fp && recent->holdOf(*fp);
    const std::string storage = storageOf(sessionFile);
    // The id the session file holds names its folders, as load reads them; the file name only
    // stands in when the file cannot be read as a session.
    std::string id = folder ? lastName(sessionFile) : stem(sessionFile);
    if (!folder)
        if (auto session = FS::readJSONObject(sessionFile))
            if (auto sid = session->nonEmpty("id")) id = *sid;
    std::vector<std::string> names;
    const std::string messages = storage + "/message/" + id;
    const FolderKey listed = folderKey(messages, recent, &names);
    fresh = fresh || listed.fresh;
    // Two message files with newest time 2000, the first having three parts with newest 2500, give
    // "messages|2|2000|3:2500" for a message folder. The count reveals removed files, which the
    // newest time alone could miss.
    std::string key = (fp ? fp->text() : std::string("messages")) + "|" + std::to_string(listed.count) + "|" + std::to_string(listed.newest);
    // The key must come out the same whatever order the folder is listed in; the order also
    // settles which messages fall within the limit.
    std::sort(names.begin(), names.end());
    size_t keyed = 0;
    for (const std::string& name : names) {
        // Other names are skipped before the counter moves, so the limit counts message files
        // alone. Messages past it have no part folder examined, though the count and newest time
        // above still cover them.
        if (!isJSONName(name) || ++keyed > kMaxKeyedMessages) continue;
        // Message files are named after their ids; reading each one for its id would cost the key
        // its cheapness.
        const FolderKey parts = folderKey(storage + "/part/" + stem(name), recent);
        fresh = fresh || parts.fresh;
        if (parts.count) key += "|" + std::to_string(parts.count) + ":" + std::to_string(parts.newest);
    }
    // Added once at the end, whichever of the session file, message folder or examined part
    // folders was fresh.
    if (fresh) key += RecentWrites::uniqueMark();
    return key;
}

std::optional<Loaded> load(const std::string& sessionFile) {
    std::optional<JSONObject> object;
    if (isMessageFolder(sessionFile)) object.emplace().set("id", lastName(sessionFile));
    else object = FS::readJSONObject(sessionFile);
    if (!object) return std::nullopt;
    std::optional<std::string> id = object->nonEmpty("id");
    if (!id) return std::nullopt;
    const std::string storage = storageOf(sessionFile);

    Loaded out;
    OCSession& s = out.session;
    s.id = *id;
    s.parentID = object->nonEmpty("parentID");
    s.title = object->str("title");
    s.directory = object->nonEmpty("directory");
    s.version = object->str("version");
    if (const JSONObject* time = object->dict("time")) {
        s.created = OpenCodeFormat::time(time->find("created"));
        s.updated = OpenCodeFormat::time(time->find("updated"));
        s.archived = OpenCodeFormat::time(time->find("archived"));
    }
    if (const JSONObject* share = object->dict("share")) s.shared = share->nonEmpty("url").has_value();
    // The worktree is kept in the project's file, not the session's. Without it
    // OpenCodeFormat::diffBase falls back to the session's directory.
    if (auto project = object->nonEmpty("projectID"))
        if (auto p = FS::readJSONObject(storage + "/project/" + *project + ".json")) s.worktree = p->nonEmpty("worktree");

    if (std::optional<JSONValue> diffs = FS::readJSON(storage + "/session_diff/" + s.id + ".json");
        diffs && diffs->isArray()) {
        for (const JSONObject* d : diffs->dicts()) {
            // The whole object is kept even when it names no file; the session itself gets the
            // file names alone.
            out.legacyDiffs.push_back(*d);
            if (auto file = d->nonEmpty("file")) s.legacyDiffFiles.push_back(*file);
        }
    }

    const std::string messages = storage + "/message/" + s.id;
    for (const std::string& name : FS::children(messages)) {
        if (!name.ends_with(".json")) continue;
        const std::string path = messages + "/" + name;
        std::optional<JSONObject> info = FS::readJSONObject(path);
        if (!info) continue;
        // An id inside the file wins over the file name. It is written back because the part
        // folder below, the sort and later readers must go by the same one.
        std::string messageID = info->nonEmpty("id").value_or(stem(name));
        info->set("id", messageID);
        const std::optional<FileFingerprint> fp = FileFingerprint::of(path);
        OpenCodeRender::Entry e;
        // Counts the message file here and adds its part files in the loop below, capped rather
        // than wrapping.
        e.bytes = fp ? fp->size : 0;
        const std::string partFolder = storage + "/part/" + messageID;
        std::vector<std::string> partNames = FS::children(partFolder);
        // This gives the parts their order in the entry; the sort further down moves whole entries
        // and leaves their parts as they are.
        std::sort(partNames.begin(), partNames.end());
        for (const std::string& partName : partNames) {
            if (!partName.ends_with(".json")) continue;
            const std::string partPath = partFolder + "/" + partName;
            std::optional<JSONObject> part = FS::readJSONObject(partPath);
            if (!part) continue;
            if (!part->contains("id")) part->set("id", stem(partName));
            if (auto pfp = FileFingerprint::of(partPath)) e.bytes = saturatingAdd(e.bytes, pfp->size);
            e.parts.push_back(std::move(*part));
        }
        // Milliseconds to seconds, so 1500 becomes 1.5. This is the write time of the message file
        // itself, not of its parts.
        if (fp) e.updated = static_cast<double>(fp->mtimeMs) / 1000.0;
        e.info = std::move(*info);
        out.entries.push_back(std::move(e));
    }
    // Listing order says nothing about the conversation, so entries go by creation time and then
    // by id; equal pairs keep the order they were read in.
    std::stable_sort(out.entries.begin(), out.entries.end(),
                     [](const OpenCodeRender::Entry& a, const OpenCodeRender::Entry& b) {
                         const double ta = OpenCodeFormat::time(a.info.find({"time", "created"})).value_or(-1e300);
                         const double tb = OpenCodeFormat::time(b.info.find({"time", "created"})).value_or(-1e300);
                         if (ta != tb) return ta < tb;
                         return a.info.strView("id").value_or("") < b.info.strView("id").value_or("");
                     });
    return out;
}

CachedSource parse(const std::string& sessionFile, const std::string& fingerprint) {
    // Made before loading, so an unusable session still returns a source with its path and
    // fingerprint, just without a summary.
    CachedSource source(sessionFile, fingerprint, {});
    std::optional<Loaded> loaded = load(sessionFile);
    if (!loaded) return source;
    const auto [messages, parts] = OpenCodeRender::lightweight(loaded->entries);
    // A message folder has no session file to measure, so its size is passed as 0 below.
    const std::optional<FileFingerprint> fp = isMessageFolder(sessionFile) ? std::nullopt : FileFingerprint::of(sessionFile);
    // The builder may also decline, which leaves the source without a summary just as a failed
    // load does.
    if (auto summary = OpenCodeSummaryBuilder::build(loaded->session, messages, parts, StorageRef::file(sessionFile),
                                                     fp ? fp->size : 0, std::nullopt))
        source.summaries.edit().push_back(std::move(*summary));
    return source;
}

}  // namespace ludrel::OpenCodeLegacyStore

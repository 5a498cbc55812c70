#pragma once
// OpenCode's older store: a tree of small JSON files under a "storage" folder, one per session,
// message and part, still found next to or instead of the database. The Kilo reader reads its own
// storage folder through the same four operations.
//
//   <storage>/session/<project>/<session>.json   <storage>/project/<projectID>.json
//   <storage>/message/<session id>/<msg>.json     <storage>/part/<message id>/<part>.json
//   <storage>/session_diff/<session id>.json
//
// Read only, stateless, safe on any thread. Nothing throws: unreadable or malformed files are
// passed over and the rest of the session is still read.

#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/OpenCode/OpenCodeRecords.h"
#include "Ludrel/Providers/OpenCode/OpenCodeRender.h"
#include "Ludrel/Util/RecentWrites.h"

namespace ludrel::OpenCodeLegacyStore {

// A storage tree holds sessions: its "session" folder, or without one its "message" folder.
bool holdsSessions(const std::string& storage);

// The session files under <storage>/session (hidden project folders skipped). A tree without a
// "session" folder (its session files lost or never kept) gives the folders of
// <storage>/message instead: each is a session of that id, read from its messages alone.
std::vector<std::string> sessionFiles(const std::string& storage);

// The change key of a session: the session file's size, mtime and inode, then for the session's
// message folder the number of message files and their newest mtime, then for every message's part
// folder (named after the message file) its number of files and newest mtime, so a part that
// streams in changes the key. The message folder is that of the id the session file holds, as
// `load` reads it. Absent when the session file cannot be examined. With `recent`, followed by its
// unique mark when one of those files was written within its window, so that what is read under it
// is read again.
std::optional<std::string> fingerprint(const std::string& sessionFile, const RecentWrites* recent = nullptr);

struct Loaded {
    OCSession session;
    std::vector<OpenCodeRender::Entry> entries;  // in conversation order
    std::vector<JSONObject> legacyDiffs;
};
// Absent when the session file is unreadable, not a JSON object or has no non-empty "id"; a
// message folder gives its session with the folder's name as the id.
std::optional<Loaded> load(const std::string& sessionFile);

// The cached source of a session file: one summary, or none when the file is unusable.
CachedSource parse(const std::string& sessionFile, const std::string& fingerprint);

}  // namespace ludrel::OpenCodeLegacyStore

#pragma once
// The task history the Cline-lineage extensions keep beside their task folders: one item per task
// (its text, time, folder, model, token totals, parent and children, number, mode, profile,
// favourite). It lives in a root's "tasks/_index.json", its "state/taskHistory.json", or the
// editor's state database ("ItemTable", the extension's key, member "taskHistory"). Each source is
// parsed once per change (memoised by its stamp) and read only.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Ludrel/Providers/Cline/ClineStores.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel {

struct ClineIndexEntry {
    std::optional<std::string> task;  // any text, the empty one included
    std::optional<int64_t> ts;
    std::optional<std::string> cwd;
    std::optional<std::string> model;
    std::optional<std::string> provider;
    std::optional<int64_t> tokensIn, tokensOut, cacheWrites, cacheReads;
    std::optional<double> totalCost;
    std::optional<std::string> parentID;
    std::optional<std::string> rootID;
    int64_t childCount = 0;
    std::optional<int64_t> number;
    std::optional<std::string> mode;
    std::optional<std::string> status;
    std::optional<std::string> profile;
    bool favorite = false;

    bool operator==(const ClineIndexEntry&) const = default;

    // (id, entry) of an item; none without a non-empty text "id".
    static std::optional<std::pair<std::string, ClineIndexEntry>> parse(const JSONObject& item);
    // This entry with its gaps filled from `other`: the larger child count, favourite when either is.
    ClineIndexEntry filling(const std::optional<ClineIndexEntry>& other) const;
    // The fields that change what a task shows (not provider, cache figures or root), joined by
    // U+001F; the task text counts by its first 80 characters.
    std::string stamp() const;
};

namespace ClineIndex {

using Map = std::map<std::string, ClineIndexEntry>;
// The memoised maps are shared with every caller (a root's index is asked for at each scan and may
// hold thousands of tasks); never null.
using SharedMap = std::shared_ptr<const Map>;

// The root's two index files: "tasks/_index.json" wins, "state/taskHistory.json" fills its gaps.
SharedMap fileIndex(const ClineStores::Root& root);
// The entries of the root's editor state database, its own key's overriding the other keys'; empty
// without a database. A read that failed part way is returned but not memoised, as is one made past
// the editor's lock on the database (SQLiteDB::lockedOut), which `lockedOut`, when given, is told of.
SharedMap globalStateIndex(const ClineStores::Root& root, const ClineStores::Variant& variant, bool* lockedOut = nullptr);

}  // namespace ClineIndex

}  // namespace ludrel

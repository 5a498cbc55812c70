/*
 * Builds the thread names of one Codex home by reading its state database and then laying the
 * thread index over it, so the index wins for an id found in both. Each source has a cache entry
 * per home, a fingerprint paired with the names read under it, and a matching fingerprint returns
 * those names without a read. One mutex guards both maps and the counters but is released while
 * files are read, so two threads that miss together both read and the later store stands.
 */
#include "Ludrel/Providers/Codex/CodexNameCache.h"

#include <system_error>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/SQLite.h"
#include "Ludrel/Util/SearchText.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

CodexNameCache& CodexNameCache::shared() {
    static CodexNameCache cache;
    return cache;
}

void CodexNameCache::drop(const std::string& root) {
    std::lock_guard<std::mutex> g(lock_);
    indexCache_.erase(root);
    dbCache_.erase(root);
}

int CodexNameCache::indexReads() const {
    std::lock_guard<std::mutex> g(lock_);
    return indexReads_;
}

int CodexNameCache::dbReads() const {
    std::lock_guard<std::mutex> g(lock_);
    return dbReads_;
}

CodexNameCache::Names CodexNameCache::names(const std::string& root, bool* lockedOut) {
    // dbNames leaves this unwritten when there is no database or its names come from the cache, so
    // it is cleared first.
    if (lockedOut) *lockedOut = false;
    Names out = dbNames(root, lockedOut);
    for (auto& [id, name] : indexNames(root)) out[id] = name;
    return out;
}

CodexNameCache::Names CodexNameCache::indexNames(const std::string& root) {
    const std::string path = root + "/session_index.jsonl";
    // Taken before the read, so that lines appended during it leave a stored fingerprint that no
    // longer matches the file, and the next call reads again.
    auto fp = FileScanner::fingerprint(path);
    if (!fp) return {};
    {
        std::lock_guard<std::mutex> g(lock_);
        if (auto it = indexCache_.find(root); it != indexCache_.end() && it->second.first == *fp) return it->second.second;
        // Counted before the read and under the lock of the missed lookup, so a read that fails
        // halfway counts too.
        ++indexReads_;
    }
    Names names;
    try {
        JSONL::forEachLine(path, 0, [&](std::string_view line) {
            auto v = JSONText::parsePadded(line);
            const JSONObject* o = v ? v->object() : nullptr;
            if (!o) return true;
            auto id = o->nonEmpty("id");
            auto name = o->strView("thread_name");
            if (!id || !name) return true;
            // A later line for the same id replaces an earlier one, so a rename appended at the
            // end wins. A blank name is stored as empty, not skipped.
            names[SearchText::lowercased(*id)] = std::string(TextClean::trim(*name));
            return true;
        });
    } catch (const std::system_error&) {
        // What was gathered before a failed read still names its threads.
    }
    std::lock_guard<std::mutex> g(lock_);
    indexCache_[root] = {*fp, names};
    return names;
}

std::optional<std::string> CodexNameCache::stateDB(const std::string& root) {
    std::optional<std::string> best;
    int64_t bestNumber = 0;
    for (const auto& name : FS::children(root)) {
        if (!name.starts_with("state_") || !name.ends_with(".sqlite") || name.size() < 13) continue;
        // The fixed parts take 6 and 7 bytes, 13 together, so "state_12.sqlite" (15 bytes) leaves
        // the 2 digits "12".
        std::string_view digits = std::string_view(name).substr(6, name.size() - 13);
        int64_t n = 0;
        // Text that is no number counts as 0. Numbers are compared, not names, so 10 is newer than
        // 9.
        if (auto parsed = JSONValue(std::string(digits)).int_(); parsed && !digits.empty()) n = *parsed;
        if (!best || n > bestNumber) {
            best = name;
            bestNumber = n;
        }
    }
    if (!best) return std::nullopt;
    return root + "/" + *best;
}

CodexNameCache::Names CodexNameCache::dbNames(const std::string& root, bool* lockedOut) {
    auto path = stateDB(root);
    if (!path) return {};
    std::string fp = SQLiteDB::fingerprint(*path);
    {
        std::lock_guard<std::mutex> g(lock_);
        if (auto it = dbCache_.find(root); it != dbCache_.end() && it->second.first == fp) return it->second.second;
        ++dbReads_;
    }
    Names names;
    bool provisional = false;
    try {
        SQLiteDB db = SQLiteDB::openForReading(*path);
        provisional = db.openedImmutable();
        if (lockedOut) *lockedOut = db.lockedOut();
        if (db.tableExists("threads")) {
            auto cols = db.columns("threads");
            if (cols.count("id") && cols.count("title")) {
                const std::string first = cols.count("first_user_message") ? "first_user_message" : "''";
                const std::string name = cols.count("name") ? "name" : "NULL";
                // Constants stand in for absent columns to keep the query valid: without
                // first_user_message the title condition is false for every row, and without name
                // the second condition is. A title equal to the first user message does not select
                // its row by itself.
                const std::string sql = "SELECT id, title, " + name + " FROM threads\nWHERE (title <> '' AND COALESCE(" +
                                        first + ", '') <> '' AND title <> " + first + ") OR " + name + " IS NOT NULL";
                try {
                    db.query(sql, {}, [&](const SQLiteDB::Row& row) {
                        auto id = row.string(0);
                        if (!id) return true;
                        std::optional<std::string> chosen;
                        if (auto n = row.string(2)) chosen = trimmedNonEmpty(*n);
                        // A name that is blank after trimming gives way to the title.
                        if (!chosen)
                            if (auto t = row.string(1)) chosen = trimmedNonEmpty(*t);
                        if (chosen) names[SearchText::lowercased(*id)] = std::move(*chosen);
                        return true;
                    });
                } catch (const std::exception&) {
                    // A failure while stepping keeps the rows read so far.
                }
            }
        }
    } catch (const std::exception&) {
        // An unreadable database names nothing.
    }
    std::lock_guard<std::mutex> g(lock_);
    // Rows read without the write-ahead log may be out of date: keep them, but read again next time.
    dbCache_[root] = {provisional ? std::string() : fp, names};
    return names;
}

}  // namespace ludrel

#pragma once
// The names of Codex's threads for one Codex home: the thread index "session_index.jsonl" laid over
// the newest state database "state_<n>.sqlite" (table "threads"). Ids are lower case; a name from
// the thread index may be empty (the thread has no name) and then still overrides the database.
// Each home's two tables are kept until the file behind them changes, so a scan of an unchanged
// home reads neither again.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace ludrel {

class CodexNameCache {
public:
    using Names = std::map<std::string, std::string>;

    static CodexNameCache& shared();

    // id -> name; empty when neither source exists. Never fails. Thread-safe. `lockedOut`, when given,
    // says whether the state database was read past Codex's lock on it (SQLiteDB::lockedOut); such a
    // read is not kept, so the next call reads the database again.
    Names names(const std::string& root, bool* lockedOut = nullptr);
    // Forgets both tables of a home (after a rename appended to its thread index).
    void drop(const std::string& root);

    // The newest "state_<n>.sqlite" of a home (highest n; the first listed wins a tie), or none.
    static std::optional<std::string> stateDB(const std::string& root);

    // Counts of actual reads, for tests of the cache.
    int indexReads() const;
    int dbReads() const;

private:
    Names indexNames(const std::string& root);
    Names dbNames(const std::string& root, bool* lockedOut);

    mutable std::mutex lock_;
    std::map<std::string, std::pair<std::string, Names>> indexCache_;
    std::map<std::string, std::pair<std::string, Names>> dbCache_;
    int indexReads_ = 0;
    int dbReads_ = 0;
};

}  // namespace ludrel

#pragma once
// The Copilot CLI's usage database, "<home>/session-store.db", read-only: its table
// "assistant_usage_events" holds one row per model call, filed under the session's id. The scan
// folds a cheap per-session stamp (row count and largest row id) into each log's change key; the
// summary and the transcript read the rows of one session when the log itself has no per-call
// usage records (CLI versions before they were logged).
//
// Nothing here fails: a missing or unreadable database, table or column gives no stamps and no rows
// (an unreadable one is said by `unreadable`). Any thread; the stamps of a home are memoised under
// their database's fingerprint.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Model/Usage.h"

namespace ludrel {

struct CopilotUsageRow {
    int64_t id = 0;
    std::optional<std::string> model;
    int64_t input = 0;  // all prompt tokens, the cache reads and writes included
    int64_t output = 0;
    int64_t cacheRead = 0;
    int64_t cacheWrite = 0;
    int64_t reasoning = 0;
    std::optional<double> nanoAiu;
    std::optional<double> multiplier;
    std::optional<std::string> initiator;
    std::optional<double> at;
    bool operator==(const CopilotUsageRow&) const = default;

    // The row's tokens with the input less its cache reads and writes (never below 0).
    TokenUsage tokens() const;
};

namespace CopilotStore {

inline constexpr size_t idsPerStatement = 400;

// One read of the database's stamps, with what the read says of the database.
struct Stamps {
    // Session id to "<rows>@<largest id>" for every session with rows.
    std::map<std::string, std::string> bySession;
    // The sentence for a database that is there but cannot be read (see `unreadable`).
    std::optional<std::string> unreadable;
    // The sentence for a database read past the CLI's lock on it (SQLiteSessionScan::lockedSentence):
    // its stamps are what the file held on disk, and it is read again at the next scan.
    std::optional<std::string> locked;
};
Stamps read(const std::string& home);

// Session id to "<rows>@<largest id>" for every session with rows.
std::map<std::string, std::string> stamps(const std::string& home);
// The sentence for a database that is there but cannot be read (not a regular file, no permission,
// not a database): the rows it held last are unknown, so the sessions are kept as they were. None
// for a readable or missing database.
std::optional<std::string> unreadable(const std::string& home);
// The rows of the sessions, each list in ascending id order; sessions without rows have no entry.
std::map<std::string, std::vector<CopilotUsageRow>> rows(const std::string& home, const std::vector<std::string>& sessions);
// The home holding a session log (the part before its state folder); none for another path.
std::optional<std::string> homeOf(std::string_view logPath);
// The rows of one session of the home holding its log.
std::vector<CopilotUsageRow> rowsOf(std::string_view logPath, const std::string& session);

}  // namespace CopilotStore

}  // namespace ludrel

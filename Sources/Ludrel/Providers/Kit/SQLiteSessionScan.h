#pragma once
// The incremental scan of an agent that keeps all its sessions as rows of one SQLite database, the
// counterpart of the file scanner for file-per-session agents.
//
// The reader supplies two steps: `list`, one cheap query giving a change stamp per session, and
// `build`, which loads and summarises a batch of sessions. A scan rebuilds only the sessions whose
// stamp changed, reuses the cached result of all others, and skips a database whose file and
// write-ahead log are unchanged without opening it.
//
// Cached sources of a database are keyed "<db path>#<session id>", beside one marker source
// "<db path>#" whose fingerprint is the database file's change key (SQLiteDB::fingerprint), so one
// cache can hold the sources of several databases.
//
// Three rules keep rows that were read at an awkward moment from hiding sessions for good:
// - a database read through the immutable fall-back (which ignores the write-ahead log) gets no
//   marker, so the next scan opens it again and sees what the log held;
// - a changed session for which the build step gave no summary is stored with a retry stamp and
//   built again at the database's next change, at most `maxRetries` times for one stamp;
// - a read a checkpoint crossed is made again, and no stamp of such a read is kept (`mixedAttempts`).

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Util/Coding.h"
#include "Ludrel/Util/SQLite.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ludrel::SQLiteSessionScan {

// One session row as the list step reports it.
struct Listed {
    std::string id;           // the session's key in the store
    std::string fingerprint;  // changes whenever anything the summary depends on changes
    bool operator==(const Listed&) const = default;
};

// The build step's result for one session.
struct Built {
    std::optional<SessionSummary> summary;  // absent: the rows give no session worth showing
    std::optional<CodedData> resume;        // the reader's own state, kept for the next build
};

using Cache = std::map<std::string, CachedSource>;
using ListStep = std::function<std::vector<Listed>(SQLiteDB&)>;
// Gets the changed sessions and, by session id, their previously cached sources.
using BuildStep =
    std::function<std::map<std::string, Built>(SQLiteDB&, const std::vector<Listed>&, const Cache& previous)>;
using SummaryBuildStep = std::function<std::map<std::string, SessionSummary>(SQLiteDB&, const std::vector<Listed>&)>;

// A read of a database in write-ahead-log mode that a checkpoint crossed (SQLiteDB::mixedStates) may
// pair a session's stamp with rows of another state, and a resume record with a watermark past rows
// it never saw. It is made again, up to this many reads in all; when the last one is crossed too,
// its changed sessions are kept as the cache held them (under their old stamps), and sessions new
// to the cache are stored with their summaries under a stamp that no listing gives and without a
// resume record, so the next scan builds them again in full.
inline constexpr int mixedAttempts = 3;

// Builds without a stored summary are retried at this many database changes before the empty result
// is kept until the session's stamp changes.
inline constexpr int maxRetries = 3;

// Never fails as a whole. A missing database file gives an empty output. When the database cannot be
// opened, or the list or build step throws, the database's cached sessions are returned as they were
// (without the marker, so the next scan tries again), nothing counts as parsed, and `errors` holds one
// sentence: the path with the home folder as "~", ": " and what went wrong. A database read past
// another program's lock gives its sessions as read and one sentence (lockedSentence).
ScanOutput scan(const std::string& db, const Cache& cache, const ListStep& list, const BuildStep& build);
// The form for readers that keep no resume state: the build step gives summaries by session id.
ScanOutput scan(const std::string& db, const Cache& cache, const ListStep& list, const SummaryBuildStep& build);

// Calls `body` for consecutive chunks of at most `size` ids (readers pass 400, under SQLite's limit
// of bound parameters), with the chunk's placeholders "?,?,…,?" for an IN (...) clause. No ids, no
// call. The body's exception ends the walk and passes on. A size below 1 counts as 1.
void chunked(const std::vector<std::string>& ids, int64_t size,
             const std::function<void(const std::vector<std::string>& chunk, const std::string& placeholders)>& body);

// The ids as text parameters, in order.
std::vector<SQLiteDB::Param> params(const std::vector<std::string>& ids);

// FNV-1a 64 of the text's UTF-8 bytes in base 36 (0-9a-z, no leading zeros): the same on every
// machine and in every run, for ids and stamps stored in the index.
std::string stableHash(std::string_view text);

// The sentence of a scan that read a database past another program's lock (SQLiteDB::lockedOut):
// "<~path>: another program holds the database locked, …".
std::string lockedSentence(const std::string& db);
// The parse outcome of a file reader's source read from its store `db` past another program's lock:
// the source stands for this scan and is read again at the next (stored stale), and the scan says
// lockedSentence. Readers of a store of their own take this rule as the database scan above does.
FileScanner::ParseOutcome readPastLock(CachedSource source, const std::string& db);

// ---- A large table read side by side ----

// How readSideBySide cuts a table.
struct SpanPlan {
    uint64_t rowsPerSpan = 2000;    // rowids a span covers
    uint64_t leastToSplit = 24000;  // a table spanning fewer rowids is read through the scan's connection alone
    uint64_t mostReaders = 4;       // connections at once, the scan's own among them
};

// Reads `table` (a name of the reader's, never outside input) in consecutive spans of rowids side by
// side: the scan's connection and connections of their own, at the process's priority, each take the
// next span until none is left, so that one that starts late or runs slowly holds up little.
// `prepare(n)` is told the number of spans before any is read; `read(connection, i, condition,
// params)` reads span i, whose rows are those meeting `condition` (an SQL condition on "rowid", its
// values in `params`), and keeps what it read under i: the spans in order are the table in rowid
// order. `first(db)`, when given, runs on the scan's connection before it takes spans, and
// `around(connection, readSpans)`, when given, is handed each connection's reading of its spans to
// run, for what a connection needs for its whole read (made before, undone after).
// The other connections read the state the scan's connection read (which its build goes on to read)
// only when neither the store nor its log was written from that connection's open until they are
// done. False, with nothing read to be kept, when that may not hold, when a connection could not be
// opened or a read threw, and for a table too small to split or a machine of one processor: the
// caller then reads through its connection alone.
bool readSideBySide(SQLiteDB& db, const std::string& table, const SpanPlan& plan, const std::function<void(size_t spans)>& prepare,
                    const std::function<void(SQLiteDB& connection, size_t span, const std::string& condition,
                                             const SQLiteDB::Params& params)>& read,
                    const std::function<void(SQLiteDB& db)>& first = {},
                    const std::function<void(SQLiteDB& connection, const std::function<void()>& readSpans)>& around = {});

// Thrown by requireColumns; its what() is a sentence that names the table and the columns.
class MissingColumns : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Checks before a query that a table has the columns a reader needs, so that a changed schema ends
// the scan with a sentence naming them rather than with a bare SQL error. Throws MissingColumns.
void requireColumns(SQLiteDB& db, const std::string& table, const std::vector<std::string>& columns);

// The sentence a failed scan reports for an exception: "<~path>: <description>", where SQLite's
// "no such column" and "no such table" are said in words.
std::string errorSentence(const std::string& db, const std::exception& error);

}  // namespace ludrel::SQLiteSessionScan

#include "Ludrel/Providers/Kit/SQLiteSessionScan.h"

#include <sqlite3.h>

#include "Ludrel/Index/WorkerPool.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/PrefixRange.h"
#include "Ludrel/Util/Text.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace ludrel::SQLiteSessionScan {

namespace {

constexpr std::string_view kRetryPrefix = "retry-";
// The stamp of a session first met in a read that may mix two states: never equal to a listed stamp.
constexpr std::string_view kUnsettledPrefix = "unsettled:";

// "retry-<n>:<fingerprint>": a session whose build gave nothing, to be built again.
std::string retryStamp(int attempt, const std::string& fingerprint) {
    return std::string(kRetryPrefix) + std::to_string(attempt) + ":" + fingerprint;
}

// The attempt recorded in a cached stamp for this same listed fingerprint, 0 when none.
int recordedAttempt(const std::string& cached, const std::string& fingerprint) {
    std::string_view s = cached;
    if (!s.starts_with(kRetryPrefix)) return 0;
    s.remove_prefix(kRetryPrefix.size());
    size_t colon = s.find(':');
    if (colon == std::string_view::npos || s.substr(colon + 1) != fingerprint) return 0;
    int n = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + colon, n);
    if (ec != std::errc() || ptr != s.data() + colon || n < 0) return 0;
    return n;
}

std::string inQuotes(std::string_view s) { return "\xe2\x80\x9c" + std::string(s) + "\xe2\x80\x9d"; }

}  // namespace

std::string errorSentence(const std::string& db, const std::exception& error) {
    std::string description = error.what();
    if (const auto* sql = dynamic_cast<const SQLiteError*>(&error)) {
        std::string_view message = sql->message();
        constexpr std::string_view noColumn = "no such column: ";
        constexpr std::string_view noTable = "no such table: ";
        if (message.starts_with(noColumn)) {
            description = "the database has no column " + inQuotes(message.substr(noColumn.size())) +
                          "; its format may have changed (" + description + ")";
        } else if (message.starts_with(noTable)) {
            description = "the database has no table " + inQuotes(message.substr(noTable.size())) +
                          "; its format may have changed (" + description + ")";
        }
    }
    return PathDisplay::abbreviate(db) + ": " + description;
}

std::string lockedSentence(const std::string& db) {
    return PathDisplay::abbreviate(db) +
           ": another program holds the database locked, so it was read as it stands on disk; its latest "
           "changes are read at a later scan";
}

FileScanner::ParseOutcome readPastLock(CachedSource source, const std::string& db) {
    source.fingerprint = std::string(CachedSource::staleFingerprint);
    FileScanner::ParseOutcome outcome(std::move(source));
    outcome.warning = lockedSentence(db);
    return outcome;
}

void requireColumns(SQLiteDB& db, const std::string& table, const std::vector<std::string>& columns) {
    std::set<std::string> have = db.columns(table);
    std::vector<std::string> missing;
    for (const auto& c : columns)
        if (!have.count(c)) missing.push_back(c);
    if (missing.empty()) return;
    if (have.empty()) throw MissingColumns("the database has no table " + inQuotes(table) + "; its format may have changed");
    std::string names;
    for (size_t i = 0; i < missing.size(); ++i) {
        if (i) names += ", ";
        names += inQuotes(missing[i]);
    }
    throw MissingColumns("the table " + inQuotes(table) + " has no column" + (missing.size() > 1 ? "s " : " ") + names +
                         "; the database's format may have changed");
}

ScanOutput scan(const std::string& db, const Cache& cache, const ListStep& list, const BuildStep& build) {
    ScanOutput out;
    // A store that is gone has no sessions; one that is there but cannot be read (a link loop, a
    // folder that cannot be searched) keeps them, with a sentence, below.
    if (!FS::present(db)) return out;

    const std::string prefix = db + "#";
    const std::string dbFingerprint = SQLiteDB::fingerprint(db);

    // The sources of this database: the keys that start with "<db>#", the first of them the marker.
    std::vector<const CachedSource*> kept;
    const CachedSource* marker = nullptr;
    const auto sources = prefixRange(cache, prefix);
    if (!sources.empty() && sources.begin()->first == prefix) marker = &sources.begin()->second;
    for (const auto& [key, source] : sources) kept.push_back(&source);

    if (marker && marker->fingerprint == dbFingerprint) {
        out.sources.reserve(kept.size());
        for (const CachedSource* s : kept) out.sources.push_back(*s);
        out.reusedCount = static_cast<int64_t>(kept.size()) - 1;
        return out;
    }

    auto fail = [&](const std::exception& error) {
        ScanOutput failed;
        for (const CachedSource* s : kept)
            if (s != marker) failed.sources.push_back(*s);
        failed.reusedCount = static_cast<int64_t>(failed.sources.size());
        failed.errors.push_back(errorSentence(db, error));
        return failed;
    };

    try {
        for (int attempt = 1;; ++attempt) {
            out = ScanOutput();
            SQLiteDB handle = SQLiteDB::openForReading(db);
            std::vector<Listed> listed = list(handle);

            // The cached sessions by id, and the ids met: views into the cache and the listing, which
            // outlive them (a changed entry is copied, never moved out of the listing).
            std::unordered_map<std::string_view, const CachedSource*> byID;
            byID.reserve(kept.size());
            for (const CachedSource* s : kept)
                if (s != marker) byID.emplace(std::string_view(s->key).substr(prefix.size()), s);
            std::vector<Listed> changed;
            Cache previous;
            std::unordered_set<std::string_view> seen;
            seen.reserve(listed.size());
            out.sources.reserve(listed.size() + 1);
            for (const Listed& entry : listed) {
                if (!seen.insert(entry.id).second) continue;  // a repeated id would make two sources of one key
                auto it = byID.find(entry.id);
                if (it != byID.end() && it->second->fingerprint == entry.fingerprint) {
                    out.sources.push_back(*it->second);
                    continue;
                }
                if (it != byID.end()) previous.emplace(entry.id, *it->second);
                changed.push_back(entry);
            }
            out.reusedCount = static_cast<int64_t>(out.sources.size());

            std::map<std::string, Built> built;
            if (!changed.empty()) built = build(handle, changed, previous);

            // A checkpoint during the read may have paired the listing's stamps with rows of a later
            // or earlier state: such a read is made again, and if the writer checkpoints through every
            // attempt, no stamp of it is kept (see mixedAttempts).
            const bool mixed = handle.mixedStates();
            if (mixed && attempt < mixedAttempts) continue;

            for (auto& entry : changed) {
                auto p = previous.find(entry.id);
                if (mixed && p != previous.end()) {
                    out.sources.push_back(p->second);
                    continue;
                }
                CachedSource source;
                source.key = prefix + entry.id;
                source.fingerprint = entry.fingerprint;
                auto b = built.find(entry.id);
                if (b != built.end()) {
                    if (b->second.summary) source.summaries.edit().push_back(std::move(*b->second.summary));
                    source.resume = std::move(b->second.resume);
                }
                if (mixed) {
                    source.fingerprint = std::string(kUnsettledPrefix) + entry.fingerprint;
                    source.resume = ResumeRecord();
                } else if (source.summaries.empty()) {
                    // Rows caught half-written (or read without the write-ahead log) give nothing now but a
                    // session later; build such a session again at the next few changes of the database.
                    int attempt = 1;
                    if (p != previous.end()) attempt = recordedAttempt(p->second.fingerprint, entry.fingerprint) + 1;
                    if (attempt <= maxRetries) source.fingerprint = retryStamp(attempt, entry.fingerprint);
                }
                out.sources.push_back(std::move(source));
            }
            out.parsedCount = static_cast<int64_t>(changed.size());

            // What an immutable connection read may predate the write-ahead log's commits, and what was
            // read across a checkpoint may mix two states, so neither stands for the database's current
            // state: without a marker the next scan reads it again.
            if (!handle.openedImmutable() && !handle.changedSinceOpen())
                out.sources.emplace_back(prefix, dbFingerprint, std::vector<SessionSummary>{});
            if (handle.lockedOut()) out.errors.push_back(lockedSentence(db));
            return out;
        }
    } catch (const std::exception& error) {
        return fail(error);
    } catch (...) {
        return fail(std::runtime_error("unknown error"));
    }
}

ScanOutput scan(const std::string& db, const Cache& cache, const ListStep& list, const SummaryBuildStep& build) {
    return scan(db, cache, list, BuildStep([&](SQLiteDB& handle, const std::vector<Listed>& changed, const Cache&) {
                    std::map<std::string, Built> out;
                    for (auto& [id, summary] : build(handle, changed)) out[id] = Built{std::move(summary), std::nullopt};
                    return out;
                }));
}

bool readSideBySide(SQLiteDB& db, const std::string& table, const SpanPlan& plan, const std::function<void(size_t spans)>& prepare,
                    const std::function<void(SQLiteDB& connection, size_t span, const std::string& condition,
                                             const SQLiteDB::Params& params)>& read,
                    const std::function<void(SQLiteDB& db)>& first,
                    const std::function<void(SQLiteDB& connection, const std::function<void()>& readSpans)>& around) {
    if (db.openedImmutable() || db.writtenSinceOpen()) return false;
    int64_t lo = 0, hi = -1;
    try {
        db.each("SELECT (SELECT min(rowid) FROM " + table + "), (SELECT max(rowid) FROM " + table + ")", {},
                [&](const SQLiteDB::Row& r) {
                    lo = r.int_(0).value_or(0);
                    hi = r.int_(1).value_or(-1);
                });
    } catch (const std::exception&) {
        return false;  // a table without rowids
    }
    // The span in 128 bits, so that rowids far apart (the whole range of 64 bits) do not overflow it.
    using Wide = unsigned __int128;
    const Wide span = hi >= lo ? Wide(static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo)) + 1 : 0;
    const uint64_t readers = std::min<uint64_t>(plan.mostReaders, WorkerPool::activeProcessorCount());
    if (span < std::max<uint64_t>(plan.leastToSplit, 2) || readers < 2) return false;
    const uint64_t perSpan = std::max<uint64_t>(plan.rowsPerSpan, 1);
    const uint64_t spans = static_cast<uint64_t>(std::min<Wide>((span + perSpan - 1) / perSpan, 1024));
    // Below the span's width, so within 64 bits; the sum wraps as the rowids do.
    const auto bound = [&](uint64_t i) { return static_cast<int64_t>(static_cast<uint64_t>(lo) + static_cast<uint64_t>(span * i / spans)); };
    prepare(spans);
    std::atomic<uint64_t> next{0};
    const auto readSpans = [&](SQLiteDB& connection) {
        for (uint64_t i; (i = next.fetch_add(1)) < spans;) {
            // The first span and the last are open at their far ends, so no rowid is left out.
            std::string condition;
            SQLiteDB::Params params;
            if (i > 0) {
                condition = "rowid >= ?";
                params.emplace_back(bound(i));
            }
            if (i + 1 < spans) {
                condition += condition.empty() ? "rowid < ?" : " AND rowid < ?";
                params.emplace_back(bound(i + 1));
            }
            read(connection, i, condition.empty() ? std::string("1") : condition, params);
        }
    };
    const auto reading = [&](SQLiteDB& connection) {
        if (around) around(connection, [&] { readSpans(connection); });
        else readSpans(connection);
    };
    try {
        WorkerPool::forEachChunk(readers, [&](size_t reader) {
            if (reader == 0) {
                if (first) first(db);
                reading(db);
                return;
            }
            SQLiteDB own = SQLiteDB::openForReading(db.path());
            if (own.openedImmutable()) throw SQLiteError(SQLITE_BUSY, "the store is locked");
            reading(own);
        }, WorkerPool::foreground());
    } catch (const std::exception&) {
        return false;
    }
    return !db.writtenSinceOpen();
}

void chunked(const std::vector<std::string>& ids, int64_t size,
             const std::function<void(const std::vector<std::string>&, const std::string&)>& body) {
    const size_t step = size < 1 ? 1 : static_cast<size_t>(size);
    for (size_t start = 0; start < ids.size(); start += step) {
        size_t end = std::min(ids.size(), start + step);
        std::vector<std::string> chunk(ids.begin() + static_cast<std::ptrdiff_t>(start),
                                       ids.begin() + static_cast<std::ptrdiff_t>(end));
        std::string placeholders;
        placeholders.reserve(chunk.size() * 2);
        for (size_t i = 0; i < chunk.size(); ++i) {
            if (i) placeholders.push_back(',');
            placeholders.push_back('?');
        }
        body(chunk, placeholders);
    }
}

std::vector<SQLiteDB::Param> params(const std::vector<std::string>& ids) {
    std::vector<SQLiteDB::Param> out;
    out.reserve(ids.size());
    for (const auto& id : ids) out.emplace_back(id);
    return out;
}

std::string stableHash(std::string_view text) {
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char byte : text) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    char buf[16];
    size_t n = 0;
    do {
        buf[n++] = digits[hash % 36];
        hash /= 36;
    } while (hash);
    return std::string(std::make_reverse_iterator(buf + n), std::make_reverse_iterator(buf));
}

}  // namespace ludrel::SQLiteSessionScan

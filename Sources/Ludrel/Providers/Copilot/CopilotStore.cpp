/*
 * Reads the usage database in two ways: `read` reduces the whole table to one stamp per session
 * and remembers the result, while `rows` fetches full rows for named sessions, unremembered.
 * `stamps` and `unreadable` each take one part of what `read` returns, so asking for both costs
 * one pass over the table as long as the memo holds it. `rowsOf` starts from a log's path, finds
 * its home with `homeOf` and hands a single id to `rows`. A SQLiteError met while reading leaves a
 * partial or empty result; the caller sees no exception.
 */
#include "Ludrel/Providers/Copilot/CopilotStore.h"

#include <algorithm>
#include <set>

#include <sys/stat.h>

#include "Ludrel/Index/UnreadableSources.h"
#include "Ludrel/Providers/Copilot/CopilotCLIBuilder.h"
#include "Ludrel/Providers/Kit/SQLiteSessionScan.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/MemoCache.h"
#include "Ludrel/Util/SQLite.h"

namespace ludrel {

TokenUsage CopilotUsageRow::tokens() const { return CopilotCLIBuilder::uncached(input, output, cacheRead, cacheWrite, reasoning); }

namespace CopilotStore {

namespace {

constexpr const char* table = "assistant_usage_events";

std::string database(const std::string& home) { return home + "/session-store.db"; }

}  // namespace

Stamps read(const std::string& home) {
    static MemoCache<Stamps> memo(64);
    const std::string path = database(home);
    // lstat does not follow a link, so one whose target is missing still counts as present and
    // goes on to the open, where stat would pass it off as no database.
    struct stat st {};
    // Gone: nothing to read and nothing to say. A FIFO, a folder or a loop in its place is said.
    if (::lstat(path.c_str(), &st) != 0) return {};
    // The mode is in the key so that a change of permissions or file type alone misses the memo;
    // otherwise an `unreadable` sentence could outlive the chmod that cures it.
    const MemoKey key = MemoKey::of(path).with(SQLiteDB::fingerprint(path)).with(std::to_string(st.st_mode));
    if (auto known = memo.find(key)) return *known;
    Stamps out;
    // Only a read that reaches the end of the try can clear this, so a failure is remembered too,
    // until the fingerprint or the mode changes.
    bool settled = true;
    try {
        SQLiteDB db = SQLiteDB::openForReading(path);
        if (db.lockedOut()) out.locked = SQLiteSessionScan::lockedSentence(path);
        // The schema is the first thing read: a file that is no database fails here.
        (void)db.scalarInt("SELECT COUNT(*) FROM sqlite_master");
        if (db.tableExists(table))
            db.each(std::string("SELECT session_id, COUNT(*), MAX(id) FROM ") + table + " GROUP BY session_id", {},
                    [&](const SQLiteDB::Row& r) {
                        // Rows with ids 3, 7 and 9 give "3@9", and one more row with id 12 gives
                        // "4@12". Rows without a session id form a group of their own, which is
                        // dropped here.
                        if (auto id = r.string(0))
                            out.bySession[*id] = std::to_string(r.int_(1).value_or(0)) + "@" + std::to_string(r.int_(2).value_or(0));
                    });
        // Stamps read across a checkpoint may be of two states, and those read past the lock may lack
        // the latest rows: good for this scan, not kept for the next.
        settled = !db.mixedStates() && !db.openedImmutable();
    } catch (const SQLiteError& e) {
        // What was read before the failure stands; the sessions are summarised from their logs.
        out.unreadable = UnreadableSources::sentence(path, e.message());
    }
    if (settled) memo.store(key, out);
    return out;
}

std::map<std::string, std::string> stamps(const std::string& home) { return read(home).bySession; }

std::optional<std::string> unreadable(const std::string& home) { return read(home).unreadable; }

std::map<std::string, std::vector<CopilotUsageRow>> rows(const std::string& home, const std::vector<std::string>& sessions) {
    std::map<std::string, std::vector<CopilotUsageRow>> out;
    if (sessions.empty() || !FS::exists(database(home))) return out;
    try {
        SQLiteDB db = SQLiteDB::openForReading(database(home));
        if (!db.tableExists(table)) return out;
        const std::set<std::string> have = db.columns(table);
        std::string sql = "SELECT session_id, id";
        // A column this database lacks is selected as NULL, which keeps the positions fixed:
        // "model" is always column 2 and "created_at" column 11, as the row reader below expects.
        // Reordering this list means renumbering that reader.
        for (const char* c : {"model", "input_tokens", "output_tokens", "cache_read_tokens", "cache_write_tokens", "reasoning_tokens",
                              "total_nano_aiu", "request_multiplier", "initiator", "created_at"})
            sql += std::string(", ") + (have.count(c) ? c : "NULL");
        sql += std::string(" FROM ") + table;
        // Duplicates must go before the ids are split: an id falling into two groups would have
        // its rows appended twice. 900 distinct ids make statements of 400, 400 and 100.
        const std::set<std::string> unique(sessions.begin(), sessions.end());
        const std::vector<std::string> ids(unique.begin(), unique.end());
        for (size_t from = 0; from < ids.size(); from += idsPerStatement) {
            const size_t to = std::min(ids.size(), from + idsPerStatement);
            std::string group = sql + " WHERE session_id IN (";
            SQLiteDB::Params params;
            for (size_t i = from; i < to; ++i) {
                group += i == from ? "?" : ",?";
                params.emplace_back(ids[i]);
            }
            group += ") ORDER BY session_id, id";
            try {
                db.each(group, params, [&](const SQLiteDB::Row& r) {
                    auto session = r.string(0);
                    if (!session) return;
                    CopilotUsageRow row;
                    row.id = r.int_(1).value_or(0);
                    row.model = r.string(2);
                    row.input = r.int_(3).value_or(0);
                    row.output = r.int_(4).value_or(0);
                    row.cacheRead = r.int_(5).value_or(0);
                    row.cacheWrite = r.int_(6).value_or(0);
                    row.reasoning = r.int_(7).value_or(0);
                    // These stay optional, so a NULL or missing column remains distinct from a
                    // recorded 0; the token counts above fold both into 0.
                    row.nanoAiu = r.double_(8);
                    row.multiplier = r.double_(9);
                    row.initiator = r.string(10);
                    if (auto created = r.string(11)) row.at = DateParse::iso(std::string_view(*created));
                    out[*session].push_back(std::move(row));
                });
            } catch (const SQLiteError&) {
                // This group keeps what it read; the next is still read.
            }
        }
    } catch (const SQLiteError&) {
    }
    return out;
}

std::optional<std::string> homeOf(std::string_view logPath) {
    // The last occurrence counts, so a home that itself lies below a folder of that name is still
    // found: "/h/session-state/x/session-state/a.jsonl" gives "/h/session-state/x". The leading
    // slash keeps the first pattern from matching inside "/history-session-state/".
    for (std::string_view state : {"/session-state/", "/history-session-state/"})
        if (size_t at = logPath.rfind(state); at != std::string_view::npos) return std::string(logPath.substr(0, at));
    return std::nullopt;
}

std::vector<CopilotUsageRow> rowsOf(std::string_view logPath, const std::string& session) {
    auto home = homeOf(logPath);
    if (!home) return {};
    auto found = rows(*home, {session});
    auto it = found.find(session);
    return it == found.end() ? std::vector<CopilotUsageRow>{} : std::move(it->second);
}

}  // namespace CopilotStore

}  // namespace ludrel

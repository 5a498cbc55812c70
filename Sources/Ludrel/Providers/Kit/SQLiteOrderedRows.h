#pragma once
// A table's rows read in spans of rowids side by side (SQLiteSessionScan::readSideBySide) and put in
// the order SQLite's "ORDER BY <column>, rowid" gives them, for a reader that keeps the rows of many
// sessions found by a lookup of their id rather than by SQLite's IN list and sort.
//
// It stands beside the reading through one connection with that ORDER BY, and must give the same
// records in the same order: SortKey is held to SQLite's own sort by a fuzz target, and a reader that
// takes this path holds its two readings to the same records in its tests.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <sqlite3.h>

#include "Ludrel/Providers/Kit/SQLiteSessionScan.h"
#include "Ludrel/Util/SQLite.h"

namespace ludrel::SQLiteOrderedRows {

// Where a row falls in "ORDER BY <column>, rowid" as SQLite sorts it: NULLs, then numbers by value
// (an integer against a real exactly), then texts and blobs by their bytes (the BINARY collation;
// texts in a UTF-8 store), ties by rowid.
struct SortKey {
    int cls = 0;  // 0 NULL, 1 number, 2 text, 3 blob
    bool integer = false;
    int64_t i = 0;
    double d = 0;
    std::string bytes;
    int64_t rowid = 0;

    // The key of column `col` of the statement's current row.
    static SortKey of(sqlite3_stmt* stmt, int col, int64_t rowid);
    bool operator<(const SortKey& o) const;
};

// Whether a column's declared type and collation let SortKey and a comparison of bytes stand for
// SQLite's: no collation but BINARY, and for an id, text affinity (a stored number is then text).
bool plainColumn(SQLiteDB& db, const char* table, const char* column, bool textAffinity);

// A row of one of the wanted sessions read in a span: the session's index, where it sorts, and its record.
template <typename Record>
struct Placed {
    size_t session;
    SortKey key;
    Record record;
};

// Reads `select` (whose first column is the session's id, as text, and whose column `rowidColumn`
// the rowid; the span's condition on rowid is appended to it) over `table` side by side, keeping the
// rows of the `wanted` sessions (id to index) as `make` makes them; then hands each session's rows to
// `take` in SQLite's "ORDER BY <column sortColumn>, rowid", session by session in index order. False,
// with nothing taken, where readSideBySide declines: the caller then reads through its connection.
template <typename Record>
bool read(SQLiteDB& db, const std::string& table, const SQLiteSessionScan::SpanPlan& plan, const std::string& select, int sortColumn,
          int rowidColumn, const std::unordered_map<std::string_view, size_t>& wanted,
          const std::function<Record(const SQLiteDB::Row&)>& make,
          const std::function<void(size_t session, int64_t rowid, Record&&)>& take) {
    std::vector<std::vector<Placed<Record>>> got;
    const bool spanned = SQLiteSessionScan::readSideBySide(
        db, table, plan, [&](size_t spans) { got.resize(spans); },
        [&](SQLiteDB& connection, size_t span, const std::string& condition, const SQLiteDB::Params& params) {
            std::vector<Placed<Record>> rows;
            connection.each(select + condition, params, [&](const SQLiteDB::Row& r) {
                sqlite3_stmt* stmt = r.stmt();
                if (sqlite3_column_type(stmt, 0) != SQLITE_TEXT) return;
                const auto found = wanted.find(std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                                                                static_cast<size_t>(sqlite3_column_bytes(stmt, 0))));
                if (found == wanted.end()) return;
                const int64_t rowid = sqlite3_column_int64(stmt, rowidColumn);
                rows.push_back({found->second, SortKey::of(stmt, sortColumn, rowid), make(r)});
            });
            got[span] = std::move(rows);
        });
    if (!spanned) return false;
    std::vector<std::vector<Placed<Record>*>> bySession(wanted.size());
    for (auto& span : got)
        for (Placed<Record>& p : span) bySession[p.session].push_back(&p);
    for (size_t s = 0; s < bySession.size(); ++s) {
        auto& rows = bySession[s];
        std::sort(rows.begin(), rows.end(), [](const Placed<Record>* a, const Placed<Record>* b) { return a->key < b->key; });
        for (Placed<Record>* p : rows) take(s, p->key.rowid, std::move(p->record));
    }
    return true;
}

}  // namespace ludrel::SQLiteOrderedRows

// Fuzzes SQLiteOrderedRows::SortKey against SQLite's own "ORDER BY <column>, rowid": values of every
// storage class made from the input (NULLs, integers of any size and small ones, reals of any bits
// and halves beside the integers, texts and blobs of any bytes) are stored in an in-memory table, in
// a column without affinity and in one declared DATETIME as Warp declares its starts, and the rowids
// SQLite's sort gives must be those a sort by SortKey gives.

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Ludrel/Providers/Kit/SQLiteOrderedRows.h"

using ludrel::SQLiteOrderedRows::SortKey;

namespace {

struct Input {
    const uint8_t* at;
    size_t left;
    bool empty() const { return left == 0; }
    uint8_t byte() {
        if (!left) return 0;
        --left;
        return *at++;
    }
    uint64_t bits(size_t n) {
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i) v = v << 8 | byte();
        return v;
    }
};

// Binds the next value the input spells to parameter 1.
void bindNext(Input& in, sqlite3_stmt* insert) {
    const uint8_t kind = in.byte();
    switch (kind % 7) {
    case 0:
        sqlite3_bind_null(insert, 1);
        break;
    case 1:
        sqlite3_bind_int64(insert, 1, static_cast<int64_t>(in.bits(8)));
        break;
    case 2:
        sqlite3_bind_int64(insert, 1, static_cast<int8_t>(in.byte()));
        break;
    case 3: {
        const uint64_t raw = in.bits(8);
        double d;
        std::memcpy(&d, &raw, sizeof d);
        sqlite3_bind_double(insert, 1, d);  // a NaN is stored as NULL
        break;
    }
    case 4:
        // Reals beside the small integers, equal to some of them: ties broken by rowid.
        sqlite3_bind_double(insert, 1, static_cast<int8_t>(in.byte()) / 2.0);
        break;
    case 5:
    case 6: {
        std::string bytes;
        for (size_t n = in.byte() % 12; n > 0 && !in.empty(); --n) bytes.push_back(static_cast<char>(in.byte()));
        if (kind % 7 == 5)
            sqlite3_bind_text(insert, 1, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_blob(insert, 1, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

std::vector<int64_t> rowids(sqlite3* db, const char* sql, bool keyed) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) __builtin_trap();
    std::vector<SortKey> keys;
    std::vector<int64_t> out;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const int64_t rowid = sqlite3_column_int64(stmt, 1);
        if (keyed) keys.push_back(SortKey::of(stmt, 0, rowid));
        else out.push_back(rowid);
    }
    sqlite3_finalize(stmt);
    if (keyed) {
        std::sort(keys.begin(), keys.end());
        for (const SortKey& k : keys) out.push_back(k.rowid);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static sqlite3* db = [] {
        sqlite3* opened = nullptr;
        if (sqlite3_open(":memory:", &opened) != SQLITE_OK) __builtin_trap();
        return opened;
    }();
    if (sqlite3_exec(db, "DROP TABLE IF EXISTS t; CREATE TABLE t (v, d DATETIME)", nullptr, nullptr, nullptr) != SQLITE_OK) __builtin_trap();
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO t (rowid, v, d) VALUES (?2, ?1, ?1)", -1, &insert, nullptr) != SQLITE_OK) __builtin_trap();
    Input in{data, size};
    // Rowids going down and then up again, so that SQLite's order of reading is not the order of rowids.
    for (int64_t i = 0; !in.empty() && i < 400; ++i) {
        bindNext(in, insert);
        sqlite3_bind_int64(insert, 2, i % 2 ? 1000 + i : 1000 - i);
        if (sqlite3_step(insert) != SQLITE_DONE) __builtin_trap();
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    for (const char* column : {"v", "d"}) {
        const std::string all = std::string("SELECT ") + column + ", rowid FROM t";
        if (rowids(db, (all + " ORDER BY " + column + ", rowid").c_str(), false) != rowids(db, all.c_str(), true)) __builtin_trap();
    }
    return 0;
}

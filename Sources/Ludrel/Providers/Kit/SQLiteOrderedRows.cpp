/*
 * Builds sort keys from SQLite column values, compares them in SQLite's order, and tells from a
 * column's declaration whether that comparison applies. The header's read() makes a key for each
 * row it keeps and sorts by it, without calling plainColumn() itself.
 */
#include "Ludrel/Providers/Kit/SQLiteOrderedRows.h"

namespace ludrel::SQLiteOrderedRows {

SortKey SortKey::of(sqlite3_stmt* stmt, int col, int64_t rowid) {
    SortKey k;
    k.rowid = rowid;
    switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER:
        k.cls = 1;
        k.integer = true;
        k.i = sqlite3_column_int64(stmt, col);
        break;
    case SQLITE_FLOAT:
        k.cls = 1;
        k.d = sqlite3_column_double(stmt, col);
        break;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        k.cls = sqlite3_column_type(stmt, col) == SQLITE_TEXT ? 2 : 3;
        const void* p = sqlite3_column_blob(stmt, col);
        // Copied because SQLite's pointer lasts only until the statement steps on, while the key
        // lives until the sort.
        k.bytes.assign(static_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(stmt, col)));
        break;
    }
    default:
        break;
    }
    return k;
}

bool SortKey::operator<(const SortKey& o) const {
    if (cls != o.cls) return cls < o.cls;
    if (cls == 1) {
        if (integer && o.integer) {
            if (i != o.i) return i < o.i;
        } else {
            // long double holds every 64-bit integer exactly.
            const long double a = integer ? static_cast<long double>(i) : d, b = o.integer ? static_cast<long double>(o.i) : o.d;
            if (a != b) return a < b;
        }
    } else if (cls > 1 && bytes != o.bytes) {
        // std::string compares bytes as unsigned and puts a prefix first, as BINARY does.
        return bytes < o.bytes;
    }
    // Equal values and all NULLs end here, so rows with distinct rowids never tie.
    return rowid < o.rowid;
}

bool plainColumn(SQLiteDB& db, const char* table, const char* column, bool textAffinity) {
    const char* type = nullptr;
    const char* collation = nullptr;
    if (sqlite3_table_column_metadata(db.handle(), "main", table, column, &type, &collation, nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    if (collation && std::string_view(collation) != "BINARY") return false;
    if (!textAffinity) return true;
    std::string t = type ? type : "";
    for (char& c : t) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    // INT is ruled out first because SQLite gives it precedence: a column declared CHARINT has
    // integer affinity despite containing CHAR.
    return t.find("INT") == std::string::npos && (t.find("CHAR") != std::string::npos || t.find("CLOB") != std::string::npos ||
                                                  t.find("TEXT") != std::string::npos);
}

}  // namespace ludrel::SQLiteOrderedRows

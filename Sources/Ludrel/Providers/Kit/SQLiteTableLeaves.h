#pragma once
// The leaves of a table's b-tree, read from the store's file as the connection reading it sees
// them, for a reader that keeps what it made of each leaf's rows: a leaf whose bytes (and those of
// its rows' overflow pages) are the same as at the last read holds the same rows, so only the
// leaves that differ need to be read again through SQLite.
//
// The file is read only where its bytes are the pages the connection reads: a store in
// rollback-journal mode, or in write-ahead-log mode with an empty log, read inside the
// connection's read transaction (which keeps a rollback-journal writer from committing) and not
// written from the connection's open until the walk ends. Anywhere else, and for a tree that is not
// a rowid table's or does not hold together, the walk gives nothing and the caller reads the table
// through SQLite.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Ludrel/Util/SQLite.h"

namespace ludrel::SQLiteTableLeaves {

// What the walk stands on: the store's page size and text encoding (1 UTF-8, 2 UTF-16le, 3 UTF-16be).
struct Layout {
    uint32_t pageSize = 0;
    uint32_t encoding = 0;
    bool operator==(const Layout&) const = default;
};

// One leaf, as the walk hands it out; its view lasts until the call returns.
struct Leaf {
    uint32_t page = 0;
    uint32_t cells = 0;
    int64_t firstRowid = 0, lastRowid = 0;  // of its first and last cell; 0 when it has none
    std::string_view content;               // the leaf page, then its cells' overflow pages in order
};

// Walks `table`'s b-tree; the connection must be inside a read transaction. `prepare` is told the
// layout and the number of leaves before any is read, then `leaf(index, leaf)` gets each leaf once,
// the indices in rowid order, on several threads at once (the caller's among them). False, after
// any number of leaves, when the walk cannot stand for what the connection reads (see above), the
// tree is malformed, or its pages hold more than `mostBytes` bytes. A caller that goes on to read rows
// through the connection checks `db.writtenSinceOpen()` once it is done.
bool walk(SQLiteDB& db, const std::string& table, uint64_t mostBytes, const std::function<void(const Layout&, size_t leaves)>& prepare,
          const std::function<void(size_t index, const Leaf&)>& leaf);

}  // namespace ludrel::SQLiteTableLeaves

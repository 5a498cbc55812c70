#pragma once
// What the Warp list step keeps of its last listing of a store, leaf by leaf of the two tables it
// reads (SQLiteLeafMemo): the stretches of each leaf's queries and each leaf's conversation rows,
// and the tallies of the queries by conversation. A listing after one query was added, edited or
// deleted reads again only the leaf or two that changed, and tallies again only the conversations
// whose queries lie in them, where a listing without it reads every query of a table that is not
// indexed by conversation.
//
// It stands beside the listing's pass over both tables and gives the same stamps and tallies: a
// test makes every kind of change a store sees between listings and holds the two to each other,
// and a fuzz target does the same over stores its input writes.

#include <cstddef>
#include <vector>

#include "Ludrel/Providers/Kit/SQLiteLeafMemo.h"
#include "Ludrel/Providers/Warp/WarpStore.h"

namespace ludrel::WarpStore {

class ListLeaves {
public:
    // Brings what is kept up to the store as the connection reads it, inside a read transaction.
    // False, with nothing kept, where the queries' table's file cannot stand for what the connection
    // reads; where only the conversations' cannot, those are read whole.
    bool refresh(SQLiteDB& db);
    // As of the last refresh, which succeeded: the conversations' leaves in rowid order, and the
    // tallies of the queries by conversation.
    const std::vector<const std::vector<ConversationRow>*>& conversations() const { return conversationLeaves_; }
    const QueryRows& queries() const { return tallies_; }
    // Whether the last refresh succeeded, so that queries() stands for the store.
    bool current() const { return current_; }
    // The leaves the last refresh read through SQLite, of both tables.
    size_t leavesRead() const { return queries_.read().size() + conversations_.read().size(); }

private:
    SQLiteLeafMemo<std::vector<Stretch>> queries_;
    SQLiteLeafMemo<std::vector<ConversationRow>> conversations_;
    std::vector<ConversationRow> whole_;  // the conversations read whole, where their leaves are not kept
    std::vector<const std::vector<ConversationRow>*> conversationLeaves_;
    QueryRows tallies_;
    bool current_ = false;
};

}  // namespace ludrel::WarpStore

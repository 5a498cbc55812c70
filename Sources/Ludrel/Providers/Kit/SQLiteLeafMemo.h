#pragma once
// What a reader made of the rows of each leaf of a table's b-tree (SQLiteTableLeaves), kept by page
// with the leaf's bytes from one read to the next: a leaf whose bytes are the same holds the same
// rows, so a later read takes what was made of it and reads through SQLite only the leaves that
// changed, where a pass over a table that is not indexed as the reader needs reads every row.
//
// It stands beside the reader's pass over the whole table and must give what that pass gives: a
// reader that keeps one holds the two to each other over every kind of change a store sees between
// reads, in a test and a fuzz target.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Ludrel/Providers/Kit/SQLiteTableLeaves.h"
#include "Ludrel/Util/SQLite.h"

namespace ludrel {

template <class Rows>
class SQLiteLeafMemo {
public:
    // Reads the rows of neighbouring leaves: those meeting `condition` (on "rowid", its values in
    // `params`), cut before each leaf's first rowid in `starts` into one Rows for each leaf.
    using ReadLeaves = std::function<std::vector<Rows>(SQLiteDB& db, const std::string& condition, const SQLiteDB::Params& params,
                                                       const std::vector<int64_t>& starts)>;

    // Brings what is kept up to the table as the connection reads it, inside a read transaction: the
    // leaves whose bytes changed are read through `read`. False, with nothing kept, where the table's
    // file cannot stand for what the connection reads (SQLiteTableLeaves::walk) or a commit came
    // during the read. `read`'s exception passes on, with nothing kept.
    bool refresh(SQLiteDB& db, const std::string& table, const ReadLeaves& read) {
        try {
            if (refreshing(db, table, read)) return true;
        } catch (...) {
            clear();
            throw;
        }
        clear();
        return false;
    }

    // Every leaf's rows, in rowid order, as of the last refresh.
    const std::vector<const Rows*>& rows() const { return order_; }
    // What the last refresh replaced or dropped, and what it read in their place.
    const std::vector<Rows>& replaced() const { return replaced_; }
    const std::vector<const Rows*>& read() const { return read_; }

    void clear() {
        byPage_.clear();
        layout_ = {};
        order_.clear();
        replaced_.clear();
        read_.clear();
    }

private:
    // More runs of changed leaves than this (a store rewritten, or a first read) are read in one pass
    // over the table rather than a statement each.
    static constexpr size_t kMostRuns = 32;
    // What is kept is a copy of the table's pages (its rows' overflow pages too): a table of more than
    // 64 MiB is not kept, nor walked past that.
    static constexpr uint64_t kMostBytes = uint64_t(64) << 20;

    struct Kept {
        std::string content;
        Rows rows;
    };
    struct Seen {
        uint32_t page = 0;
        uint32_t cells = 0;
        int64_t first = 0, last = 0;
        bool changed = false;
        std::string content;  // only for a changed leaf
    };

    bool refreshing(SQLiteDB& db, const std::string& table, const ReadLeaves& read) {
        std::vector<Seen> leaves;
        order_.clear();
        replaced_.clear();
        read_.clear();
        const bool walked = SQLiteTableLeaves::walk(
            db, table, kMostBytes,
            [&](const SQLiteTableLeaves::Layout& layout, size_t count) {
                if (layout != layout_) {
                    byPage_.clear();
                    layout_ = layout;
                }
                leaves.resize(count);
            },
            // On the walk's threads: the kept leaves are only looked up meanwhile.
            [&](size_t i, const SQLiteTableLeaves::Leaf& leaf) {
                const auto kept = byPage_.find(leaf.page);
                const bool same = kept != byPage_.end() && kept->second.content == leaf.content;
                leaves[i] = {leaf.page, leaf.cells, leaf.firstRowid, leaf.lastRowid, !same, same ? std::string() : std::string(leaf.content)};
            });
        if (!walked) return false;

        // The changed leaves that hold rows, in runs of neighbours, each run read by one statement.
        std::vector<std::vector<size_t>> runs;
        for (size_t i = 0; i < leaves.size(); ++i) {
            if (!leaves[i].changed || leaves[i].cells == 0) continue;
            if (runs.empty() || runs.back().back() + 1 != i) runs.emplace_back();
            runs.back().push_back(i);
        }
        const bool whole = runs.size() > kMostRuns;
        if (whole) {
            runs.assign(1, {});
            for (size_t i = 0; i < leaves.size(); ++i)
                if (leaves[i].cells > 0) runs.front().push_back(i);
        }
        std::vector<Rows> fresh(leaves.size());
        std::vector<char> wasRead(leaves.size(), 0);
        for (const std::vector<size_t>& run : runs) {
            std::vector<int64_t> starts;
            starts.reserve(run.size());
            for (size_t i : run) starts.push_back(leaves[i].first);
            std::vector<Rows> parts = read(db, "rowid BETWEEN ? AND ?", {leaves[run.front()].first, leaves[run.back()].last}, starts);
            if (parts.size() != run.size()) return false;
            for (size_t k = 0; k < run.size(); ++k) {
                fresh[run[k]] = std::move(parts[k]);
                wasRead[run[k]] = 1;
            }
        }
        // Rows read after a commit would not be the rows of the bytes kept with them.
        if (db.writtenSinceOpen()) return false;

        for (size_t i = 0; i < leaves.size(); ++i) {
            Seen& leaf = leaves[i];
            if (!leaf.changed && !whole) continue;
            auto kept = byPage_.find(leaf.page);
            if (kept != byPage_.end()) replaced_.push_back(std::move(kept->second.rows));
            if (leaf.changed) byPage_.insert_or_assign(leaf.page, Kept{std::move(leaf.content), std::move(fresh[i])});
            else kept->second.rows = std::move(fresh[i]);
        }
        // Every leaf's page is kept now, so others are kept only if the counts differ.
        if (byPage_.size() != leaves.size()) {
            std::unordered_set<uint32_t> current;
            current.reserve(leaves.size());
            for (const Seen& leaf : leaves) current.insert(leaf.page);
            for (auto it = byPage_.begin(); it != byPage_.end();) {
                if (current.count(it->first)) {
                    ++it;
                    continue;
                }
                replaced_.push_back(std::move(it->second.rows));
                it = byPage_.erase(it);
            }
        }
        order_.reserve(leaves.size());
        for (size_t i = 0; i < leaves.size(); ++i) {
            const Rows* rows = &byPage_.at(leaves[i].page).rows;
            order_.push_back(rows);
            if (wasRead[i] || (leaves[i].changed && leaves[i].cells == 0)) read_.push_back(rows);
        }
        return true;
    }

    SQLiteTableLeaves::Layout layout_;
    std::unordered_map<uint32_t, Kept> byPage_;
    std::vector<const Rows*> order_;
    std::vector<Rows> replaced_;
    std::vector<const Rows*> read_;
};

}  // namespace ludrel

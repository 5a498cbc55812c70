#include "Ludrel/Providers/Warp/WarpListLeaves.h"

#include <optional>
#include <string_view>
#include <unordered_set>

namespace ludrel::WarpStore {

bool ListLeaves::refresh(SQLiteDB& db) {
    current_ = false;
    auto drop = [&] {
        queries_.clear();
        conversations_.clear();
        tallies_.clear();
        whole_.clear();
        conversationLeaves_.clear();
    };
    try {
        // Made at the first leaf read, once for the whole read.
        std::optional<StretchTally> tally;
        if (!queries_.refresh(db, "ai_queries", [&](SQLiteDB& d, const std::string& condition, const SQLiteDB::Params& params,
                                                    const std::vector<int64_t>& starts) {
                if (!tally) tally.emplace(d);
                return tally->read(condition, params, starts);
            })) {
            drop();
            return false;
        }
        // The conversations' table may not be kept (its rows too large, or without rowids) where the
        // queries' is: its rows are then read whole, which their few thousand rows make cheap.
        whole_.clear();
        conversationLeaves_.clear();
        if (conversations_.refresh(db, "agent_conversations", [](SQLiteDB& d, const std::string& condition, const SQLiteDB::Params& params,
                                                                 const std::vector<int64_t>& starts) {
                return conversationRows(d, condition, params, starts);
            })) {
            conversationLeaves_ = conversations_.rows();
        } else {
            whole_ = std::move(conversationRows(db, "1", {}).front());
            conversationLeaves_.push_back(&whole_);
            if (db.writtenSinceOpen()) {
                drop();
                return false;
            }
        }
    } catch (...) {
        // The tallies follow the leaves kept: neither outlives the other.
        drop();
        throw;
    }
    // The conversations with queries in a leaf that changed are tallied again from all their
    // stretches in order; every other conversation's stretches are those it was tallied from.
    std::unordered_set<std::string_view> again;
    for (const std::vector<Stretch>& leaf : queries_.replaced())
        for (const Stretch& s : leaf) again.insert(s.id);
    for (const std::vector<Stretch>* leaf : queries_.read())
        for (const Stretch& s : *leaf) again.insert(s.id);
    if (again.size() * 2 > tallies_.size()) {
        tallies_ = tallied(queries_.rows());
    } else if (!again.empty()) {
        for (std::string_view id : again) tallies_.erase(std::string(id));
        const std::string* previous = nullptr;
        for (const std::vector<Stretch>* leaf : queries_.rows())
            for (const Stretch& s : *leaf) {
                const bool follows = previous && *previous == s.id;
                previous = &s.id;
                if (!again.count(s.id)) continue;
                auto [it, fresh] = tallies_.try_emplace(s.id);
                if (fresh) it->second = s.tally;
                else addLater(it->second, s.tally, follows);
            }
    }
    current_ = true;
    return true;
}

}  // namespace ludrel::WarpStore

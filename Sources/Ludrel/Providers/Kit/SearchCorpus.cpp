#include "Ludrel/Providers/Kit/SearchCorpus.h"

#include "Ludrel/Util/SearchText.h"
#include "Ludrel/Util/Text.h"

#include <algorithm>

namespace ludrel {

void SearchCorpus::add(std::string_view piece) {
    if (piece.empty()) return;
    if (cap_ <= 0 || static_cast<int64_t>(text_.size()) >= cap_) return;
    // The piece is cleaned and lowered where it lands: every piece of every session passes here.
    if (!text_.empty()) text_.append(separator);
    const size_t start = text_.size();
    TextClean::appendOneLine(text_, piece, pieceLimit);
    SearchText::lowercaseTail(text_, start);
}

void SearchCorpus::fields(Archive& ar) {
    ar("text", text_);
    ar("cap", cap_);
}

bool RecentKeys::contains(std::string_view key) const {
    return std::find(ring_.begin(), ring_.end(), key) != ring_.end();
}

bool RecentKeys::insert(std::string_view key) {
    if (contains(key)) return false;
    ring_.emplace_back(key);
    if (static_cast<int64_t>(ring_.size()) > capacity_) {
        auto excess = static_cast<int64_t>(ring_.size()) - capacity_;
        ring_.erase(ring_.begin(), ring_.begin() + excess);
    }
    return true;
}

void RecentKeys::fields(Archive& ar) {
    ar("ring", ring_);
    ar("capacity", capacity_);
    if (ar.reading()) {
        // A damaged record must not leave a ring larger than its capacity.
        if (capacity_ < 0) capacity_ = 0;
        if (static_cast<int64_t>(ring_.size()) > capacity_) {
            auto excess = static_cast<int64_t>(ring_.size()) - capacity_;
            ring_.erase(ring_.begin(), ring_.begin() + excess);
        }
    }
}

}  // namespace ludrel

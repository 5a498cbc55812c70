#include "Ludrel/Providers/Kit/SearchCorpus.h"

#include "Ludrel/Util/SearchText.h"
#include "Ludrel/Util/Text.h"

#include <algorithm>
#include <functional>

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

uint64_t RecentKeys::hashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }

bool RecentKeys::contains(std::string_view key) const { return holds(key, hashOf(key)); }

bool RecentKeys::holds(std::string_view key, uint64_t hash) const {
    for (size_t i = 0; i < hashes_.size(); ++i)
        if (hashes_[i] == hash && ring_[i] == key) return true;
    return false;
}

bool RecentKeys::insert(std::string_view key) {
    const uint64_t hash = hashOf(key);
    if (holds(key, hash)) return false;
    if (capacity_ == 0) return true;
    if (static_cast<int64_t>(ring_.size()) < capacity_) {
        ring_.emplace_back(key);
        hashes_.push_back(hash);
        return true;
    }
    ring_[oldest_].assign(key);
    hashes_[oldest_] = hash;
    oldest_ = (oldest_ + 1) % ring_.size();
    return true;
}

std::vector<std::string> RecentKeys::keys() const {
    std::vector<std::string> out;
    out.reserve(ring_.size());
    out.insert(out.end(), ring_.begin() + static_cast<std::ptrdiff_t>(oldest_), ring_.end());
    out.insert(out.end(), ring_.begin(), ring_.begin() + static_cast<std::ptrdiff_t>(oldest_));
    return out;
}

void RecentKeys::fields(Archive& ar) {
    if (!ar.reading()) {
        // Oldest first, from the slots as they stand.
        ar.writeArray("ring", ring_.size(), [&](std::size_t i) -> const std::string& { return ring_[(oldest_ + i) % ring_.size()]; });
        ar("capacity", capacity_);
        return;
    }
    std::vector<std::string> ring;
    ar("ring", ring);
    ar("capacity", capacity_);
    // A damaged record must not leave a ring larger than its capacity: its newest keys stay.
    if (capacity_ < 0) capacity_ = 0;
    if (static_cast<int64_t>(ring.size()) > capacity_) ring.erase(ring.begin(), ring.end() - static_cast<std::ptrdiff_t>(capacity_));
    ring_ = std::move(ring);
    oldest_ = 0;
    hashes_.clear();
    for (const std::string& key : ring_) hashes_.push_back(hashOf(key));
}

}  // namespace ludrel

/*
 * Builds a session's search text and remembers recent record keys, both within a set bound. Text
 * is cleaned and lowered in place at the end of one string. The key ring keeps three arrays in
 * step by slot: the key, its hash and the hash's top byte. They are written together in place()
 * and rebuilt together in fields(), and insert() hashes a key once for both the look-up and the
 * write.
 */
#include "Ludrel/Providers/Kit/SearchCorpus.h"

#include "Ludrel/Util/SearchText.h"
#include "Ludrel/Util/Text.h"

#include <algorithm>
#include <bit>

#define XXH_INLINE_ALL
#include <xxhash.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ludrel {

void SearchCorpus::add(std::string_view piece) {
    if (piece.empty()) return;
    // Tested before the separator goes in, so a full corpus gains no trailing separator. A corpus
    // one byte short of its cap still takes the next piece.
    if (cap_ <= 0 || static_cast<int64_t>(text_.size()) >= cap_) return;
    // The piece is cleaned and lowered where it lands: every piece of every session passes here.
    if (!text_.empty()) text_.append(separator);
    // Taken after the separator, so lowering touches just the new piece.
    const size_t start = text_.size();
    TextClean::appendOneLine(text_, piece, pieceLimit);
    SearchText::lowercaseTail(text_, start);
}

void SearchCorpus::fields(Archive& ar) {
    ar("text", text_);
    ar("cap", cap_);
}

uint64_t RecentKeys::hashOf(std::string_view key) { return XXH3_64bits(key.data(), key.size()); }

bool RecentKeys::contains(std::string_view key) const { return holds(key, hashOf(key)); }

bool RecentKeys::holds(std::string_view key, uint64_t hash) const {
    const size_t n = hashes_.size();
    const uint8_t tag = tagOf(hash);
    for (size_t base = 0; base < n; base += kTagBlock) {
        const uint8_t* tags = tags_.data() + base;
        uint32_t hits = 0;
#if defined(__SSE2__)
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tags));
        // Bit i of the mask stands for slot base + i. The load of 16 bytes stays inside tags_,
        // whose size is a whole number of blocks.
        hits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(tag)))));
#else
        for (size_t i = 0; i < kTagBlock; ++i) hits |= uint32_t{tags[i] == tag} << i;
#endif
        // The slots of the last block past the ring's keys hold no key.
        if (n - base < kTagBlock) hits &= (uint32_t{1} << (n - base)) - 1;
        // Each round clears the lowest set bit: hits 0b1010 visits base + 1, then base + 3.
        for (; hits; hits &= hits - 1) {
            const size_t i = base + static_cast<size_t>(std::countr_zero(hits));
            // Different keys can share a hash, so the key itself decides.
            if (hashes_[i] == hash && ring_[i] == key) return true;
        }
    }
    return false;
}

void RecentKeys::place(size_t i, std::string_view key, uint64_t hash) {
    if (i == ring_.size()) {
        // Reserved at once: a log's replies take many of the slots, and growing into them moved
        // every key each time.
        if (ring_.empty()) {
            const size_t slots = static_cast<size_t>(std::min<int64_t>(capacity_, 64));
            ring_.reserve(slots);
            hashes_.reserve(slots);
        }
        ring_.emplace_back(key);
        hashes_.push_back(hash);
        // One block is enough, since the ring grows by one slot a call.
        if (tags_.size() < ring_.size()) tags_.resize(tags_.size() + kTagBlock);
    } else {
        ring_[i].assign(key);
        hashes_[i] = hash;
    }
    tags_[i] = tagOf(hash);
}

bool RecentKeys::insert(std::string_view key) {
    const uint64_t hash = hashOf(key);
    if (holds(key, hash)) return false;
    if (capacity_ == 0) return true;
    if (static_cast<int64_t>(ring_.size()) < capacity_) {
        place(ring_.size(), key, hash);
        return true;
    }
    // The ring is full here. With capacity 3 holding A, B, C, key D takes slot 0 and oldest_
    // becomes 1, so keys() gives B, C, D.
    place(oldest_, key, hash);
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
    // Rounded up to whole blocks: 17 keys get 32 tags.
    tags_.assign((ring_.size() + kTagBlock - 1) / kTagBlock * kTagBlock, 0);
    for (size_t i = 0; i < ring_.size(); ++i) {
        hashes_.push_back(hashOf(ring_[i]));
        tags_[i] = tagOf(hashes_[i]);
    }
}

}  // namespace ludrel

#pragma once
// Two small values that every summary builder and transcript parser carries while it reads a session
// and that travel inside the readers' resume records:
//
// - SearchCorpus: the lower-cased text by which a session is found. It stops growing once it holds
//   `cap` UTF-8 bytes, so a long session costs a bounded amount of index space. Pieces are lower-cased
//   by SearchText::lowercased.
// - RecentKeys: a ring of the most recent record keys, so that a record an agent wrote twice (a
//   streamed message repeated under one id) is counted once.
//
// Both are plain values owned by one builder at a time; copies are independent.

#include "Ludrel/Util/Coding.h"
#include "Ludrel/Util/Interned.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ludrel {

class SearchCorpus {
public:
    // Pieces are joined by a space, the unit separator U+001F and a space.
    static constexpr std::string_view separator = " \x1f ";
    // A piece is put on one line of at most this many characters before it is added.
    static constexpr int64_t pieceLimit = 1200;

    // For decoding only: a corpus with cap 0 takes nothing. Creators always pass their budget.
    SearchCorpus() = default;
    explicit SearchCorpus(int64_t cap) : cap_(cap) {}

    // Adds one piece: ignored when absent or empty, or when the text already holds `cap` bytes or more
    // (tested before adding, so the text may end one piece past the cap). The piece goes in on one
    // line, at most 1200 characters, lower-cased.
    void add(std::string_view piece);
    void add(const std::optional<std::string>& piece) {
        if (piece) add(std::string_view(*piece));
    }
    void add(const OptionalInterned& piece) {
        if (piece) add(std::string_view(*piece));
    }
    void add(const std::string& piece) { add(std::string_view(piece)); }
    void add(const char* piece) {
        if (piece) add(std::string_view(piece));
    }

    const std::string& text() const { return text_; }
    int64_t cap() const { return cap_; }

    bool operator==(const SearchCorpus&) const = default;

    // Stored under "text" and "cap", both required.
    void fields(Archive& ar);

private:
    std::string text_;
    int64_t cap_ = 0;
};

class RecentKeys {
public:
    // For decoding only: a ring of capacity 0 remembers nothing.
    RecentKeys() = default;
    explicit RecentKeys(int64_t capacity) : capacity_(capacity < 0 ? 0 : capacity) {}

    // True when the key was not remembered (it is now); false when it was (nothing changes: a repeated
    // key keeps its place, the ring records first sightings). The oldest keys drop out past capacity.
    bool insert(std::string_view key);

    bool contains(std::string_view key) const;
    // Oldest first.
    std::vector<std::string> keys() const;
    int64_t capacity() const { return capacity_; }

    bool operator==(const RecentKeys& other) const { return capacity_ == other.capacity_ && keys() == other.keys(); }

    // Stored under "ring" and "capacity", both required.
    void fields(Archive& ar);

private:
    // Slots whose tags a look-up compares at once.
    static constexpr size_t kTagBlock = 16;

    static uint64_t hashOf(std::string_view key);
    static uint8_t tagOf(uint64_t hash) { return static_cast<uint8_t>(hash >> 56); }
    bool holds(std::string_view key, uint64_t hash) const;
    // Puts the key in slot `i` (the next new one when `i` is the ring's size).
    void place(size_t i, std::string_view key, uint64_t hash);

    // The keys in at most `capacity_` slots, the oldest at `oldest_` once they are all taken: a new
    // key then takes the oldest one's slot and its storage, instead of every other key moving down
    // (a reader inserts a key for every reply).
    std::vector<std::string> ring_;
    // The hash of each key of the ring, in its slot, and its top byte in `tags_` (grown a block of
    // kTagBlock slots at a time): a look-up compares a block of tags at once, then the hash and key
    // of a slot only where its tag matches (a reader asks for every reply, and the keys of one log
    // share their prefixes and length).
    std::vector<uint64_t> hashes_;
    std::vector<uint8_t> tags_;
    size_t oldest_ = 0;
    int64_t capacity_ = 0;
};

}  // namespace ludrel

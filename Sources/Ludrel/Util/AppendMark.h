#pragma once
// Proof that a log read up to some offset was only appended to since: FNV-1a hashes over the
// file's first bytes and over the bytes just before the offset. A reader keeps the mark beside the
// offset and the inode, and resumes only while the mark still holds.

#include <cstddef>
#include <cstdint>
#include <limits>  // Util/Coding.h uses std::numeric_limits without including it
#include <optional>
#include <string>
#include <string_view>

#include "Ludrel/Util/Coding.h"

namespace ludrel {

struct AppendMark {
    uint64_t head = 0;  // FNV-1a of the first min(offset, 4096) bytes
    uint64_t tail = 0;  // FNV-1a of the up to 256 bytes ending at the offset

    static constexpr int64_t kHeadBytes = 4096;
    static constexpr int64_t kTailBytes = 256;
    static constexpr uint64_t kOffsetBasis = 0xcbf29ce484222325ull;
    static constexpr uint64_t kPrime = 0x100000001b3ull;

    // 64-bit FNV-1a; the hash of no bytes is the offset basis.
    static uint64_t fnv(std::string_view bytes, uint64_t hash = kOffsetBasis);

    // The bytes a mark hashes, kept so that they are hashed only once the mark is wanted: FNV-1a
    // takes a multiplication a byte, one after the other, and a first scan reads thousands of logs
    // whose resume records (and marks) it then drops as too old to keep. One string, so that the
    // bytes move with a read's result without a copy.
    struct Bytes {
        std::string bytes;  // the head's, then the tail's
        std::size_t headSize = 0;

        AppendMark mark() const;
    };

    // The mark of the file at the offset; absent when the file cannot be read that far or the
    // offset is negative.
    static std::optional<AppendMark> of(const std::string& path, int64_t offset);
    // The saved mark is present and equals the mark taken now.
    static bool holds(const std::optional<AppendMark>& saved, const std::string& path, int64_t offset);

    void fields(Archive& ar) {
        ar("head", head);
        ar("tail", tail);
    }
    bool operator==(const AppendMark&) const = default;
};

}  // namespace ludrel

template <>
struct std::hash<ludrel::AppendMark> {
    size_t operator()(const ludrel::AppendMark& m) const noexcept { return m.head ^ (m.tail * 0x9e3779b97f4a7c15ull); }
};

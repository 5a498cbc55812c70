#pragma once
// The form of an agent's index file on disk, and the way it is read and written that other
// processes of the program rely on (the locks).
//
// An index file is a chain of segments. The first is the base list (every source, as the last
// whole write left it) followed by its seal: "LXH3" and the list's XXH3-64. Each later save that
// changed a few sources appended a segment: a list of their records, a list of the keys of the
// sources removed, and a footer ("LXA1", where the segment begins, where its removed keys begin,
// and its checksum: XXH3-64 of the segment up to the checksum, seeded with the checksum of the
// segment before). Integers in seals and footers are little-endian. The chain is read back from
// the end of the file, footer by footer; a later record of a key replaces an earlier one.
//
// A file is only ever appended to (under an exclusive lock on it) or replaced by a rename, so bytes
// once written never change: a mapping stays whole after later saves, and one made under a shared
// lock never ends inside a segment being appended.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/MappedFile.h"

namespace ludrel::IndexFile {

struct Segment {
    std::string_view records;  // a property list of records, each a data object
    std::string_view removed;  // an appended segment's property list of removed keys; empty for the base
    std::size_t end = 0;       // where the segment ends in the file, its seal or footer included
    uint64_t sum = 0;          // its checksum, the seed of the next one's
};

// Where a segment begins and ends in the file.
using Span = std::pair<std::size_t, std::size_t>;

// The segments of the chain that ends at `end`, in file order, their checksums not yet checked;
// none when the bytes before `end` are no such chain.
std::vector<Span> spansEndingAt(std::string_view file, std::size_t end);
// The leading segments of `spans` whose checksums match; every segment, unchecked, without `check`.
std::vector<Segment> verified(std::string_view file, const std::vector<Span>& spans, bool check = true);
// The good segments of an index file: the whole chain when the last save completed, else the
// longest chain of good segments that ends earlier (a save cut short, a damaged segment). None
// when the base list itself is damaged.
std::vector<Segment> readChain(std::string_view file);

// A whole file of the property list `list`: the list and its seal.
std::string sealed(std::string list);
// Ends the bytes of a segment to be appended at `start` (its list of records, then, from
// `removedAt` on, its list of removed keys) with its footer. Returns the segment's checksum,
// seeded with `previous`, the checksum of the segment before it.
uint64_t endSegment(std::string& segment, std::size_t start, std::size_t removedAt, uint64_t previous);

// Writes a sealed index file as its property list comes: through a buffer, hashing the list's bytes
// as they pass, so that the list is never held whole.
class SealingWriter {
public:
    explicit SealingWriter(int fd);
    ~SealingWriter();
    SealingWriter(const SealingWriter&) = delete;
    SealingWriter& operator=(const SealingWriter&) = delete;

    void write(std::string_view bytes);
    // Writes the pieces in turn, as many calls of write() would, with one system call when they are
    // large together and none of them copied: a run of records, each chunk in a buffer of its own.
    void write(const std::vector<std::string_view>& pieces);
    // Ends the list with its seal and writes what is buffered. Returns the error number, 0 on success.
    int seal();
    // The list's checksum, once sealed.
    uint64_t sum() const { return sum_; }
    // The bytes of the whole file once sealed.
    std::size_t fileSize() const;

private:
    struct Hash;
    static constexpr std::size_t kBuffer = 1 << 20;
    // Bytes of some size (a chunk of records) are written as they are rather than copied first.
    static constexpr std::size_t kDirect = 64 << 10;

    void drain();

    int fd_;
    std::unique_ptr<Hash> hash_;
    std::string buffer_;
    std::size_t listSize_ = 0;
    uint64_t sum_ = 0;
    int err_ = 0;
};

// Takes an advisory lock on the open file, waiting a bounded time: another process appending to
// the same index holds it for a few milliseconds, and one that holds it longer is not waited for.
bool lockFile(int fd, int operation);
// Writes all of `bytes` at `offset`. Returns the error number, 0 on success.
int pwriteAll(int fd, std::string_view bytes, std::size_t offset);
// The most an index file holds: a few hundred thousand sessions with their resume records fit many
// times over. A larger one is damaged (a size grown with nothing written, another program's file):
// mapped, its bytes would be read whole into memory before its checksums refused them.
inline constexpr int64_t kMaxFileBytes = int64_t{1} << 30;
// Maps a whole file, under a shared lock. Returns the error number, 0 on success; EFBIG, with
// nothing mapped, for a file larger than `limit` bytes.
int mapWholeFile(const std::string& path, MappedFile& out, int64_t limit = kMaxFileBytes);
// Replaces `dir/name` with what `body` writes to the descriptor it is given (returning the error
// number, 0 on success) through FS::writeAtomically, after removing the temporary files a save
// killed midway left behind, carried to the disk as `sync` says. Returns the error number, 0 on
// success. When `written` is given, the new file is mapped into it.
int writeAtomically(const std::string& dir, const std::string& name, const std::function<int(int)>& body,
                    MappedFile* written = nullptr, FS::Sync sync = FS::Sync::whole);
// A free name "<path>.corrupt-<unix time>[-n]" beside the file.
std::string asideName(const std::string& path, double now);

}  // namespace ludrel::IndexFile

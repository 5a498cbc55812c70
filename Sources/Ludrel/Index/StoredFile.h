#pragma once
// The records of an agent's index file as they sit in it, read in place, and their decoding into
// the index's table. Not thread-safe: the index holds it under its locks (see below).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Ludrel/Index/IndexFile.h"
#include "Ludrel/Model/CachedSource.h"
#include "Ludrel/Util/MappedFile.h"

namespace ludrel {

namespace Plist {
struct FramedItems;
}

// An agent's index file as last read or written, mapped, with the bytes of each source's record in
// it. A source whose fingerprint is the same and whose summaries and resume record are the very
// values stored (shared, not merely equal: an edit unshares them) is written again by copying its
// bytes, or, when the save appends, left where it is.
struct StoredFile {
    using Table = std::map<std::string, CachedSource>;

    struct Record {
        std::string_view bytes;
        CachedSource source;  // key left empty: it is the map's key
    };
    std::shared_ptr<MappedFile> file = std::make_shared<MappedFile>();  // shared with resume records read in place
    std::vector<std::shared_ptr<const MappedFile>> appended;  // the segments this process appended since
    std::unordered_map<std::string, Record> records;
    std::size_t end = 0;      // where the last good segment ends: the next one is appended there
    uint64_t sum = 0;         // the last good segment's checksum
    bool appendable = false;  // false when the file must be written whole (bytes past `end`, records of an old form)

    std::size_t live = 0;     // the bytes of the records in `records`

    // `replace`: a later segment's record of a key replaces an earlier one; within one list the first wins.
    void add(const CachedSource& source, std::string_view bytes, bool replace = false) { addTo(records, live, source, bytes, replace); }
    // The same into other records (a Part's), `live` counting their bytes.
    // Returns the key's record.
    static Record& addTo(std::unordered_map<std::string, Record>& into, std::size_t& live, const CachedSource& source,
                         std::string_view bytes, bool replace = false) {
        auto [it, fresh] = into.try_emplace(source.key);
        if (!fresh && !replace) return it->second;
        live = live - it->second.bytes.size() + bytes.size();
        it->second.bytes = bytes;
        it->second.source.fingerprint = source.fingerprint;
        it->second.source.summaries = source.summaries;
        it->second.source.resume = source.resume;
        return it->second;
    }

    // A run of a file's sources, in the table's order, and their records, made on a worker (as a
    // load decodes a list, or a whole write copies the sources into the saved table) and then moved
    // into the table and the file's records node by node, without a copy: the one step that cannot
    // run side by side costs a few pointers a source.
    struct Part {
        Table table;
        std::unordered_map<std::string, Record> records;
        std::size_t live = 0;  // the bytes of the records in `records`

        Record& add(const CachedSource& source, std::string_view bytes, bool replace = false) { return addTo(records, live, source, bytes, replace); }
        // The sources to the end of `into`, whose keys all come before them, and their records into
        // `file`'s; a record of a key `file` holds already stays as it was.
        void moveInto(Table& into, StoredFile& file);
    };

    void remove(const std::string& key) {
        if (auto it = records.find(key); it != records.end()) {
            live -= it->second.bytes.size();
            records.erase(it);
        }
    }

    // The bytes of records no longer current: replaced or removed records, lists' frames, seals.
    std::size_t deadBytes() const { return end - std::min(end, live); }

    // The stored bytes of `source`, or none when it changed since.
    std::optional<std::string_view> unchanged(const CachedSource& source) const {
        auto it = records.find(source.key);
        if (it == records.end() || it->second.bytes.empty()) return std::nullopt;
        const CachedSource& stored = it->second.source;
        const bool sameSummaries = stored.summaries.sharesWith(source.summaries) || (stored.summaries.empty() && source.summaries.empty());
        const bool sameResume = stored.resume.sharesWith(source.resume) || (!stored.resume && !source.resume);
        if (stored.fingerprint != source.fingerprint || !sameSummaries || !sameResume) return std::nullopt;
        return it->second.bytes;
    }

    // What decoding a file's segments gave: the table, how many records there were and how many
    // did not decode, or why the file cannot be used at all.
    struct Decoded {
        std::shared_ptr<Table> table;
        std::optional<std::string> unreadable;
        std::size_t bad = 0, count = 0;
    };
    // Decodes the records of `segments` into `out`'s table and `stored`'s records. Sets
    // `out.unreadable` when the base list is no list of records; drops the segments from the first
    // that does not read.
    // `alongside`, when given, runs beside the decode of the first segment; not at all when that
    // segment is no list of records.
    static void decode(std::vector<IndexFile::Segment>& segments, StoredFile& stored, Decoded& out,
                       const std::function<void()>& alongside = {});

    // A source's record bytes, as a save writes them into a data object of the file's list.
    static std::string encode(const CachedSource& source);
    // The same bytes, framed as the next data object of a list being laid out (a save's chunk).
    static void encodeFramed(const CachedSource& source, Plist::FramedItems& into);
};
// Changed in place only by the save that appends to it, under the index's write lock.
using StoredFilePtr = std::shared_ptr<StoredFile>;

}  // namespace ludrel

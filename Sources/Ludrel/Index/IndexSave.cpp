#include "Ludrel/Index/IndexSave.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Index/HugeHeap.h"
#include "Ludrel/Index/IndexFile.h"
#include "Ludrel/Index/OrderedChunks.h"
#include "Ludrel/Index/StartedChunks.h"
#include "Ludrel/Index/StepsInOrder.h"
#include "Ludrel/Index/WorkerPool.h"
#include "Ludrel/Util/BinaryPlist.h"

namespace ludrel::IndexSave {

namespace {

using IndexFile::lockFile;
using IndexFile::pwriteAll;
using IndexFile::SealingWriter;
using IndexFile::writeAtomically;

// The records of a chunk of the encoding: few, as a worker runs at a lowered priority and on a
// busy machine the save waits for the chunk a worker took to its end, and the chunks a save holds
// at once (below) still keep every core busy.
constexpr std::size_t kChunk = 4;

// Where a record's resume record lies in it, found while the record is at hand, so that a whole
// write points the sources' resume records at the file it wrote without reading its pages back:
// read back, every page of the new file was mapped in at once, as many megabytes as the file.
struct ResumeSpan {
    enum class Kind : uint8_t { none, at, unreadable } kind = Kind::none;
    std::size_t at = 0, size = 0;

    static ResumeSpan of(std::string_view record) {
        try {
            const auto bytes = Plist::dataValue(record, "resume");
            if (!bytes) return {};
            return ResumeSpan{Kind::at, static_cast<std::size_t>(bytes->data() - record.data()), bytes->size()};
        } catch (const std::exception&) {
            return ResumeSpan{Kind::unreadable};
        }
    }
};

// A run of records framed as data objects of the file's list, on whichever thread took it.
struct Chunk {
    Plist::FramedItems framed;
    std::vector<ResumeSpan> resumes;   // each record's
    std::optional<std::string> error;  // why a record of it could not be encoded
};

// Frames the records of the sources at `indices` [from, to) into `chunk`: the stored bytes of a
// source unchanged since the file was last read or written, the others encoded. A record that
// cannot be encoded ends the chunk.
void frameChunk(const std::vector<const CachedSource*>& sources, const std::vector<std::optional<std::string_view>>& kept,
                const std::vector<std::size_t>& indices, std::size_t from, std::size_t to, Chunk& chunk, const Encode& encode) {
    chunk.framed.bytes.clear();
    chunk.framed.items.clear();
    chunk.resumes.clear();
    chunk.error.reset();
    for (std::size_t k = from; k < to; ++k) {
        const std::size_t i = indices[k];
        try {
            // Encoded straight into the chunk's buffer, whose room stays from chunk to chunk.
            if (kept[i]) chunk.framed.add(*kept[i]);
            else encode(*sources[i], chunk.framed);
            const Plist::FramedItems::Item& item = chunk.framed.items.back();
            chunk.resumes.push_back(ResumeSpan::of(std::string_view(chunk.framed.bytes).substr(item.at, item.size)));
        } catch (const std::exception& e) {
            chunk.error = e.what();
            return;
        }
    }
}

// Frames the records of the sources at `indices` [from, to) into `chunks`, kChunk a chunk, side by
// side on the calling thread and the workers.
void frame(const std::vector<const CachedSource*>& sources, const std::vector<std::optional<std::string_view>>& kept,
           const std::vector<std::size_t>& indices, std::size_t from, std::size_t to, std::vector<Chunk>& chunks,
           const Encode& encode) {
    chunks.resize((to - from + kChunk - 1) / kChunk);
    auto one = [&](std::size_t c) {
        frameChunk(sources, kept, indices, from + c * kChunk, std::min(to, from + (c + 1) * kChunk), chunks[c], encode);
    };
    // One chunk (a save of a session or two) runs here, waking no worker.
    if (chunks.size() == 1) return one(0);
    WorkerPool::forEachChunk(chunks.size(), one);
}

// The first encoding error of the chunks, in their order.
std::optional<std::string> firstError(const std::vector<Chunk>& chunks) {
    for (const Chunk& chunk : chunks)
        if (chunk.error) return chunk.error;
    return std::nullopt;
}

// Appends the records of the sources that changed since the file was last read or written, and
// the keys of those removed, as one segment, when that leaves at most a quarter of the file
// dead. None when the file is to be written whole instead: too much of it would be dead, or it
// is no longer the file read or written last (another process replaced or appended to it).
std::optional<Outcome> append(const std::string& directory, const std::string& name, const Table& table, const std::vector<const CachedSource*>& sources,
                                  const std::vector<std::optional<std::string_view>>& kept, StoredFile& before, const Encode& encode) {
    Outcome out;
    std::vector<std::size_t> fresh;
    std::size_t replaced = 0;  // bytes of stored records that this save makes dead
    std::size_t stored = 0;    // sources of the table that the file holds a record of
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (kept[i]) {
            ++stored;
            continue;
        }
        fresh.push_back(i);
        if (auto it = before.records.find(sources[i]->key); it != before.records.end()) {
            replaced += it->second.bytes.size();
            ++stored;
        }
    }
    std::vector<std::string_view> removed;
    if (stored < before.records.size())
        for (const auto& [key, record] : before.records)
            if (!table.count(key)) {
                removed.push_back(key);
                replaced += record.bytes.size();
            }
    if (fresh.empty() && removed.empty()) return out;  // the file already holds the table
    if ((before.deadBytes() + replaced) * 4 > before.end) return std::nullopt;

    std::vector<Chunk> chunks;
    frame(sources, kept, fresh, 0, fresh.size(), chunks, encode);
    if ((out.encodeError = firstError(chunks))) return out;
    std::string segment;
    auto into = [&segment](std::string_view bytes) { segment.append(bytes); };
    std::vector<std::pair<std::size_t, std::size_t>> placed;  // each record's offset in the segment and size
    placed.reserve(fresh.size());
    Plist::DataArrayWriter list(fresh.size(), into);
    for (const Chunk& chunk : chunks) {
        const std::size_t at = list.add(chunk.framed);
        for (const auto& item : chunk.framed.items) placed.emplace_back(at + item.at, item.size);
    }
    list.finish();
    const std::size_t removedAt = before.end + segment.size();
    Plist::DataArrayWriter keys(removed.size(), into);
    for (std::string_view key : removed) keys.add(key);
    keys.finish();
    const uint64_t sum = IndexFile::endSegment(segment, before.end, removedAt, before.sum);

    // No fsync: see the failure policy in the header.
    // Read too: the new segment is mapped through the same descriptor.
    const int fd = ::open((directory + "/" + name).c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() {
            // Unlocked by hand: the mapping made from the descriptor would hold the lock on.
            ::flock(fd, LOCK_UN);
            ::close(fd);
        }
    } closer{fd};
    struct stat st;
    if (!lockFile(fd, LOCK_EX) || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !before.file->sameFile(st) ||
        static_cast<std::size_t>(st.st_size) != before.end)
        return std::nullopt;
    if (const int err = pwriteAll(fd, segment, before.end)) {
        // Cut back, so the next save appends again; should that fail too, the size tells the
        // next save to write the file whole.
        (void)::ftruncate(fd, static_cast<off_t>(before.end));
        out.writeError = err;
        return out;
    }

    // The records of the new segment are read from a mapping of their own; the file's earlier
    // bytes, and the mappings records and resume records point into, stay as they are. The
    // resume records of the sources just written stay in memory until the next load or whole
    // write: a few, as a quarter of the file at most is written this way.
    auto mapped = std::make_shared<MappedFile>();
    if (mapped->map(fd, false, before.end) != 0 || mapped->bytes().size() < segment.size()) {
        before.appendable = false;  // written, but the next save writes the file whole
        return out;
    }
    const std::string_view bytes = mapped->bytes();
    for (std::size_t k = 0; k < fresh.size(); ++k) before.add(*sources[fresh[k]], bytes.substr(placed[k].first, placed[k].second), true);
    for (std::string_view key : removed) before.remove(std::string(key));
    before.appended.push_back(std::move(mapped));
    before.end += segment.size();
    before.sum = sum;
    return out;
}

// Writes the agent's file whole: the records of sources unchanged since the file was last read
// or written are copied from it, the others encoded, in parallel chunks.
Outcome writeWhole(const std::string& directory, const std::string& name, const TablePtr& table, const StoredFilePtr& before,
                       const std::vector<const std::string*>& keys, const std::vector<const CachedSource*>& sources,
                       const std::vector<std::optional<std::string_view>>& kept, const Encode& encode) {
    Outcome out;
    // Every resume record moves into the new file, so that none holds a copy in memory or keeps a
    // replaced file alive on disk: the saved table is the sources copied into tables of a part
    // each, with the file's records of them, as the load decodes them, whose entries then move into
    // the saved table and the file's records without a copy. Made here one by one, the records (a
    // key's copy and a node each) were most of the time a large whole write ran on past its last
    // chunk. The copies need nothing of the new file: they are made on the workers while it is
    // written, by those the write leaves idle (the encoding is ahead of it), and only their records'
    // bytes and resume records are pointed into the file once it is whole.
    constexpr std::size_t partSize = 256;
    // The saved table and the new file's records, filled as the parts are copied; the records' bytes
    // are empty until the file is whole, and they go to the file's outcome only then.
    auto rebased = std::make_shared<Table>();
    StoredFile staged;
    if (table) staged.records.reserve(sources.size());
    std::vector<StoredFile::Part> parts(table ? (sources.size() + partSize - 1) / partSize : 0);
    std::vector<StoredFile::Record*> copied(table ? sources.size() : 0);  // each source's record
    std::vector<CachedSource*> copyOf(table ? sources.size() : 0);       // each source's copy
    // The parts move into the saved table and the file's records in their order as soon as they
    // are copied, on the worker that copied the part a run of them waited for, so that once the
    // file is whole only the records' bytes and resume records are left to point at it: moved
    // there, one part after the other on the calling thread, the nodes were a millisecond or two
    // the save ran on past its last write. The nodes stay where they are, so the pointers above
    // hold.
    StepsInOrder inOrder(parts.size());
    StartedChunks copies(parts.size(), [&](std::size_t p) {
        StoredFile::Part& part = parts[p];
        const std::size_t end = std::min(sources.size(), (p + 1) * partSize);
        part.records.reserve(end - p * partSize);
        for (std::size_t i = p * partSize; i < end; ++i) {
            CachedSource& source = part.table.emplace_hint(part.table.end(), *keys[i], *sources[i])->second;
            copyOf[i] = &source;
            copied[i] = &part.add(source, {});
        }
        inOrder.ended(p, [&](std::size_t q) { parts[q].moveInto(*rebased, staged); });
    });
    // The records are framed in chunks on the calling thread and the workers, and written in order
    // as they come (OrderedChunks): the encoding, most of a large save, runs on every core and the
    // write beside it, with no wait for the slowest chunk of a window nor a wake-up of the workers
    // for each, and the save holds a bounded number of records, never the whole file. Few: what
    // they hold is fresh memory, the kernel's zeroed pages in each encoding thread's heap, which at
    // 1,024 records (two windows of 512, most of a file of 1,000 sessions) was a third of a first
    // scan's memory.
    constexpr std::size_t ahead = 64;  // chunks framed and not yet written, at most: 256 records
    std::vector<std::pair<std::size_t, std::size_t>> placed;  // each record's offset and size
    placed.reserve(sources.size());
    std::vector<ResumeSpan> resumes;  // each record's
    resumes.reserve(sources.size());
    std::size_t recordBytes = 0;  // the records' own, together
    std::size_t fileSize = 0;
    uint64_t sum = 0;
    auto body = [&](int fd) -> int {
        SealingWriter file(fd);
        std::vector<std::string_view> pieces;  // the list's bytes since they were last written
        Plist::DataArrayWriter list(sources.size(), [&pieces](std::string_view bytes) { pieces.push_back(bytes); });
        std::vector<std::size_t> all(sources.size());
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
        const std::size_t count = (sources.size() + kChunk - 1) / kChunk;
        std::vector<Chunk> slots(std::min(ahead, count));
        auto make = [&](std::size_t c) {
            frameChunk(sources, kept, all, c * kChunk, std::min(sources.size(), (c + 1) * kChunk), slots[c % ahead], encode);
        };
        auto write = [&](std::size_t from, std::size_t to) {
            // Queued behind the encoding's first workers, so that the copies wait for the workers
            // the encoding leaves.
            copies.start();
            for (std::size_t c = from; c < to; ++c) {
                const Chunk& chunk = slots[c % ahead];
                if ((out.encodeError = chunk.error)) return false;
                const std::size_t at = list.add(chunk.framed);
                for (const auto& item : chunk.framed.items) {
                    placed.emplace_back(at + item.at, item.size);
                    recordBytes += item.size;
                }
                resumes.insert(resumes.end(), chunk.resumes.begin(), chunk.resumes.end());
            }
            // The chunks' own bytes, before their slots are framed into again.
            file.write(pieces);
            pieces.clear();
            return true;
        };
        // A file of one chunk (a few sources) is framed here, waking no worker.
        if (!OrderedChunks::run(count, ahead, make, write)) return ECANCELED;
        list.finish();
        file.write(pieces);
        pieces.clear();
        fileSize = file.fileSize();
        const int err = file.seal();
        sum = file.sum();
        return err;
    };
    // A file that exists holds everything the index knew, so its replacement is synced before it
    // takes the name. A first write replaces nothing: unsynced, a crash can leave at most a file
    // cut short or zeroed, whose checksum fails, which the load moves aside before the logs are
    // read again, as they would be with no file; the sync was most of a cold scan's save (the
    // disk's wait for tens of megabytes).
    struct stat st;
    const FS::Sync sync = ::lstat((directory + "/" + name).c_str(), &st) == 0 ? FS::Sync::whole : FS::Sync::nothing;
    auto stored = std::make_shared<StoredFile>();
    out.writeError = writeAtomically(directory, name, body, stored->file.get(), sync);
    if (out.encodeError) out.writeError = 0;
    if (out.encodeError || out.writeError) return out;
    const std::string_view file = stored->file->bytes();
    if (table && file.size() == fileSize) {
        copies.finish();
        // Each source's copy and record pointed at the new file, side by side on the idle workers: no
        // two touch the same source or record, and only this is left past the write. In runs shorter
        // than a part, as the caller waits for a run a worker at its lowered priority began.
        constexpr std::size_t placeRun = 64;
        WorkerPool::forEachChunk((sources.size() + placeRun - 1) / placeRun, [&](std::size_t run) {
            for (std::size_t i = run * placeRun; i < std::min(sources.size(), (run + 1) * placeRun); ++i) {
                CachedSource& source = *copyOf[i];
                const std::string_view record = file.substr(placed[i].first, placed[i].second);
                if (source.resume) {
                    const ResumeSpan& resume = resumes[i];
                    if (resume.kind == ResumeSpan::Kind::at)
                        source.resume = ResumeRecord::inPlace(stored->file, record.substr(resume.at, resume.size));
                    else if (resume.kind == ResumeSpan::Kind::none)
                        source.resume.reset();
                    // A record that does not read leaves the copy as it was; the next load reads it whole.
                }
                copied[i]->bytes = record;
                copied[i]->source.resume = source.resume;
            }
        });
        stored->records = std::move(staged.records);
        stored->live = recordBytes;
        out.rebased = std::move(rebased);
        stored->end = fileSize;
        stored->sum = sum;
        stored->appendable = true;
    }
    if (before) before->file->release();  // kept records were copied from it
    stored->file->release();
    out.stored = std::move(stored);
    return out;
}
}  // namespace

Outcome save(const std::string& directory, const std::string& name, const TablePtr& table, const StoredFilePtr& before,
             const Encode& encode) {
    // The encoding fills fresh memory in this thread's heap.
    HugeHeap::adviseThisThread();
    std::vector<const std::string*> keys;
    std::vector<const CachedSource*> sources;
    if (table) {
        keys.reserve(table->size());
        sources.reserve(table->size());
        for (const auto& [key, source] : *table) {
            keys.push_back(&key);
            sources.push_back(&source);
        }
    }
    std::vector<std::optional<std::string_view>> kept(sources.size());
    if (before)
        for (std::size_t i = 0; i < sources.size(); ++i) kept[i] = before->unchanged(*sources[i]);
    if (before && before->appendable && table)
        if (auto appended = append(directory, name, *table, sources, kept, *before, encode)) return std::move(*appended);
    return writeWhole(directory, name, table, before, keys, sources, kept, encode);
}

TablePtr dropOldResumes(const TablePtr& table, double cutoff) {
    auto isOld = [cutoff](const CachedSource& source) { return source.resume && FileScanner::endedBefore(source.summaries, cutoff); };
    std::shared_ptr<Table> copy;
    for (const auto& [key, source] : *table) {
        if (!isOld(source)) continue;
        if (!copy) copy = std::make_shared<Table>(*table);
        copy->at(key).resume.reset();
    }
    return copy ? TablePtr(std::move(copy)) : table;
}

}  // namespace ludrel::IndexSave

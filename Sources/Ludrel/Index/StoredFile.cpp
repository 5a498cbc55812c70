#include "Ludrel/Index/StoredFile.h"

#include <exception>

#include "Ludrel/Index/WorkerPool.h"
#include "Ludrel/Util/BinaryPlist.h"
#include "Ludrel/Util/Coding.h"

namespace ludrel {

namespace {

using Table = StoredFile::Table;

// A source stored as its own property list, nested in a data object of the file's list, so that a
// save copies the bytes of an unchanged source instead of encoding it again; it is read in place,
// with no tree in between. A record stored as a dictionary in the list itself reads too. The resume
// record of a nested source is never copied out of the file (`file` keeps it mapped): it is decoded
// only when its source changed, if ever.
CachedSource decodeStored(const Plist::ArrayReader& records, const std::optional<std::string_view>& nested, std::size_t i,
                          const std::shared_ptr<const void>& file) {
    if (!nested) return decodeRecord<CachedSource>(records.element(i));
    return Plist::readRecord<CachedSource>(*nested, file);
}

// Reading and decoding the records of a large index is most of its load time, and each record
// stands alone: the calling thread and idle workers take chunks of records in turn, each reading
// its records straight from the file's bytes into a table and a list of stored records of its own,
// whose entries the caller then moves into the agent's without copying or allocating (the entries'
// nodes change hands), so that the one step that cannot run side by side costs a few pointers a
// source.
struct DecodedPart : StoredFile::Part {
    std::size_t bad = 0;  // records that did not decode
};

// `replace`: a later record of a key replaces an earlier one (an appended segment); otherwise the
// first of equal keys wins (the base list). `alongside`, when given, is run as the first chunk, which
// the calling thread takes as a rule.
std::vector<DecodedPart> decodeSources(const Plist::ArrayReader& records, const std::vector<std::optional<std::string_view>>& nested,
                                       const std::shared_ptr<const void>& file, bool replace,
                                       const std::function<void()>& alongside = {}) {
    // Small chunks, so that the load waits little for the chunk a worker took last. On the
    // foreground pool: the first paint waits for the load.
    constexpr std::size_t chunkSize = 32;
    std::vector<DecodedPart> parts((records.size() + chunkSize - 1) / chunkSize);
    const std::size_t first = alongside ? 1 : 0;
    WorkerPool::forEachChunk(parts.size() + first, [&](std::size_t chunk) {
        if (chunk < first) return alongside();
        chunk -= first;
        DecodedPart& part = parts[chunk];
        const std::size_t end = std::min(records.size(), (chunk + 1) * chunkSize);
        part.records.reserve(end - chunk * chunkSize);
        for (std::size_t i = chunk * chunkSize; i < end; ++i) {
            CachedSource source;
            try {
                source = decodeStored(records, nested[i], i, file);
            } catch (const std::exception&) {
                ++part.bad;
                continue;
            }
            const std::string_view bytes = nested[i].value_or(std::string_view());
            part.add(source, bytes, replace);
            std::string key = source.key;
            if (replace) part.table.insert_or_assign(std::move(key), std::move(source));
            else part.table.emplace(std::move(key), std::move(source));
        }
    }, WorkerPool::foreground());
    return parts;
}

}  // namespace

void StoredFile::Part::moveInto(Table& into, StoredFile& file) {
    // Records come in the table's order, so each goes in at the end.
    while (!table.empty()) into.insert(into.end(), table.extract(table.begin()));
    std::size_t kept = live;
    file.records.merge(records);
    for (const auto& [key, record] : records) kept -= record.bytes.size();  // equal keys met before
    file.live += kept;
}

void StoredFile::decode(std::vector<IndexFile::Segment>& segments, StoredFile& stored, Decoded& out,
                        const std::function<void()>& alongside) {
    out.table = std::make_shared<Table>();
    for (std::size_t k = 0; k < segments.size(); ++k) {
        const IndexFile::Segment& segment = segments[k];
        std::unique_ptr<const Plist::ArrayReader> records;
        std::vector<std::optional<std::string_view>> nested, removed;
        try {
            records = std::make_unique<const Plist::ArrayReader>(segment.records);
            nested = Plist::dataElements(segment.records);
            if (k > 0) removed = Plist::dataElements(segment.removed);
        } catch (const std::exception& e) {
            if (k == 0) {
                out.unreadable = dynamic_cast<const Plist::NotAnArray*>(&e) ? "not a list of sources" : "not a property list";
                return;
            }
            // A segment whose checksum matches but that does not read was not written by this
            // program: the chain ends before it.
            segments.resize(k);
            break;
        }
        out.count += records->size();
        auto parts = decodeSources(*records, nested, stored.file, k > 0, k == 0 ? alongside : std::function<void()>());
        if (k == 0) stored.records.reserve(records->size());
        for (auto& part : parts) {
            out.bad += part.bad;
            if (k == 0) {
                part.moveInto(*out.table, stored);
            } else {
                while (!part.table.empty()) {
                    auto node = part.table.extract(part.table.begin());
                    if (auto at = out.table->find(node.key()); at != out.table->end()) at->second = std::move(node.mapped());
                    else out.table->insert(std::move(node));
                }
                for (const auto& [key, record] : part.records) stored.add(out.table->at(key), record.bytes, true);
            }
        }
        for (const auto& key : removed) {
            if (!key) continue;
            const std::string name(*key);
            out.table->erase(name);
            stored.remove(name);
        }
    }
}

std::string StoredFile::encode(const CachedSource& source) { return Plist::recordToBinary(source); }

void StoredFile::encodeFramed(const CachedSource& source, Plist::FramedItems& into) { Plist::recordToFramed(source, into); }

}  // namespace ludrel

// Binary property lists ("bplist00"), written and read by hand.
//
// The session index writes one list per agent holding thousands of summaries; libplist's writer grows
// much faster than linearly with the number of objects, so the format is done here: the writer
// (PlistWriter.h) in one linear pass (PlistWriter.cpp), and here the reader, which checks every offset
// and reference it follows.

#include "Ludrel/Util/BinaryPlist.h"
#include "Ludrel/Util/Coding.h"
#include "Ludrel/Util/Text.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <string_view>

namespace ludrel::Plist {

namespace {

// Seconds between the Unix epoch and the start of 2001 UTC, from which property list dates count.
// A stored 0.0 therefore reads as 978307200.0.
constexpr double kSince2001 = 978307200.0;

// ---- reading ----

struct Reader {
    // A view, not a copy: the caller's buffer must outlive the reader.
    std::string_view bytes;
    // Filled by open() with offsets already checked against the table's start. It stays empty in
    // readers used for single objects, where object() and stringAt() would refuse any index.
    std::vector<uint64_t> offsets;
    int refSize = 1;
    // Bounds the recursion of object(), and with it the stack a deeply nested file can use.
    int depthLimit = 512;
    // We never share containers when writing; refusing a second visit keeps a damaged file with
    // cycles or shared subtrees from multiplying the work. Atomic, as elements of the top array may
    // be read from several threads at once.
    std::unique_ptr<std::atomic<uint8_t>[]> visited;

    // The exchange sets the mark and returns the old one in a single step, so of two threads
    // reaching the same container exactly one gets true. Relaxed order is enough because the mark
    // publishes no other data.
    bool firstVisit(uint64_t index) const { return visited[index].exchange(1, std::memory_order_relaxed) == 0; }

    [[noreturn]] static void bad(const char* why) { throw CodingError(std::string("damaged property list: ") + why); }

    // Big-endian: the bytes 01 02 read with n = 2 give 258.
    uint64_t readBE(size_t at, int n) const {
        if (at + static_cast<size_t>(n) > bytes.size()) bad("read past end");
        uint64_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
        return v;
    }

    // Count of a marker whose low nibble is 0xF: an integer object follows.
    uint64_t count(size_t& at, uint8_t marker) const {
        // Marker A3 gives 3 at once. Marker AF followed by 11 01 00 gives 256: 11 announces a
        // two-byte integer. `at` ends on the first byte after the count, where the contents begin.
        uint64_t n = marker & 0x0F;
        if (n != 0x0F) return n;
        if (at >= bytes.size()) bad("read past end");
        auto m = static_cast<uint8_t>(bytes[at++]);
        if ((m & 0xF0) != 0x10 || (m & 0x0F) > 3) bad("bad count");
        int len = 1 << (m & 0x0F);
        n = readBE(at, len);
        at += static_cast<size_t>(len);
        return n;
    }

    uint64_t ref(size_t at) const { return readBE(at, refSize); }

    std::string utf16ToUTF8(size_t at, uint64_t units) const {
        // Comparing with half the size first keeps units * 2 from wrapping on a huge damaged
        // count.
        if (units > bytes.size() / 2 || at + units * 2 > bytes.size()) bad("string past end");
        std::string out;
        out.reserve(units);
        for (uint64_t i = 0; i < units; ++i) {
            uint32_t c = static_cast<uint32_t>(readBE(at + i * 2, 2));
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
                uint32_t lo = static_cast<uint32_t>(readBE(at + (i + 1) * 2, 2));
                if (lo >= 0xDC00 && lo < 0xE000) {
                    // Joins a surrogate pair and skips its second unit: D83D DE00 gives 0x10000 +
                    // 0xF400 + 0x200 = 0x1F600.
                    c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                    ++i;
                }
            }
            // A surrogate still here had no partner. UTF-8 cannot encode it, so it becomes the
            // replacement character and the rest of the string is kept.
            if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
            if (c < 0x80) {
                out.push_back(static_cast<char>(c));
            } else if (c < 0x800) {
                out.push_back(static_cast<char>(0xC0 | (c >> 6)));
                out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            } else if (c < 0x10000) {
                out.push_back(static_cast<char>(0xE0 | (c >> 12)));
                out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            } else {
                out.push_back(static_cast<char>(0xF0 | (c >> 18)));
                out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
        }
        return out;
    }

    std::string stringAt(uint64_t index) const {
        if (index >= offsets.size()) bad("reference out of range");
        return textAt(offsets[index]);
    }

    // The string whose marker is at `at`.
    std::string textAt(size_t at) const {
        if (at >= bytes.size()) bad("offset out of range");
        auto m = static_cast<uint8_t>(bytes[at++]);
        uint64_t n = count(at, m);
        if ((m & 0xF0) == 0x50) {
            // count() never leaves `at` beyond the end, so this subtraction cannot wrap, whereas
            // at + n could.
            if (n > bytes.size() - at) bad("string past end");
            return std::string(bytes.substr(at, n));
        }
        if ((m & 0xF0) == 0x60) return utf16ToUTF8(at, n);
        bad("dictionary key is not a string");
    }

    // The object whose marker is at `start`, which must not be a container.
    Coded leaf(size_t start) const {
        if (start >= bytes.size()) bad("offset out of range");
        size_t at = start;
        auto m = static_cast<uint8_t>(bytes[at++]);
        switch (m & 0xF0) {
            case 0x00:
                if (m == 0x08) return Coded(false);
                if (m == 0x09) return Coded(true);
                // Null and the other markers of this group all become a default Coded rather than
                // an error.
                return Coded();
            case 0x10: {
                int exp = m & 0x0F;
                if (exp > 4) bad("bad integer");
                if (exp == 4) {  // 16 bytes: only the low 64 bits carry our values
                    // Values above INT64_MAX come through this form: they are returned unsigned,
                    // smaller ones signed like the other integers. A nonzero high half would lose
                    // bits, so it is refused.
                    uint64_t hi = readBE(at, 8), lo = readBE(at + 8, 8);
                    if (hi != 0) bad("integer too large");
                    if (lo <= static_cast<uint64_t>(INT64_MAX)) return Coded(static_cast<int64_t>(lo));
                    return Coded(lo);
                }
                int len = 1 << exp;
                uint64_t v = readBE(at, len);
                // One byte FF gives 255, since readBE fills the upper bits with zeros, while eight
                // bytes FF give -1.
                return Coded(static_cast<int64_t>(v));  // 8-byte integers are signed; shorter ones unsigned
            }
            case 0x20: {
                int exp = m & 0x0F;
                if (exp == 2) {
                    uint32_t bits = static_cast<uint32_t>(readBE(at, 4));
                    float f;
                    // Copies the bit pattern into the float; a cast would convert the number
                    // instead.
                    std::memcpy(&f, &bits, 4);
                    return Coded(static_cast<double>(f));
                }
                if (exp != 3) bad("bad real");
                uint64_t bits = readBE(at, 8);
                double d;
                std::memcpy(&d, &bits, 8);
                return Coded(d);
            }
            case 0x30: {
                if (m != 0x33) bad("bad date");
                uint64_t bits = readBE(at, 8);
                double d;
                std::memcpy(&d, &bits, 8);
                return Coded(CodedDate{d + kSince2001});
            }
            case 0x40: {
                uint64_t n = count(at, m);
                if (n > bytes.size() - std::min(at, bytes.size())) bad("data past end");
                return Coded(CodedData{std::string(bytes.substr(at, n))});
            }
            case 0x50:
            case 0x60:
                // textAt reads the marker itself, so it gets `start` and not the advanced `at`.
                return Coded(textAt(start));
            default:
                bad("unknown object type");
        }
    }

    // Decodes an object and, through its references, everything below it. Only containers are
    // marked as visited, so several references may share one string or number.
    Coded object(uint64_t index, int depth) const {
        if (depth > depthLimit) bad("nested too deeply");
        if (index >= offsets.size()) bad("reference out of range");
        size_t at = offsets[index];
        if (at >= bytes.size()) bad("offset out of range");
        auto m = static_cast<uint8_t>(bytes[at++]);
        switch (m & 0xF0) {
            case 0xA0: {
                // Marks are never cleared, so one Reader can decode a given container only once.
                if (!firstVisit(index)) bad("container referenced twice");
                uint64_t n = count(at, m);
                // Each reference takes refSize bytes, so a larger count cannot fit. The check
                // comes before reserve, which would otherwise try to allocate whatever a damaged
                // count asks for.
                if (n > bytes.size() / static_cast<uint64_t>(refSize)) bad("array past end");
                CodedArray a;
                a.reserve(n);
                for (uint64_t i = 0; i < n; ++i) a.push_back(object(ref(at + i * static_cast<uint64_t>(refSize)), depth + 1));
                return Coded(std::move(a));
            }
            case 0xD0: {
                if (!firstVisit(index)) bad("container referenced twice");
                uint64_t n = count(at, m);
                if (n > bytes.size() / (2 * static_cast<uint64_t>(refSize))) bad("dictionary past end");
                CodedDict d;
                d.reserve(n);
                // All key references come first, then all value references in the same order. With
                // n = 3 and two-byte references the values start 6 bytes after the keys.
                size_t valuesAt = at + n * static_cast<uint64_t>(refSize);
                for (uint64_t i = 0; i < n; ++i) {
                    std::string key = stringAt(ref(at + i * static_cast<uint64_t>(refSize)));
                    d.emplace_back(std::move(key), object(ref(valuesAt + i * static_cast<uint64_t>(refSize)), depth + 1));
                }
                sortCodedDict(d);
                return Coded(std::move(d));
            }
            default:
                // Passes the marker's own offset, as `at` has already moved past it.
                return leaf(offsets[index]);
        }
    }
};

}  // namespace

namespace {

// The list's trailer: where its offset table is and how wide its entries are.
struct Trailer {
    int offsetSize = 1;
    // `top` is an object number, to be looked up in the table, while `tableAt` is a byte position.
    uint64_t numObjects = 0, top = 0, tableAt = 0;

    // The offset of object `index`, checked.
    std::size_t offsetOf(const Reader& r, uint64_t index) const {
        if (index >= numObjects) Reader::bad("reference out of range");
        const uint64_t at = r.readBE(tableAt + index * static_cast<uint64_t>(offsetSize), offsetSize);
        // Objects lie between the 8-byte header and the table. A returned offset is thus inside
        // the bytes, and callers read the marker there without a check of their own.
        if (at < 8 || at >= tableAt) Reader::bad("offset out of range");
        return static_cast<std::size_t>(at);
    }
};

// Checks the header and trailer, and points `r` at the bytes.
Trailer readTrailer(Reader& r, std::string_view bytes) {
    // 8 bytes of header and 32 of trailer are the least a list can have; the fixed trailer
    // positions below rely on this.
    if (bytes.size() < 8 + 32 || bytes.substr(0, 6) != "bplist") throw CodingError("not a binary property list");
    r.bytes = bytes;
    const size_t trailer = bytes.size() - 32;
    Trailer t;
    t.offsetSize = static_cast<uint8_t>(bytes[trailer + 6]);
    r.refSize = static_cast<uint8_t>(bytes[trailer + 7]);
    t.numObjects = r.readBE(trailer + 8, 8);
    t.top = r.readBE(trailer + 16, 8);
    t.tableAt = r.readBE(trailer + 24, 8);
    auto validSize = [](int n) { return n == 1 || n == 2 || n == 4 || n == 8; };
    // Must stay ahead of the table check, which divides by offsetSize and would divide by zero on
    // a damaged trailer.
    if (!validSize(t.offsetSize) || !validSize(r.refSize)) Reader::bad("bad trailer");
    // Dividing the room avoids overflow in numObjects * offsetSize: 20 bytes of two-byte offsets
    // hold at most 10 objects. `top` is not checked here but where it is first used.
    if (t.tableAt < 8 || t.tableAt > trailer || t.numObjects == 0 ||
        t.numObjects > (trailer - t.tableAt) / static_cast<uint64_t>(t.offsetSize))
        Reader::bad("bad offset table");
    return t;
}

// Checks the header, trailer and offset table; the objects are read on demand.
void open(Reader& r, std::string_view bytes, uint64_t& top) {
    const Trailer t = readTrailer(r, bytes);
    top = t.top;
    r.offsets.resize(t.numObjects);
    // make_unique value-initialises the array, so all marks start at 0, not visited.
    r.visited = std::make_unique<std::atomic<uint8_t>[]>(t.numObjects);
    // Checking the whole table once means later lookups need only compare the index with
    // offsets.size().
    for (uint64_t i = 0; i < t.numObjects; ++i) r.offsets[i] = t.offsetOf(r, i);
}

}  // namespace

// Decodes the whole list at once. Strings and data are copied on the way, so the result does not
// depend on `bytes`.
Coded fromBinary(std::string_view bytes) {
    Reader r;
    uint64_t top = 0;
    open(r, bytes, top);
    return r.object(top, 0);
}

struct ArrayReader::Impl {
    Reader reader;
    std::vector<uint64_t> elements;  // object numbers of the top array's elements
};

// Reads only the reference numbers of the top array; element() decodes the objects later. The
// reader keeps a view, so `bytes` must stay alive as long as this object.
ArrayReader::ArrayReader(std::string_view bytes) : impl_(std::make_unique<Impl>()) {
    Reader& r = impl_->reader;
    uint64_t top = 0;
    open(r, bytes, top);
    if (top >= r.offsets.size()) Reader::bad("reference out of range");
    size_t at = r.offsets[top];
    auto m = static_cast<uint8_t>(bytes[at++]);
    if ((m & 0xF0) != 0xA0) throw NotAnArray("expected array, found another type");
    // Marks the top array by hand, since object() is not called for it. An element referring back
    // to it is then refused as a second visit.
    r.visited[top] = 1;
    uint64_t n = r.count(at, m);
    if (n > bytes.size() / static_cast<uint64_t>(r.refSize)) Reader::bad("array past end");
    impl_->elements.reserve(n);
    for (uint64_t i = 0; i < n; ++i) impl_->elements.push_back(r.ref(at + i * static_cast<uint64_t>(r.refSize)));
}

// Defined here because unique_ptr needs the complete Impl to delete it.
ArrayReader::~ArrayReader() = default;

std::size_t ArrayReader::size() const { return impl_->elements.size(); }

// A container element can be decoded once only, as its mark stays set; a second call throws. Depth
// 1 counts the top array as level 0, as fromBinary does. An index past the end makes at() throw
// std::out_of_range.
Coded ArrayReader::element(std::size_t i) const { return impl_->reader.object(impl_->elements.at(i), 1); }

// The views point into `bytes` and are valid only while that buffer lives. No visit marks are
// needed, as nothing here descends into a container.
std::vector<std::optional<std::string_view>> dataElements(std::string_view bytes) {
    Reader r;
    uint64_t top = 0;
    open(r, bytes, top);
    if (top >= r.offsets.size()) Reader::bad("reference out of range");
    size_t arrayAt = r.offsets[top];
    const auto marker = static_cast<uint8_t>(bytes[arrayAt++]);
    if ((marker & 0xF0) != 0xA0) throw NotAnArray("expected array, found another type");
    const uint64_t count = r.count(arrayAt, marker);
    if (count > bytes.size() / static_cast<uint64_t>(r.refSize)) Reader::bad("array past end");
    std::vector<std::optional<std::string_view>> out;
    out.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t index = r.ref(arrayAt + i * static_cast<uint64_t>(r.refSize));
        if (index >= r.offsets.size()) Reader::bad("reference out of range");
        size_t at = r.offsets[index];
        const auto m = static_cast<uint8_t>(r.bytes[at++]);
        if ((m & 0xF0) != 0x40) {
            // An empty entry keeps result positions equal to array positions.
            out.emplace_back();
            continue;
        }
        const uint64_t n = r.count(at, m);
        // Taking the smaller of `at` and the size keeps the subtraction from wrapping.
        if (n > r.bytes.size() - std::min(at, r.bytes.size())) Reader::bad("data past end");
        out.emplace_back(r.bytes.substr(at, n));
    }
    return out;
}

std::optional<std::string_view> dataValue(std::string_view bytes, std::string_view key) {
    // Only the offsets of the few objects visited are read, not the whole table: a save looks up
    // the resume record of every source it wrote.
    Reader r;
    const Trailer t = readTrailer(r, bytes);
    auto offsetOf = [&](uint64_t index) { return t.offsetOf(r, index); };
    // This lookup also checks `top`, which readTrailer leaves unchecked.
    size_t at = offsetOf(t.top);
    const auto marker = static_cast<uint8_t>(bytes[at++]);
    if ((marker & 0xF0) != 0xD0) return std::nullopt;
    const uint64_t count = r.count(at, marker);
    if (count > bytes.size() / (2 * static_cast<uint64_t>(r.refSize))) Reader::bad("dictionary past end");
    auto objectAt = [&](size_t refAt) { return offsetOf(r.ref(refAt)); };
    for (uint64_t i = 0; i < count; ++i) {
        // Keys this program writes are ASCII strings; a key in any other form is not the one asked.
        size_t keyAt = objectAt(at + i * static_cast<uint64_t>(r.refSize));
        const auto km = static_cast<uint8_t>(bytes[keyAt++]);
        if ((km & 0xF0) != 0x50) continue;
        const uint64_t n = r.count(keyAt, km);
        // Comparing lengths first skips most keys without touching their text, and stops a key cut
        // off by the end of the bytes from matching.
        if (n != key.size() || bytes.substr(keyAt, n) != key) continue;
        // Value references follow all the key references: with 3 entries, the value of key 1 is
        // reference 4.
        size_t valueAt = objectAt(at + (count + i) * static_cast<uint64_t>(r.refSize));
        const auto vm = static_cast<uint8_t>(bytes[valueAt++]);
        // The first matching key decides; a later duplicate is not looked at.
        if ((vm & 0xF0) != 0x40) return std::nullopt;
        const uint64_t size = r.count(valueAt, vm);
        if (size > bytes.size() - std::min(valueAt, bytes.size())) Reader::bad("data past end");
        return bytes.substr(valueAt, size);
    }
    return std::nullopt;
}

}  // namespace ludrel::Plist

namespace ludrel::Plist {

namespace {
// A reader for single objects at known offsets (the offset table itself is never read whole).
Reader leafReader(std::string_view bytes, int refSize) {
    // Offsets and visit marks stay unset, so the result serves only leaf() and textAt(), which
    // take byte offsets.
    Reader r;
    r.bytes = bytes;
    r.refSize = refSize;
    return r;
}
}  // namespace

// Checks the header and trailer only; an object's offset is checked when object() is asked for it.
// The document holds a view, and `keeper` shares ownership of whatever must stay alive for it.
Document::Document(std::string_view bytes, std::shared_ptr<const void> keeper) : keeper_(std::move(keeper)) {
    Reader r;
    const Trailer t = readTrailer(r, bytes);
    bytes_ = bytes;
    offsetSize_ = t.offsetSize;
    refSize_ = r.refSize;
    numObjects_ = t.numObjects;
    top_ = t.top;
    tableAt_ = t.tableAt;
}

Document::~Document() = default;

uint64_t Document::readBE(std::size_t at, int n) const {
    // Written as a subtraction after the first test, so a large `at` cannot wrap the sum.
    if (at > bytes_.size() || static_cast<std::size_t>(n) > bytes_.size() - at) Reader::bad("read past end");
    const auto* p = reinterpret_cast<const uint8_t*>(bytes_.data() + at);
    // The narrow widths have branches of their own that give the same value as the loop.
    switch (n) {
        case 1: return p[0];
        case 2: return (uint64_t{p[0]} << 8) | p[1];
        default: {
            uint64_t v = 0;
            for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
            return v;
        }
    }
}

// The Object keeps a pointer to this document, which must outlive it and stay at its address.
Object Document::object(uint64_t index) const {
    if (index >= numObjects_) Reader::bad("reference out of range");
    const uint64_t at = readBE(tableAt_ + index * static_cast<uint64_t>(offsetSize_), offsetSize_);
    if (at < 8 || at >= tableAt_) Reader::bad("offset out of range");
    return Object(this, index, static_cast<std::size_t>(at));
}

// Unlike Reader::count, this starts with `at` on the object's marker and steps over it; both leave
// `at` at the contents.
uint64_t Document::count(std::size_t& at) const {
    const uint8_t m = marker(at++);
    if ((m & 0x0F) != 0x0F) return m & 0x0F;
    if (at >= bytes_.size()) Reader::bad("read past end");
    const uint8_t intMarker = marker(at++);
    if ((intMarker & 0xF0) != 0x10 || (intMarker & 0x0F) > 3) Reader::bad("bad count");
    const int len = 1 << (intMarker & 0x0F);
    const uint64_t n = readBE(at, len);
    at += static_cast<std::size_t>(len);
    return n;
}

void Document::visit(uint64_t index) const {
    // The marks are made when a container is first opened, so reading only leaves never allocates
    // them. numObjects_ is at least 1, so empty means not made yet. Nothing here locks, so
    // containers of one document must not be opened from several threads at once.
    if (visited_.empty()) visited_.resize(numObjects_);
    if (visited_[index]) Reader::bad("container referenced twice");
    visited_[index] = 1;
}

Coded Object::tree() const {
    const Kind k = kind();
    // A leaf has no references to follow, so its offset alone is enough and the table is not read.
    if (k != Kind::array && k != Kind::dictionary) return leafReader(doc_->bytes_, doc_->refSize_).leaf(at_);
    // A container read whole, as fromBinary would: through the whole offset table.
    Reader r;
    uint64_t top = 0;
    Plist::open(r, doc_->bytes_, top);
    // The local reader has marks of its own, so this works repeatedly and also after open() on the
    // same container. Each such call reads the whole offset table, which makes it costly for many
    // small containers.
    return r.object(index_, 1);
}

std::string_view Object::data() const {
    // Another kind throws here, whereas asciiText, boolean, integer and real return false and
    // leave their output untouched.
    if (kind() != Kind::data) throw CodingError("expected data");
    std::size_t at = at_;
    const uint64_t n = doc_->count(at);
    if (n > doc_->bytes_.size() - std::min(at, doc_->bytes_.size())) Reader::bad("data past end");
    return doc_->bytes_.substr(at, n);
}

bool Object::asciiText(std::string_view& text) const {
    // A UTF-16 string also gives false; tree() decodes both forms.
    if ((doc_->marker(at_) & 0xF0) != 0x50) return false;
    std::size_t at = at_;
    const uint64_t n = doc_->count(at);
    if (n > doc_->bytes_.size() - at) Reader::bad("string past end");
    text = doc_->bytes_.substr(at, n);
    return true;
}

bool Object::boolean(bool& value) const {
    const uint8_t m = doc_->marker(at_);
    if (m != 0x08 && m != 0x09) return false;
    value = m == 0x09;
    return true;
}

bool Object::integer(int64_t& value) const {
    const uint8_t m = doc_->marker(at_);
    // The low bits are the power of two of the width: 12 means 4 bytes. The 16-byte form is turned
    // down here and can be read with tree().
    if ((m & 0xF0) != 0x10 || (m & 0x0F) > 3) return false;
    value = static_cast<int64_t>(doc_->readBE(at_ + 1, 1 << (m & 0x0F)));
    return true;
}

bool Object::real(double& value) const {
    // Takes only the 8-byte form; a 4-byte real gives false and can be read with tree().
    if (doc_->marker(at_) != 0x23) return false;
    const uint64_t bits = doc_->readBE(at_ + 1, 8);
    std::memcpy(&value, &bits, 8);
    return true;
}

Container Object::open() const {
    const Kind k = kind();
    if (k != Kind::array && k != Kind::dictionary) throw CodingError("expected a container");
    // Opening the same container a second time throws, so a walk through a damaged file with
    // cycles comes to an end.
    doc_->visit(index_);
    std::size_t at = at_;
    const uint64_t n = doc_->count(at);
    // A dictionary holds a key and a value reference per entry, so 3 entries need 6 references.
    const uint64_t refs = (k == Kind::dictionary ? 2 : 1) * n;
    // Testing n first keeps the product small enough not to wrap for a damaged count.
    if (n > doc_->bytes_.size() || refs * static_cast<uint64_t>(doc_->refSize_) > doc_->bytes_.size() - at)
        Reader::bad("container past end");
    // `at` now stands on the first reference. For a dictionary the size passed is the number of
    // pairs, not of references.
    return Container(doc_, at, static_cast<std::size_t>(n));
}

// For a dictionary this is the key at position i. The index is not compared with count_, so
// callers must keep it below the container's size.
Object Container::element(std::size_t i) const {
    return doc_->object(doc_->readBE(refsAt_ + i * static_cast<std::size_t>(doc_->refSize_), doc_->refSize_));
}

// Skips the count_ key references, so it is meant for dictionaries only; in an array it would read
// past the last element.
Object Container::value(std::size_t i) const { return element(count_ + i); }

// Gives the key as a view into the document without copying. False means a key in another form,
// which keyText can decode if it is UTF-16.
bool Container::asciiKey(std::size_t i, std::string_view& key) const {
    const Object k = element(i);
    if ((doc_->marker(k.at_) & 0xF0) != 0x50) return false;
    std::size_t at = k.at_;
    const uint64_t n = doc_->count(at);
    if (n > doc_->bytes_.size() - at) Reader::bad("string past end");
    key = doc_->bytes_.substr(at, n);
    return true;
}

// Returns a copy and accepts both string forms; a key that is no string throws.
std::string Container::keyText(std::size_t i) const { return leafReader(doc_->bytes_, doc_->refSize_).textAt(element(i).at_); }

}  // namespace ludrel::Plist

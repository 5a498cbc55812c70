// The writing half of binary property lists ("bplist00"): the one-pass writer of PlistWriter.h and
// the data-array writer of BinaryPlist.h. The reading half, which checks every offset and reference
// it follows, is BinaryPlist.cpp.

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "Ludrel/Util/BinaryPlist.h"
#include "Ludrel/Util/Coding.h"
#include "Ludrel/Util/PlistWriter.h"
#include "Ludrel/Util/Text.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace ludrel::Plist {

namespace {

// ---- writing ----

int bytesFor(uint64_t v) {
    if (v <= 0xFF) return 1;
    if (v <= 0xFFFF) return 2;
    if (v <= 0xFFFFFFFFull) return 4;
    return 8;
}

template <class T>
void store(char* p, uint64_t v) {
    T be = static_cast<T>(v);
    if constexpr (std::endian::native == std::endian::little) {
        if constexpr (sizeof(T) == 2) be = __builtin_bswap16(be);
        else if constexpr (sizeof(T) == 4) be = __builtin_bswap32(be);
        else be = __builtin_bswap64(be);
    }
    std::memcpy(p, &be, sizeof be);
}

// `v` as `n` (1, 2, 4 or 8) big-endian bytes at `p`; returns the end.
char* putBE(char* p, uint64_t v, int n) {
    switch (n) {
    case 1: *p = static_cast<char>(v); return p + 1;
    case 2: store<uint16_t>(p, v); return p + 2;
    case 4: store<uint32_t>(p, v); return p + 4;
    default: store<uint64_t>(p, v); return p + 8;
    }
}

void putBE(std::string& out, uint64_t v, int n) {
    char buf[8];
    out.append(buf, putBE(buf, v, n));
}

void putDouble(std::string& out, double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    putBE(out, bits, 8);
}

// An integer object of `n` (1, 2, 4 or 8) bytes at `p`; returns the end.
char* putIntOfSize(char* p, uint64_t v, int n) {
    *p++ = static_cast<char>(0x10 | (n == 1 ? 0 : n == 2 ? 1 : n == 4 ? 2 : 3));
    return putBE(p, v, n);
}

void putInt(std::string& out, uint64_t v, bool isUnsignedHuge) {
    if (isUnsignedHuge) {  // above INT64_MAX: a 16-byte integer keeps it unsigned
        out.push_back(static_cast<char>(0x14));
        putBE(out, 0, 8);
        putBE(out, v, 8);
        return;
    }
    char buf[9];
    out.append(buf, putIntOfSize(buf, v, static_cast<int64_t>(v) < 0 ? 8 : bytesFor(v)));
}

// The bytes putMarker writes for `count`.
std::size_t markerSize(uint64_t count) { return count < 15 ? 1 : 2 + static_cast<std::size_t>(bytesFor(count)); }
// An object's marker and count (which fits 63 bits) at `p`; returns the end.
char* putMarker(char* p, uint8_t type, uint64_t count) {
    if (count < 15) {
        *p++ = static_cast<char>(type | count);
        return p;
    }
    *p++ = static_cast<char>(type | 0x0F);
    return putIntOfSize(p, count, bytesFor(count));
}

void putMarker(std::string& out, uint8_t type, uint64_t count) {
    char buf[10];
    out.append(buf, putMarker(buf, type, count));
}

// The first eight bytes of a text as a big-endian number, zero-padded: two texts whose prefixes
// differ are ordered as their prefixes are.
uint64_t orderPrefix(std::string_view s) {
    uint64_t v = 0;
    for (std::size_t i = 0; i < 8; ++i) v = (v << 8) | (i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    return v;
}

// UTF-8 to UTF-16; bytes that are not UTF-8 become U+FFFD and clear `valid`.
std::u16string toUTF16(std::string_view s, bool& valid) {
    valid = true;
    std::u16string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<uint8_t>(s[i]);
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        auto cont = [&](size_t k) { return i + k < s.size() && (static_cast<uint8_t>(s[i + k]) & 0xC0) == 0x80; };
        if (b < 0x80) {
            cp = b;
        } else if (b >= 0xC2 && b < 0xE0 && cont(1)) {
            cp = ((b & 0x1Fu) << 6) | (s[i + 1] & 0x3F);
            len = 2;
        } else if (b >= 0xE0 && b < 0xF0 && cont(1) && cont(2)) {
            uint32_t v = ((b & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3F);
            if (v >= 0x800 && (v < 0xD800 || v > 0xDFFF)) {
                cp = v;
                len = 3;
            }
        } else if (b >= 0xF0 && b < 0xF5 && cont(1) && cont(2) && cont(3)) {
            uint32_t v = ((b & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) | (s[i + 3] & 0x3F);
            if (v >= 0x10000 && v <= 0x10FFFF) {
                cp = v;
                len = 4;
            }
        }
        if (len == 1 && b >= 0x80) valid = false;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

void putString(std::string& out, std::string_view s) {
    const bool ascii = FastText::isASCII(s);
    std::u16string u;
    bool valid = true;
    if (!ascii) u = toUTF16(s, valid);
    // Text that is not UTF-8 (a path as the file system gave it) is kept as its bytes in the
    // one-byte string form, which the reader hands back unchanged: the stored key of such a file
    // must equal the path the next listing gives, or the file is read again at every scan.
    if (ascii || !valid) {
        putMarker(out, 0x50, s.size());
        out += s;
        return;
    }
    putMarker(out, 0x60, u.size());
    const std::size_t at = out.size();
    out.resize(at + 2 * u.size());
    char* p = out.data() + at;
    for (char16_t c : u) {
        *p++ = static_cast<char>(c >> 8);
        *p++ = static_cast<char>(c & 0xFF);
    }
}

}  // namespace

Writer& detail::threadWriter() {
    thread_local Writer writer;
    return writer;
}

std::string toBinary(const Coded& root) {
    Writer w;
    w.value(root);
    return w.finish();
}

// ---- the one-pass writer ----

Writer::Writer() { out_ = "bplist00"; }

void Writer::reset() {
    out_.resize(8);
    offsets_.clear();
    containers_.clear();
    refs_.clear();
    open_.clear();
    pending_.clear();
    pendingKeys_.clear();
    top_.clear();
    textSpans_.clear();
    texts_.clear();
    interned_ = 0;
    keysSeenCount_ = 0;
    // A new stamp frees every slot at once; when the stamps wrap, the slots are cleared for real.
    if (++stamp_ == 0) {
        std::fill(slots_.begin(), slots_.end(), Slot{});
        std::fill(keysSeen_.begin(), keysSeen_.end(), KeySeen{});
        stamp_ = 1;
    }
}

std::size_t Writer::addressSlot(const char* data, std::size_t slots) {
    return static_cast<std::size_t>((reinterpret_cast<uintptr_t>(data) * 0x9E3779B97F4A7C15ULL) >> 40) & (slots - 1);
}

uint64_t Writer::leaf() {
    offsets_.push_back(out_.size());
    return offsets_.size() - 1;
}

void Writer::attach(uint64_t index) {
    if (open_.empty()) top_.push_back(index);
    else pending_.push_back(index);
}

void Writer::null() {
    attach(leaf());
    out_.push_back(0x00);
}

void Writer::boolean(bool v) {
    attach(leaf());
    out_.push_back(v ? 0x09 : 0x08);
}

void Writer::integer(int64_t v) {
    attach(leaf());
    putInt(out_, static_cast<uint64_t>(v), false);
}

void Writer::unsignedInteger(uint64_t v) {
    attach(leaf());
    putInt(out_, v, v > static_cast<uint64_t>(INT64_MAX));
}

void Writer::real(double v) {
    attach(leaf());
    out_.push_back(0x23);
    putDouble(out_, v);
}

void Writer::data(std::string_view bytes) {
    attach(leaf());
    putMarker(out_, 0x40, bytes.size());
    out_.append(bytes);
}

void Writer::string(std::string_view v) {
    // Long texts (prompts, search texts) seldom repeat: hashing them costs more than it saves.
    constexpr std::size_t internedUpTo = 96;
    if (v.size() <= internedUpTo) {
        attach(intern(v));
        return;
    }
    attach(leaf());
    putString(out_, v);
}

std::string_view Writer::textOf(uint32_t span) const {
    return std::string_view(texts_).substr(textSpans_[span].at, textSpans_[span].size);
}

uint64_t Writer::intern(std::string_view text, uint32_t* span) {
    if (interned_ * 2 >= slots_.size()) {
        // Grow, and place the texts of this list again.
        std::vector<Slot> grown(std::max<std::size_t>(256, slots_.size() * 2));
        const std::size_t mask = grown.size() - 1;
        for (const Slot& slot : slots_) {
            if (slot.stamp != stamp_) continue;
            std::size_t i = slot.hash & mask;
            while (grown[i].stamp == stamp_) i = (i + 1) & mask;
            grown[i] = slot;
        }
        slots_ = std::move(grown);
    }
    const uint64_t hash = XXH3_64bits(text.data(), text.size());
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    for (; slots_[i].stamp == stamp_; i = (i + 1) & mask) {
        if (slots_[i].hash == hash && textOf(slots_[i].text) == text) {
            if (span) *span = slots_[i].text;
            return textSpans_[slots_[i].text].index;
        }
    }
    const uint64_t index = leaf();
    putString(out_, text);
    slots_[i] = Slot{hash, stamp_, static_cast<uint32_t>(textSpans_.size())};
    if (span) *span = slots_[i].text;
    textSpans_.push_back(Span{static_cast<uint32_t>(texts_.size()), static_cast<uint32_t>(text.size()), index, orderPrefix(text)});
    texts_.append(text);
    ++interned_;
    return index;
}

void Writer::value(const Coded& tree) {
    std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) null();
            else if constexpr (std::is_same_v<V, bool>) boolean(v);
            else if constexpr (std::is_same_v<V, int64_t>) integer(v);
            else if constexpr (std::is_same_v<V, uint64_t>) unsignedInteger(v);
            else if constexpr (std::is_same_v<V, double>) real(v);
            else if constexpr (std::is_same_v<V, CodedDate>) real(v.seconds);
            else if constexpr (std::is_same_v<V, CodedData>) data(v.bytes);
            else if constexpr (std::is_same_v<V, std::string>) string(v);
            else if constexpr (std::is_same_v<V, CodedArray>) {
                beginArray();
                for (const Coded& e : v) value(e);
                endArray();
            } else {
                beginDict();
                for (const auto& [k, e] : v) {
                    key(k);
                    value(e);
                }
                endDict();
            }
        },
        tree.value);
}

void Writer::beginArray() { open_.push_back(Open{false, pending_.size(), pendingKeys_.size()}); }

void Writer::beginDict() { open_.push_back(Open{true, pending_.size(), pendingKeys_.size()}); }

void Writer::key(std::string_view k) {
    if (open_.empty() || !open_.back().dict || (pending_.size() - open_.back().first) % 2 != 0)
        throw CodingError("property list key outside a dictionary");
    // A record's keys are the same literals in every record: a key met before at the same address
    // is found without hashing it, once its bytes are seen to be the same.
    if (keysSeenCount_ * 2 >= keysSeen_.size()) {
        // Grow, and place this list's keys again.
        std::vector<KeySeen> grown(std::max<std::size_t>(256, keysSeen_.size() * 2));
        for (const KeySeen& seen : keysSeen_)
            if (seen.stamp == stamp_) {
                std::size_t i = addressSlot(seen.data, grown.size());
                while (grown[i].stamp == stamp_) i = (i + 1) & (grown.size() - 1);
                grown[i] = seen;
            }
        keysSeen_ = std::move(grown);
    }
    std::size_t i = addressSlot(k.data(), keysSeen_.size());
    while (keysSeen_[i].stamp == stamp_ && keysSeen_[i].data != k.data()) i = (i + 1) & (keysSeen_.size() - 1);
    KeySeen& seen = keysSeen_[i];
    uint32_t span = seen.span;
    if (seen.stamp == stamp_ && textSpans_[span].size == k.size() &&
        std::memcmp(texts_.data() + textSpans_[span].at, k.data(), k.size()) == 0) {
        pending_.push_back(textSpans_[span].index);
    } else {
        // New here, or another text now at an address met before.
        if (seen.stamp != stamp_) ++keysSeenCount_;
        pending_.push_back(intern(k, &span));
        seen = KeySeen{k.data(), stamp_, span};
    }
    pendingKeys_.push_back(span);
}

void Writer::endArray() {
    if (open_.empty() || open_.back().dict) throw CodingError("property list array not open");
    close(0xA0, pending_.size() - open_.back().first);
}

void Writer::endDict() {
    if (open_.empty() || !open_.back().dict) throw CodingError("property list dictionary not open");
    const Open& o = open_.back();
    const std::size_t values = pending_.size() - o.first;
    if (values % 2 != 0) throw CodingError("property list key without a value");
    const std::size_t pairs = values / 2;
    // Keys sorted, as readers look them up; a record's fields come in the order it lists them.
    const uint64_t* entries = pending_.data() + o.first;
    const uint32_t* keys = pendingKeys_.data() + o.firstKey;
    uint32_t order[64];
    std::vector<uint32_t> many;
    uint32_t* sorted = pairs <= 64 ? order : (many.resize(pairs), many.data());
    for (uint32_t k = 0; k < pairs; ++k) sorted[k] = k;
    // Insertion, which is stable and a single pass over keys that come sorted (a tree's do). Keys
    // are compared by their first bytes, and whole only when those are equal.
    auto before = [&](uint32_t a, uint32_t b) {
        const uint64_t pa = textSpans_[keys[a]].prefix, pb = textSpans_[keys[b]].prefix;
        return pa != pb ? pa < pb : textOf(keys[a]) < textOf(keys[b]);
    };
    for (std::size_t k = 1; k < pairs; ++k) {
        const uint32_t at = sorted[k];
        std::size_t j = k;
        for (; j > 0 && before(at, sorted[j - 1]); --j) sorted[j] = sorted[j - 1];
        sorted[j] = at;
    }
    const std::size_t first = refs_.size();
    refs_.resize(first + 2 * pairs);
    for (std::size_t k = 0; k < pairs; ++k) {
        refs_[first + k] = entries[2 * sorted[k]];
        refs_[first + pairs + k] = entries[2 * sorted[k] + 1];
    }
    pending_.resize(o.first);
    pendingKeys_.resize(o.firstKey);
    open_.pop_back();
    const uint64_t index = offsets_.size();
    offsets_.push_back(0);  // laid out at finish
    containers_.push_back(Container{index, 0xD0, static_cast<uint32_t>(first), static_cast<uint32_t>(pairs)});
    attach(index);
}

void Writer::close(uint8_t type, std::size_t count) {
    const Open o = open_.back();
    const std::size_t first = refs_.size();
    refs_.insert(refs_.end(), pending_.begin() + static_cast<std::ptrdiff_t>(o.first), pending_.end());
    pending_.resize(o.first);
    pendingKeys_.resize(o.firstKey);
    open_.pop_back();
    const uint64_t index = offsets_.size();
    offsets_.push_back(0);
    containers_.push_back(Container{index, type, static_cast<uint32_t>(first), static_cast<uint32_t>(count)});
    attach(index);
}

std::string Writer::finish() {
    if (!open_.empty()) throw CodingError("property list container left open");
    if (top_.size() != 1) throw CodingError("property list without one top value");
    const uint64_t numObjects = offsets_.size();
    const int refSize = bytesFor(numObjects);
    // The containers go after the scalars, then the offset table and the trailer: the list's size is
    // known before a byte of them is written, so it is laid out in one buffer sized once.
    std::size_t containerBytes = 0;
    for (const Container& c : containers_) {
        const std::size_t refs = c.type == 0xD0 ? 2 * std::size_t{c.count} : c.count;
        containerBytes += markerSize(c.count) + refs * static_cast<std::size_t>(refSize);
    }
    const uint64_t tableAt = out_.size() + containerBytes;
    const int offsetSize = bytesFor(tableAt);
    const std::size_t size = tableAt + numObjects * static_cast<std::size_t>(offsetSize) + 32;
    std::string list;
    list.reserve(size);
    list = out_;
    list.resize(size);  // what is not written below stays zero
    char* p = list.data() + out_.size();
    for (const Container& c : containers_) {
        offsets_[c.index] = static_cast<uint64_t>(p - list.data());
        p = putMarker(p, c.type, c.count);
        const std::size_t refs = c.type == 0xD0 ? 2 * std::size_t{c.count} : c.count;
        for (std::size_t k = 0; k < refs; ++k) p = putBE(p, refs_[c.first + k], refSize);
    }
    for (uint64_t off : offsets_) p = putBE(p, off, offsetSize);
    p += 6;
    *p++ = static_cast<char>(offsetSize);
    *p++ = static_cast<char>(refSize);
    p = putBE(p, numObjects, 8);
    p = putBE(p, top_.front(), 8);
    putBE(p, tableAt, 8);
    reset();
    return list;
}

DataArrayWriter::DataArrayWriter(std::size_t count, std::function<void(std::string_view)> emit)
    : count_(count), emit_(std::move(emit)) {
    offsets_.reserve(count + 1);
    put("bplist00");
}

void DataArrayWriter::put(std::string_view bytes) {
    emit_(bytes);
    written_ += bytes.size();
}

std::size_t DataArrayWriter::add(std::string_view item) {
    offsets_.push_back(written_);
    scratch_.clear();
    putMarker(scratch_, 0x40, item.size());
    put(scratch_);
    const std::size_t start = written_;
    put(item);
    return start;
}

std::size_t DataArrayWriter::add(const FramedItems& framed) {
    const std::size_t start = written_;
    for (const FramedItems::Item& item : framed.items) offsets_.push_back(start + item.object);
    put(framed.bytes);
    return start;
}

void FramedItems::add(std::string_view item) {
    const std::size_t object = bytes.size();
    putMarker(bytes, 0x40, item.size());
    items.push_back(Item{object, bytes.size(), item.size()});
    bytes.append(item);
}

std::size_t DataArrayWriter::finish() {
    const uint64_t numObjects = count_ + 1;  // the items, then the array
    const int refSize = bytesFor(numObjects);
    offsets_.push_back(written_);
    scratch_.clear();
    putMarker(scratch_, 0xA0, count_);
    for (uint64_t i = 0; i < count_; ++i) putBE(scratch_, i, refSize);
    const uint64_t tableAt = written_ + scratch_.size();
    const int offsetSize = bytesFor(tableAt);
    for (uint64_t off : offsets_) putBE(scratch_, off, offsetSize);
    scratch_.append(6, '\0');
    scratch_.push_back(static_cast<char>(offsetSize));
    scratch_.push_back(static_cast<char>(refSize));
    putBE(scratch_, numObjects, 8);
    putBE(scratch_, numObjects - 1, 8);
    putBE(scratch_, tableAt, 8);
    put(scratch_);
    return written_;
}

}  // namespace ludrel::Plist

// Binary property lists ("bplist00"), written and read by hand.
//
// The session index writes one list per agent holding thousands of summaries; libplist's writer grows
// much faster than linearly with the number of objects, so the format is done here: the writer
// (PlistWriter.h) in one linear pass, and a reader that checks every offset and reference it follows.

#include "Ludrel/Util/BinaryPlist.h"
#include "Ludrel/Util/Coding.h"
#include "Ludrel/Util/PlistWriter.h"
#include "Ludrel/Util/Text.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <string_view>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace ludrel::Plist {

namespace {

constexpr double kSince2001 = 978307200.0;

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

// ---- reading ----

struct Reader {
    std::string_view bytes;
    std::vector<uint64_t> offsets;
    int refSize = 1;
    int depthLimit = 512;
    // We never share containers when writing; refusing a second visit keeps a damaged file with
    // cycles or shared subtrees from multiplying the work. Atomic, as elements of the top array may
    // be read from several threads at once.
    std::unique_ptr<std::atomic<uint8_t>[]> visited;

    bool firstVisit(uint64_t index) const { return visited[index].exchange(1, std::memory_order_relaxed) == 0; }

    [[noreturn]] static void bad(const char* why) { throw CodingError(std::string("damaged property list: ") + why); }

    uint64_t readBE(size_t at, int n) const {
        if (at + static_cast<size_t>(n) > bytes.size()) bad("read past end");
        uint64_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
        return v;
    }

    // Count of a marker whose low nibble is 0xF: an integer object follows.
    uint64_t count(size_t& at, uint8_t marker) const {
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
        if (units > bytes.size() / 2 || at + units * 2 > bytes.size()) bad("string past end");
        std::string out;
        out.reserve(units);
        for (uint64_t i = 0; i < units; ++i) {
            uint32_t c = static_cast<uint32_t>(readBE(at + i * 2, 2));
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
                uint32_t lo = static_cast<uint32_t>(readBE(at + (i + 1) * 2, 2));
                if (lo >= 0xDC00 && lo < 0xE000) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                    ++i;
                }
            }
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
                return Coded();
            case 0x10: {
                int exp = m & 0x0F;
                if (exp > 4) bad("bad integer");
                if (exp == 4) {  // 16 bytes: only the low 64 bits carry our values
                    uint64_t hi = readBE(at, 8), lo = readBE(at + 8, 8);
                    if (hi != 0) bad("integer too large");
                    if (lo <= static_cast<uint64_t>(INT64_MAX)) return Coded(static_cast<int64_t>(lo));
                    return Coded(lo);
                }
                int len = 1 << exp;
                uint64_t v = readBE(at, len);
                return Coded(static_cast<int64_t>(v));  // 8-byte integers are signed; shorter ones unsigned
            }
            case 0x20: {
                int exp = m & 0x0F;
                if (exp == 2) {
                    uint32_t bits = static_cast<uint32_t>(readBE(at, 4));
                    float f;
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
                return Coded(textAt(start));
            default:
                bad("unknown object type");
        }
    }

    Coded object(uint64_t index, int depth) const {
        if (depth > depthLimit) bad("nested too deeply");
        if (index >= offsets.size()) bad("reference out of range");
        size_t at = offsets[index];
        if (at >= bytes.size()) bad("offset out of range");
        auto m = static_cast<uint8_t>(bytes[at++]);
        switch (m & 0xF0) {
            case 0xA0: {
                if (!firstVisit(index)) bad("container referenced twice");
                uint64_t n = count(at, m);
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
                size_t valuesAt = at + n * static_cast<uint64_t>(refSize);
                for (uint64_t i = 0; i < n; ++i) {
                    std::string key = stringAt(ref(at + i * static_cast<uint64_t>(refSize)));
                    d.emplace_back(std::move(key), object(ref(valuesAt + i * static_cast<uint64_t>(refSize)), depth + 1));
                }
                sortCodedDict(d);
                return Coded(std::move(d));
            }
            default:
                return leaf(offsets[index]);
        }
    }
};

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

namespace {

// The list's trailer: where its offset table is and how wide its entries are.
struct Trailer {
    int offsetSize = 1;
    uint64_t numObjects = 0, top = 0, tableAt = 0;

    // The offset of object `index`, checked.
    std::size_t offsetOf(const Reader& r, uint64_t index) const {
        if (index >= numObjects) Reader::bad("reference out of range");
        const uint64_t at = r.readBE(tableAt + index * static_cast<uint64_t>(offsetSize), offsetSize);
        if (at < 8 || at >= tableAt) Reader::bad("offset out of range");
        return static_cast<std::size_t>(at);
    }
};

// Checks the header and trailer, and points `r` at the bytes.
Trailer readTrailer(Reader& r, std::string_view bytes) {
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
    if (!validSize(t.offsetSize) || !validSize(r.refSize)) Reader::bad("bad trailer");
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
    r.visited = std::make_unique<std::atomic<uint8_t>[]>(t.numObjects);
    for (uint64_t i = 0; i < t.numObjects; ++i) r.offsets[i] = t.offsetOf(r, i);
}

}  // namespace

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

ArrayReader::ArrayReader(std::string_view bytes) : impl_(std::make_unique<Impl>()) {
    Reader& r = impl_->reader;
    uint64_t top = 0;
    open(r, bytes, top);
    if (top >= r.offsets.size()) Reader::bad("reference out of range");
    size_t at = r.offsets[top];
    auto m = static_cast<uint8_t>(bytes[at++]);
    if ((m & 0xF0) != 0xA0) throw NotAnArray("expected array, found another type");
    r.visited[top] = 1;
    uint64_t n = r.count(at, m);
    if (n > bytes.size() / static_cast<uint64_t>(r.refSize)) Reader::bad("array past end");
    impl_->elements.reserve(n);
    for (uint64_t i = 0; i < n; ++i) impl_->elements.push_back(r.ref(at + i * static_cast<uint64_t>(r.refSize)));
}

ArrayReader::~ArrayReader() = default;

std::size_t ArrayReader::size() const { return impl_->elements.size(); }

Coded ArrayReader::element(std::size_t i) const { return impl_->reader.object(impl_->elements.at(i), 1); }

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
            out.emplace_back();
            continue;
        }
        const uint64_t n = r.count(at, m);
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
        if (n != key.size() || bytes.substr(keyAt, n) != key) continue;
        size_t valueAt = objectAt(at + (count + i) * static_cast<uint64_t>(r.refSize));
        const auto vm = static_cast<uint8_t>(bytes[valueAt++]);
        if ((vm & 0xF0) != 0x40) return std::nullopt;
        const uint64_t size = r.count(valueAt, vm);
        if (size > bytes.size() - std::min(valueAt, bytes.size())) Reader::bad("data past end");
        return bytes.substr(valueAt, size);
    }
    return std::nullopt;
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

namespace ludrel::Plist {

namespace {
// A reader for single objects at known offsets (the offset table itself is never read whole).
Reader leafReader(std::string_view bytes, int refSize) {
    Reader r;
    r.bytes = bytes;
    r.refSize = refSize;
    return r;
}
}  // namespace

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
    if (at > bytes_.size() || static_cast<std::size_t>(n) > bytes_.size() - at) Reader::bad("read past end");
    const auto* p = reinterpret_cast<const uint8_t*>(bytes_.data() + at);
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

Object Document::object(uint64_t index) const {
    if (index >= numObjects_) Reader::bad("reference out of range");
    const uint64_t at = readBE(tableAt_ + index * static_cast<uint64_t>(offsetSize_), offsetSize_);
    if (at < 8 || at >= tableAt_) Reader::bad("offset out of range");
    return Object(this, index, static_cast<std::size_t>(at));
}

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
    if (visited_.empty()) visited_.resize(numObjects_);
    if (visited_[index]) Reader::bad("container referenced twice");
    visited_[index] = 1;
}

Coded Object::tree() const {
    const Kind k = kind();
    if (k != Kind::array && k != Kind::dictionary) return leafReader(doc_->bytes_, doc_->refSize_).leaf(at_);
    // A container read whole, as fromBinary would: through the whole offset table.
    Reader r;
    uint64_t top = 0;
    Plist::open(r, doc_->bytes_, top);
    return r.object(index_, 1);
}

std::string_view Object::data() const {
    if (kind() != Kind::data) throw CodingError("expected data");
    std::size_t at = at_;
    const uint64_t n = doc_->count(at);
    if (n > doc_->bytes_.size() - std::min(at, doc_->bytes_.size())) Reader::bad("data past end");
    return doc_->bytes_.substr(at, n);
}

bool Object::asciiText(std::string_view& text) const {
    if ((doc_->marker(at_) & 0xF0) != 0x50) return false;
    std::size_t at = at_;
    const uint64_t n = doc_->count(at);
    if (n > doc_->bytes_.size() - at) Reader::bad("string past end");
    text = doc_->bytes_.substr(at, n);
    return true;
}

Container Object::open() const {
    const Kind k = kind();
    if (k != Kind::array && k != Kind::dictionary) throw CodingError("expected a container");
    doc_->visit(index_);
    std::size_t at = at_;
    const uint64_t n = doc_->count(at);
    const uint64_t refs = (k == Kind::dictionary ? 2 : 1) * n;
    if (n > doc_->bytes_.size() || refs * static_cast<uint64_t>(doc_->refSize_) > doc_->bytes_.size() - at)
        Reader::bad("container past end");
    return Container(doc_, at, static_cast<std::size_t>(n));
}

Object Container::element(std::size_t i) const {
    return doc_->object(doc_->readBE(refsAt_ + i * static_cast<std::size_t>(doc_->refSize_), doc_->refSize_));
}

Object Container::value(std::size_t i) const { return element(count_ + i); }

bool Container::asciiKey(std::size_t i, std::string_view& key) const {
    const Object k = element(i);
    if ((doc_->marker(k.at_) & 0xF0) != 0x50) return false;
    std::size_t at = k.at_;
    const uint64_t n = doc_->count(at);
    if (n > doc_->bytes_.size() - at) Reader::bad("string past end");
    key = doc_->bytes_.substr(at, n);
    return true;
}

std::string Container::keyText(std::size_t i) const { return leafReader(doc_->bytes_, doc_->refSize_).textAt(element(i).at_); }

}  // namespace ludrel::Plist

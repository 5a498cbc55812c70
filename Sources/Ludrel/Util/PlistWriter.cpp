// The writing half of binary property lists ("bplist00"): the one-pass writer of PlistWriter.h and
// the data-array writer of BinaryPlist.h. The reading half, which checks every offset and reference
// it follows, is BinaryPlist.cpp.

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Ludrel/Util/BinaryPlist.h"
#include "Ludrel/Util/Coding.h"
#include "Ludrel/Util/PlistWriter.h"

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

// An integer object of `n` (1, 2, 4 or 8) bytes at `p`; returns the end.
char* putIntOfSize(char* p, uint64_t v, int n) {
    *p++ = static_cast<char>(0x10 | (n == 1 ? 0 : n == 2 ? 1 : n == 4 ? 2 : 3));
    return putBE(p, v, n);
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
    if (s.size() >= 8) {
        uint64_t v;
        std::memcpy(&v, s.data(), 8);
        return std::endian::native == std::endian::little ? __builtin_bswap64(v) : v;
    }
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

// The UTF-16 big-endian bytes of `u` at `p`; returns the end.
char* putUTF16(char* p, const std::u16string& u) {
    for (char16_t c : u) {
        *p++ = static_cast<char>(c >> 8);
        *p++ = static_cast<char>(c & 0xFF);
    }
    return p;
}

// Copies `n` bytes from `from` to `to` and tells whether they are all ASCII, in one pass: a record's
// long texts (search texts, prompts) are copied and checked at once.
bool copyASCII(char* to, const char* from, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    __m128i high = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        high = _mm_or_si128(high, v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), v);
    }
    if (_mm_movemask_epi8(high)) {
        std::memcpy(to + i, from + i, n - i);
        return false;
    }
#endif
    uint64_t bits = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, from + i, 8);
        std::memcpy(to + i, &w, 8);
        bits |= w;
    }
    for (; i < n; ++i) {
        to[i] = from[i];
        bits |= static_cast<uint8_t>(from[i]);
    }
    return (bits & 0x8080808080808080ULL) == 0;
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

namespace {
// The interned texts' table of a new list: grown as the list needs, so that a small record's texts
// stay within a few cache lines.
constexpr std::size_t kFirstSlots = 128;
// The dictionaries whose key order is remembered, by shape.
constexpr std::size_t kOrders = 64;
// The keys met in earlier lists, by address: a few hundred literals across the records' types.
constexpr std::size_t kKnownKeys = 1024;
}  // namespace

Writer::Writer() : out_(4096, '\0'), slots_(kFirstSlots), keysSeen_(256), orders_(kOrders), known_(kKnownKeys) {
    std::memcpy(out_.data(), "bplist00", 8);
    used_ = 8;
    // An unused slot reads as the key of no bytes at no address, which a key may be: it is that key
    // then, placed in the texts' table by that key's hash.
    const auto emptyTag = static_cast<uint32_t>(XXH3_64bits("", 0));
    for (KnownKey& known : known_) known.tag = emptyTag;
}

void Writer::reset() {
    used_ = 8;
    offsets_.clear();
    containers_.clear();
    refs_.clear();
    open_.clear();
    pending_.clear();
    pendingKeys_.clear();
    tops_ = 0;
    // The texts' table sized for a list like the last one (a reader's records are alike), so that it
    // seldom grows within a list.
    std::size_t slots = kFirstSlots;
    while (slots < 2 * texts_.size()) slots *= 2;
    texts_.clear();
    copies_.clear();
    slots_.assign(slots, Slot{});
    keysSeenCount_ = 0;
    // A new stamp frees every key slot at once; when the stamps wrap, the slots are cleared for real.
    if (++stamp_ == 0) {
        std::fill(keysSeen_.begin(), keysSeen_.end(), KeySeen{});
        for (KnownKey& known : known_) known.stamp = 0;
        stamp_ = 1;
    }
}

void Writer::grow(std::size_t n) { out_.resize(std::max(out_.size() * 2, used_ + n)); }

void Writer::tooLarge() { throw CodingError("property list too large"); }

void Writer::null() {
    attach(leaf());
    char* p = room(1);
    *p = 0x00;
    commit(p + 1);
}

void Writer::boolean(bool v) {
    attach(leaf());
    char* p = room(1);
    *p = v ? 0x09 : 0x08;
    commit(p + 1);
}

void Writer::integer(int64_t v) {
    attach(leaf());
    const auto bits = static_cast<uint64_t>(v);
    commit(putIntOfSize(room(9), bits, v < 0 ? 8 : bytesFor(bits)));
}

void Writer::unsignedInteger(uint64_t v) {
    if (v <= static_cast<uint64_t>(INT64_MAX)) {
        integer(static_cast<int64_t>(v));
        return;
    }
    // Above INT64_MAX: a 16-byte integer keeps it unsigned.
    attach(leaf());
    char* p = room(17);
    *p = 0x14;
    commit(putBE(putBE(p + 1, 0, 8), v, 8));
}

void Writer::real(double v) {
    attach(leaf());
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    char* p = room(9);
    *p = 0x23;
    commit(putBE(p + 1, bits, 8));
}

void Writer::data(std::string_view bytes) {
    attach(leaf());
    char* p = putMarker(room(10 + bytes.size()), 0x40, bytes.size());
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    commit(p + bytes.size());
}

bool Writer::putText(std::string_view text) {
    const std::size_t start = used_;
    char* p = putMarker(room(10 + text.size()), 0x50, text.size());
    if (copyASCII(p, text.data(), text.size())) {
        commit(p + text.size());
        return true;
    }
    bool valid = true;
    const std::u16string u = toUTF16(text, valid);
    // Text that is not UTF-8 (a path as the file system gave it) is kept as its bytes in the
    // one-byte string form, which the reader hands back unchanged: the stored key of such a file
    // must equal the path the next listing gives, or the file is read again at every scan.
    if (!valid) {
        commit(p + text.size());
        return true;
    }
    used_ = start;
    p = putMarker(room(10 + 2 * u.size()), 0x60, u.size());
    commit(putUTF16(p, u));
    return false;
}

void Writer::string(std::string_view v) {
    // Long texts (prompts, search texts) seldom repeat: hashing them costs more than it saves.
    constexpr std::size_t internedUpTo = 96;
    if (v.size() <= internedUpTo) {
        attach(texts_[intern(v)].index);
        return;
    }
    attach(leaf());
    putText(v);
}

void Writer::growSlots() {
    // Place the texts of this list again.
    std::vector<Slot> grown(slots_.size() * 2);
    const std::size_t mask = grown.size() - 1;
    for (const Slot& slot : slots_) {
        if (!slot.text) continue;
        std::size_t i = slot.tag & mask;
        while (grown[i].text) i = (i + 1) & mask;
        grown[i] = slot;
    }
    slots_ = std::move(grown);
}

inline Writer::Slot& Writer::slotOf(std::string_view text, uint32_t tag) {
    if ((texts_.size() + 1) * 2 > slots_.size()) growSlots();
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = tag & mask;
    for (; slots_[i].text; i = (i + 1) & mask)
        if (slots_[i].tag == tag && textOf(slots_[i].text - 1) == text) break;
    return slots_[i];
}

uint32_t Writer::intern(std::string_view text) {
    const auto tag = static_cast<uint32_t>(XXH3_64bits(text.data(), text.size()));
    Slot& slot = slotOf(text, tag);
    if (slot.text) return slot.text - 1;
    if (used_ + 10 + 2 * text.size() > std::numeric_limits<uint32_t>::max()) tooLarge();
    const auto number = static_cast<uint32_t>(texts_.size());
    slot = Slot{tag, number + 1};
    Text& t = texts_.emplace_back();
    t.index = leaf();
    t.size = static_cast<uint32_t>(text.size());
    t.prefix = orderPrefix(text);
    t.copied = !putText(text);
    if (t.copied) {
        t.at = static_cast<uint32_t>(copies_.size());
        copies_.append(text);
    } else {
        t.at = static_cast<uint32_t>(used_ - text.size());
    }
    return number;
}

// Most keys of a list are met first in it (each record's dictionaries are written once), so this is
// the writer's most common step, kept to straight-line stores.
inline uint32_t Writer::internKnown(std::string_view text, const KnownKey& known) {
    Slot& slot = slotOf(text, known.tag);
    if (slot.text) return slot.text - 1;
    // The marker and the kept copy of the bytes, whole, past which what is written is not taken.
    constexpr std::size_t most = 3 + kKnownKeyBytes;
    if (used_ + 10 + 2 * std::size_t{known.size} > std::numeric_limits<uint32_t>::max()) tooLarge();
    const auto number = static_cast<uint32_t>(texts_.size());
    slot = Slot{known.tag, number + 1};
    Text& t = texts_.emplace_back();
    t.index = leaf();
    t.size = known.size;
    t.prefix = known.prefix;
    t.copied = false;
    // A text of 15 bytes or more has its count as an integer object after the marker.
    char* p = room(most);
    const bool counted = known.size >= 15;
    p[0] = static_cast<char>(counted ? 0x5F : 0x50 | known.size);
    p[1] = 0x10;
    p[2] = static_cast<char>(known.size);
    p += counted ? 3 : 1;
    std::memcpy(p, known.bytes, kKnownKeyBytes);
    commit(p + known.size);
    t.at = static_cast<uint32_t>(used_ - known.size);
    return number;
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

// Containers and their entries are filled in place, field by field: copying one assembled on the
// stack read it back whole before its parts had reached memory, a stall at every container.
void Writer::beginArray() {
    Open& o = open_.emplace_back();
    o.dict = false;
    o.first = static_cast<uint32_t>(pending_.size());
    o.firstKey = static_cast<uint32_t>(pendingKeys_.size());
    o.shape = 0;
}

void Writer::beginDict() {
    beginArray();
    open_.back().dict = true;
}

namespace {
// Whether the `n` bytes at `a` and `b` are the same; a key's few bytes are compared in a word or two.
inline bool sameBytes(const char* a, const char* b, std::size_t n) {
    auto word = [](const char* p) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    };
    auto half = [](const char* p) {
        uint32_t w;
        std::memcpy(&w, p, 4);
        return w;
    };
    if (n > 24) return std::memcmp(a, b, n) == 0;
    if (n > 16) return word(a) == word(b) && word(a + 8) == word(b + 8) && word(a + n - 8) == word(b + n - 8);
    if (n >= 8) return word(a) == word(b) && word(a + n - 8) == word(b + n - 8);
    if (n >= 4) return half(a) == half(b) && half(a + n - 4) == half(b + n - 4);
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}
}  // namespace

void Writer::key(std::string_view k) {
    if (open_.empty() || !open_.back().dict || (pending_.size() - open_.back().first) % 2 != 0)
        throw CodingError("property list key outside a dictionary");
    // A record's keys are the same literals in every record: a key met before at the same address
    // is found without hashing it, once its bytes are seen to be the same.
    KnownKey& known = known_[addressSlot(k.data(), known_.size())];
    uint32_t text;
    if (known.data == k.data() && known.size == k.size() && sameBytes(known.bytes, k.data(), k.size())) {
        if (known.stamp != stamp_) {
            known.text = internKnown(k, known);
            known.stamp = stamp_;
        }
        text = known.text;
    } else {
        text = unknownKey(k, known);
    }
    pending_.push_back(texts_[text].index);
    pendingKeys_.push_back(text);
    Open& o = open_.back();
    o.shape = (o.shape ^ reinterpret_cast<uintptr_t>(k.data())) * 0x9E3779B97F4A7C15ULL + k.size();
}

uint32_t Writer::unknownKey(std::string_view k, KnownKey& known) {
    const KeySeen& seen = keysSeen_[addressSlot(k.data(), keysSeen_.size())];
    uint32_t text = seen.text;
    if (seen.data != k.data() || seen.stamp != stamp_ || texts_[text].size != k.size() ||
        !sameBytes(textOf(text).data(), k.data(), k.size()))
        text = newKey(k);
    if (known.candidate != k.data()) {
        known.candidate = k.data();
        return text;
    }
    // Met at this address in an earlier list too: kept, when short and in the one-byte form.
    const Text& t = texts_[text];
    if (k.size() > kKnownKeyBytes || t.copied) return text;
    known.data = k.data();
    known.size = static_cast<uint32_t>(k.size());
    known.tag = static_cast<uint32_t>(XXH3_64bits(k.data(), k.size()));
    known.prefix = t.prefix;
    if (!k.empty()) std::memcpy(known.bytes, k.data(), k.size());
    known.stamp = stamp_;
    known.text = text;
    return text;
}

uint32_t Writer::newKey(std::string_view k) {
    // Kept a quarter full at most: a key placed past its first slot is found only here.
    if (keysSeenCount_ * 4 >= keysSeen_.size()) {
        // Grow, and place this list's keys again.
        std::vector<KeySeen> grown(keysSeen_.size() * 2);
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
    if (seen.stamp == stamp_ && textOf(seen.text) == k) return seen.text;
    // New here, or another text now at an address met before.
    if (seen.stamp != stamp_) ++keysSeenCount_;
    const uint32_t text = intern(k);
    seen = KeySeen{k.data(), stamp_, text};
    return text;
}

void Writer::endArray() {
    if (open_.empty() || open_.back().dict) throw CodingError("property list array not open");
    const std::size_t first = refs_.size();
    refs_.insert(refs_.end(), pending_.begin() + static_cast<std::ptrdiff_t>(open_.back().first), pending_.end());
    close(0xA0, refs_.size() - first, first);
}

void Writer::endDict() {
    if (open_.empty() || !open_.back().dict) throw CodingError("property list dictionary not open");
    const Open o = open_.back();
    const std::size_t values = pending_.size() - o.first;
    if (values % 2 != 0) throw CodingError("property list key without a value");
    const std::size_t pairs = values / 2;
    // Keys sorted, as readers look them up; a record's fields come in the order it lists them. Keys
    // are compared by their first bytes, taken once each beside the others, and whole only when
    // those are equal.
    const uint32_t* keys = pendingKeys_.data() + o.firstKey;
    uint32_t order[kRememberedKeys];
    uint64_t firstBytes[kRememberedKeys];
    std::vector<uint32_t> many;
    std::vector<uint64_t> manyFirstBytes;
    uint32_t* sorted = order;
    uint64_t* heads = firstBytes;
    if (pairs > kRememberedKeys) {
        many.resize(pairs);
        manyFirstBytes.resize(pairs);
        sorted = many.data();
        heads = manyFirstBytes.data();
    }
    for (std::size_t k = 0; k < pairs; ++k) heads[k] = texts_[keys[k]].prefix;
    auto before = [&](uint32_t a, uint32_t b) { return heads[a] != heads[b] ? heads[a] < heads[b] : textOf(keys[a]) < textOf(keys[b]); };
    // A record writes the same keys from the same addresses every time: the order they were sorted
    // into last time is tried first, and taken when it sorts them now, stably (ascending, and equal
    // keys in the order they came), which only the sorted order does. A few keys cost less to sort
    // than to look their order up.
    Order* remembered = pairs >= 8 && pairs <= kRememberedKeys ? &orders_[o.shape & (kOrders - 1)] : nullptr;
    bool known = false;
    if (remembered && remembered->shape == o.shape && remembered->count == pairs) {
        for (std::size_t k = 0; k < pairs; ++k) sorted[k] = remembered->sorted[k];
        known = true;
        for (std::size_t k = 1; k < pairs && known; ++k) {
            const uint32_t a = sorted[k - 1], b = sorted[k];
            known = before(a, b) || (a < b && !before(b, a));
        }
    }
    if (!known) {
        for (uint32_t k = 0; k < pairs; ++k) sorted[k] = k;
        // Insertion, which is stable and a single pass over keys that come sorted (a tree's do).
        bool moved = false;
        for (std::size_t k = 1; k < pairs; ++k) {
            const uint32_t at = sorted[k];
            std::size_t j = k;
            for (; j > 0 && before(at, sorted[j - 1]); --j) sorted[j] = sorted[j - 1];
            sorted[j] = at;
            moved |= j != k;
        }
        // Keys that came sorted cost a single pass: only an order that moved them is worth keeping.
        if (remembered && moved) {
            remembered->shape = o.shape;
            remembered->count = static_cast<uint32_t>(pairs);
            for (std::size_t k = 0; k < pairs; ++k) remembered->sorted[k] = static_cast<uint8_t>(sorted[k]);
        }
    }
    // The references, keys first, then values, straight from the pending ones.
    const std::size_t first = refs_.size();
    refs_.resize(first + 2 * pairs);
    uint32_t* entries = refs_.data() + first;
    const uint32_t* given = pending_.data() + o.first;
    for (std::size_t k = 0; k < pairs; ++k) {
        entries[k] = given[2 * sorted[k]];
        entries[pairs + k] = given[2 * sorted[k] + 1];
    }
    close(0xD0, pairs, first);
}

void Writer::close(uint8_t type, std::size_t count, std::size_t first) {
    const Open o = open_.back();
    pending_.resize(o.first);
    pendingKeys_.resize(o.firstKey);
    open_.pop_back();
    const uint32_t index = leaf();
    Container& c = containers_.emplace_back();
    c.index = index;
    c.type = type;
    c.first = static_cast<uint32_t>(first);
    c.count = static_cast<uint32_t>(count);
    attach(index);
}

namespace {
// `count` numbers of `n` (1, 2, 4 or 8) big-endian bytes each at `p`; returns the end.
template <class T>
char* putAllBE(char* p, const T* values, std::size_t count, int n) {
    switch (n) {
    case 1:
        for (std::size_t k = 0; k < count; ++k) *p++ = static_cast<char>(values[k]);
        return p;
    case 2:
        for (std::size_t k = 0; k < count; ++k, p += 2) store<uint16_t>(p, values[k]);
        return p;
    case 4:
        for (std::size_t k = 0; k < count; ++k, p += 4) store<uint32_t>(p, values[k]);
        return p;
    default:
        for (std::size_t k = 0; k < count; ++k, p += 8) store<uint64_t>(p, values[k]);
        return p;
    }
}
}  // namespace

std::string Writer::finish() {
    const std::size_t size = layOut();
    std::string list;
    list.reserve(size);
    list.assign(out_.data(), used_);
    list.resize(size);  // what is not written below stays zero
    writeRest(list.data());
    return list;
}

void Writer::finishFramed(FramedItems& into) {
    const std::size_t size = layOut();
    const std::size_t object = into.bytes.size();
    putMarker(into.bytes, 0x40, size);
    const std::size_t at = into.bytes.size();
    // The scalars copied as they are, and only the rest zeroed (what is not written below stays
    // zero): zeroing the whole list first, then copying over most of it, was a tenth of the
    // encoding of a save.
    into.bytes.reserve(at + size);
    into.bytes.append(out_.data(), used_);
    into.bytes.append(size - used_, '\0');
    writeRest(into.bytes.data() + at);
    into.items.push_back(FramedItems::Item{object, at, size});
}

std::size_t Writer::layOut() {
    if (!open_.empty()) throw CodingError("property list container left open");
    if (tops_ != 1) throw CodingError("property list without one top value");
    const uint64_t numObjects = offsets_.size();
    layout_.refSize = bytesFor(numObjects);
    // The containers go after the scalars, then the offset table and the trailer: the list's size is
    // known before a byte of them is written, so it is laid out in one buffer sized once.
    std::size_t containerBytes = 0;
    for (const Container& c : containers_) {
        const std::size_t refs = c.type == 0xD0 ? 2 * std::size_t{c.count} : c.count;
        containerBytes += markerSize(c.count) + refs * static_cast<std::size_t>(layout_.refSize);
    }
    layout_.tableAt = used_ + containerBytes;
    layout_.offsetSize = bytesFor(layout_.tableAt);
    return layout_.tableAt + numObjects * static_cast<std::size_t>(layout_.offsetSize) + 32;
}

void Writer::writeRest(char* list) {
    const uint64_t numObjects = offsets_.size();
    const int refSize = layout_.refSize, offsetSize = layout_.offsetSize;
    char* p = list + used_;
    for (const Container& c : containers_) {
        offsets_[c.index] = static_cast<uint64_t>(p - list);
        p = putMarker(p, c.type, c.count);
        p = putAllBE(p, refs_.data() + c.first, c.type == 0xD0 ? 2 * std::size_t{c.count} : c.count, refSize);
    }
    p = putAllBE(p, offsets_.data(), offsets_.size(), offsetSize);
    p += 6;
    *p++ = static_cast<char>(offsetSize);
    *p++ = static_cast<char>(refSize);
    p = putBE(p, numObjects, 8);
    p = putBE(p, top_, 8);
    putBE(p, layout_.tableAt, 8);
    reset();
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

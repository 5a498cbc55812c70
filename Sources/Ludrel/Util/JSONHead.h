#pragma once
// A reader of the first members of a JSON-lines record, in the order they are written, for a line
// reader that knows from a record's kind that it needs nothing after them: it stops where the
// caller stops and never looks at the rest of the line.
//
// Most of a machine-written log's bytes and JSON tokens sit in records read for their kind and time
// alone; parsing them whole (or even indexing their tokens, which any full parser does first) costs
// more than everything else the reader does. Use it only on complete lines written by a machine: the
// bytes after the last member read are not checked at all, so a damaged byte there, or a key that
// comes again there, changes nothing, and a line cut short is taken as far as it was read. The
// members it does read are read strictly: a key or string with an escape or a control byte, a kept
// text that is not UTF-8, a number that is not plain JSON, or anything out of place stops it with
// failed() set, and the caller then parses the line whole.
//
// Each reader takes the values in order: openObject() for an object value (or the record itself),
// key() for each member, then exactly one of the value readers for that member.
//
// The text must be followed by at least JSONText::kPadding readable bytes (as JSONL's line reader
// hands lines over): strings are scanned 16 bytes at a time.
//
// Not thread-safe; a plain value over bytes the caller keeps alive.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Ludrel/Util/DigitRun.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ludrel {

class JSONHead {
public:
    explicit JSONHead(std::string_view text) : text_(text) {}
    // A reader placed at `pos`, inside `depth` nested objects whose openings, and the key of each
    // but the first, the caller has read itself (for a fixed shape that it compares in place);
    // `afterValue`: a member of the innermost object was read up to `pos`, so a comma comes next.
    JSONHead(std::string_view text, size_t pos, int depth, bool afterValue)
        : text_(text), pos_(pos), depth_(depth), needComma_(afterValue), inObject_(depth > 0) {}

    bool failed() const { return failed_; }
    // The offset of the first byte not read yet, and whether a member or element was read just
    // before it (so a comma comes next): what a reading of the rest depends on, with the depth.
    size_t offset() const { return pos_; }
    bool afterValue() const { return needComma_; }
    // The reader's whole state but its place: two readers whose states and bytes from their
    // offsets on are equal read the same from there.
    struct State {
        int depth;
        uint64_t arrays;
        bool afterValue, failed, inObject;
        bool operator==(const State&) const = default;
    };
    State state() const { return {depth_, arrays_, needComma_, failed_, inObject_}; }
    // The bytes from offset() to the text's end.
    std::string_view rest() const { return text_.substr(pos_ < text_.size() ? pos_ : text_.size()); }

    // Whether `s` is `literal`, compared in place a word at a time (a call to memcmp costs more than
    // the comparison of a short key). Both must have `literal.size()` readable bytes.
    [[gnu::always_inline]] static bool equal(std::string_view s, std::string_view literal) {
        const size_t n = literal.size();
        if (s.size() != n) return false;
        const char* a = s.data();
        const char* b = literal.data();
        if (n >= 8) {
            for (size_t i = 0; i + 8 <= n; i += 8)
                if (load<uint64_t>(a + i) != load<uint64_t>(b + i)) return false;
            return load<uint64_t>(a + n - 8) == load<uint64_t>(b + n - 8);
        }
        if (n >= 4) return load<uint32_t>(a) == load<uint32_t>(b) && load<uint32_t>(a + n - 4) == load<uint32_t>(b + n - 4);
        for (size_t i = 0; i < n; ++i)
            if (a[i] != b[i]) return false;
        return true;
    }

    // The next value is an object: enters it. False (failed) otherwise.
    bool openObject();
    // The key of the next member of the innermost open object, its colon passed; absent at the
    // object's end (which closes it) or on a fault.
    [[gnu::always_inline]] std::optional<std::string_view> key() {
        // The common case in place: no space, a plain key, its colon.
        const size_t at = pos_ + needComma_;
        if (inObject_ && byte(pos_) == (needComma_ ? ',' : '"') && byte(at) == '"') {
            const size_t stop = stopOf(at + 1);
            if (byte(stop) == '"' && byte(stop + 1) == ':' && stop + 1 < text_.size()) {
                pos_ = stop + 2;
                needComma_ = false;
                return std::string_view(text_.data() + at + 1, stop - at - 1);
            }
        }
        return anyKey();
    }
    // Whether the next member's key is `k` written as is (no escapes, no spaces around it): then its
    // colon is passed and the value is next. Otherwise nothing is read, and key() reads the member.
    template <size_t N>
    [[gnu::always_inline]] bool nextIs(const char (&k)[N]) {
        return nextIs(std::string_view(k, N - 1));
    }
    [[gnu::always_inline]] bool nextIs(std::string_view k) {
        if (!inObject_) return false;
        size_t i = pos_;
        if (needComma_) {
            if (i >= text_.size() || text_[i] != ',') return false;
            ++i;
        }
        if (text_.size() - i < k.size() + 3 || text_[i] != '"' || text_[i + k.size() + 1] != '"' ||
            text_[i + k.size() + 2] != ':' || !equal(std::string_view(text_.data() + i + 1, k.size()), k))
            return false;
        pos_ = i + k.size() + 3;
        needComma_ = false;
        return true;
    }
    // The bytes `,"k":` that come before a member of key `k` after another member, as words: the
    // first eight (those past the end masked off), then every further eight, the last of them
    // ending with the bytes. A template argument (nextIsAfter<"k">()), so that they are constants.
    template <size_t N>
    struct After {
        static constexpr size_t size = N + 3;
        static constexpr size_t count = size <= 8 ? 1 : (size + 7) / 8;
        char key[N] = {};
        uint64_t words[count] = {};
        size_t offsets[count] = {};
        uint64_t mask = 0;
        constexpr After(const char (&k)[N]) {
            char b[size] = {};
            b[0] = ',';
            b[1] = '"';
            for (size_t i = 0; i + 1 < N; ++i) b[2 + i] = key[i] = k[i];
            b[size - 2] = '"';
            b[size - 1] = ':';
            for (size_t j = 0; j < count; ++j) {
                offsets[j] = j + 1 < count || size <= 8 ? 8 * j : size - 8;
                for (size_t i = 0; i < 8 && offsets[j] + i < size; ++i) {
                    words[j] |= uint64_t{static_cast<unsigned char>(b[offsets[j] + i])} << (8 * i);
                    if (j == 0) mask |= uint64_t{0xFF} << (8 * i);
                }
            }
        }
    };
    // nextIs(k) after a member, for a reader that tries the keys a machine writes in turn: the
    // comma, the quote and the key's first bytes are compared as one word, then the rest with its
    // closing quote and colon word by word, so a member of another key costs one comparison.
    // Before the first member of an object it is nextIs(k).
    template <After K>
    [[gnu::always_inline]] bool nextIsAfter() {
        if (!needComma_) return nextIs(K.key);
        const char* p = text_.data() + pos_;
        if (!inObject_ || (load<uint64_t>(p) & K.mask) != K.words[0]) return false;
        for (size_t j = 1; j < K.count; ++j)
            if (load<uint64_t>(p + K.offsets[j]) != K.words[j]) return false;
        if (pos_ + K.size > text_.size()) return false;
        pos_ += K.size;
        needComma_ = false;
        return true;
    }
    // The next value is an array: enters it. False (failed) otherwise.
    bool openArray();
    // Whether the innermost open array has another element (then read next); false at its end
    // (which closes it) or on a fault.
    [[gnu::always_inline]] bool element();
    // Each element of the array that is the next value: f() for one that is an object, the head
    // placed at it (f reads it whole and says whether it could), anything else passed over; a value
    // that is no array is passed over. False when f or the reading fails.
    template <class F>
    [[gnu::always_inline]] bool eachObject(F&& f) {
        if (peek() != '[') return skipValue();
        openArray();
        while (element())
            if (peek() != '{' ? !skipValue() : !f()) return false;
        return !failed();
    }
    // The first byte of the next value's text when it is a string ('"' for an empty one), without
    // reading the value; 0 when it is no string.
    char textStart() {
        if (failed_ || peek() != '"' || pos_ + 1 >= text_.size()) return 0;
        return text_[pos_ + 1];
    }
    // A string value without escapes or control bytes.
    [[gnu::always_inline]] bool string(std::string_view& out) {
        if (failed_ || peek() != '"') return fail();
        const size_t start = pos_ + 1;
        const size_t stop = stopOf(start);
        if (stop >= text_.size() || text_[stop] != '"') return fail();
        out = std::string_view(text_.data() + start, stop - start);
        pos_ = stop + 1;
        needComma_ = true;
        return true;
    }
    // string(), for a text that is kept: also refused when its bytes are not UTF-8 (a full parse
    // would have replaced them).
    [[gnu::always_inline]] bool text(std::string_view& out) {
        if (failed_ || peek() != '"') return fail();
        const size_t start = pos_ + 1;
        bool ascii;
        const size_t stop = stopOf<true>(start, ascii);
        if (stop >= text_.size() || text_[stop] != '"') return fail();
        out = std::string_view(text_.data() + start, stop - start);
        pos_ = stop + 1;
        needComma_ = true;
        return ascii || validUTF8(out) || fail();
    }
    // A member's value that counts only when it is a string: string() or text() of it, or absent
    // when it is some other value, which is passed over.
    [[gnu::always_inline]] bool stringOrAbsent(std::optional<std::string_view>& out) { return orAbsent<false>(out); }
    [[gnu::always_inline]] bool textOrAbsent(std::optional<std::string_view>& out) { return orAbsent<true>(out); }
    // A string value as it is written between its quotes, escapes not undone (nor checked).
    bool rawString(std::string_view& out);
    // text(), for a text that may hold escapes: the string with its escapes undone, into `out`.
    // Refused (failed) where a full parse could read it otherwise: a control byte, an escape JSON
    // does not have, a \u escape of a surrogate (a character outside the basic plane, or half of
    // one), bytes that are not UTF-8.
    bool unescaped(std::string& out);
    // The same over a string as rawString() gives it, which must be followed by readable bytes as
    // any part of a padded text is; false where unescaped() fails, `out` then left empty.
    static bool unescape(std::string_view written, std::string& out);
    // A whole number without sign, fraction or exponent that fits 63 bits.
    [[gnu::always_inline]] bool count(int64_t& out) {
        if (failed_) return false;
        if (peek() == 0) return fail();
        const size_t n = DigitRun::count(text_.data() + pos_, text_.size() - pos_, out);
        return n ? passTo(pos_ + n) : fail();
    }
    // An object of exactly the members `keys`, in that order, each a count as count() reads it,
    // written without spaces or escapes, as a machine writes a fixed record: read whole, its counts
    // into `out`. Anything else reads nothing and returns false without failing, for the caller to
    // read it member by member.
    template <size_t... N>
    [[gnu::always_inline]] bool counts(int64_t (&out)[sizeof...(N)], const char (&... keys)[N]) {
        return countsOf<true>(out, std::make_index_sequence<sizeof...(N)>(), keys...);
    }
    // The same for an object whose first members are `keys`, as counts() takes them: the object is
    // entered (as openObject() enters it) and those members read, the next member's key() is next.
    // Anything else reads nothing and returns false without failing.
    template <size_t... N>
    [[gnu::always_inline]] bool leadingCounts(int64_t (&out)[sizeof...(N)], const char (&... keys)[N]) {
        return countsOf<false>(out, std::make_index_sequence<sizeof...(N)>(), keys...);
    }
    // null
    bool null();
    // A string, number, true, false or null, passed over.
    [[gnu::always_inline]] bool skipScalar() {
        std::string_view ignored;
        return !failed_ && peek() == '"' ? string(ignored) : otherScalar();
    }
    // Any value passed over: a string to its closing quote, escapes and all; an object or array by
    // its brackets, strings respected; the contents are not checked.
    [[gnu::always_inline]] bool skipValue() {
        if (failed_) return false;
        // Most values passed over are plain strings (ids, times, names), flags, nulls and empty
        // containers: those in place.
        const char first = peek();
        if (first == '"') {
            const size_t stop = passedStopOf(pos_ + 1);
            if (byte(stop) == '"' && stop < text_.size()) return passTo(stop + 1);
        } else if (text_.size() - pos_ >= 5) {
            const uint32_t word = load<uint32_t>(text_.data() + pos_);
            if (word == load<uint32_t>("true") || word == load<uint32_t>("null")) return passTo(pos_ + 4);
            if (word == load<uint32_t>("fals") && byte(pos_ + 4) == 'e') return passTo(pos_ + 5);
            const char second = byte(pos_ + 1);
            if ((first == '[' && second == ']') || (first == '{' && second == '}')) return passTo(pos_ + 2);
        }
        // A whole number without sign or leading zero: its digits, unless a fraction or exponent follows.
        if (static_cast<unsigned char>(first - '1') < 9) {
            size_t i = pos_ + 1;
            while (i < text_.size() && static_cast<unsigned char>(text_[i] - '0') < 10) ++i;
            const char next = byte(i);
            if (i == text_.size() || (next != '.' && next != 'e' && next != 'E')) return passTo(i);
        }
        return skipAnyValue();
    }
    // The first byte of the next value ('{', '[', '"', a digit, '-', 't', 'f', 'n'), or 0 at the end.
    [[gnu::always_inline]] char peek() {
        // Machine-written lines mostly have no space between tokens: one comparison sees that.
        if (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) > ' ') return text_[pos_];
        skipSpace();
        return pos_ < text_.size() ? text_[pos_] : 0;
    }

    // The first '"', '\\' or control byte of `text` at or after `i`, or text.size() when there is
    // none: where a string whose text starts at `i` stops being plain. `text` must be padded.
    [[gnu::always_inline]] static size_t stringStop(std::string_view text, size_t i) {
        bool ascii;
        return scanString<false>(text, i, ascii);
    }

    // Whether the bytes are UTF-8 (a key() that is kept must be: a full parse would replace them).
    static bool validUTF8(std::string_view s);

    // The offset of the bracket that closes the object or array opening at `start`, or text.size()
    // when the text ends first: strings are passed over by their quotes, a backslash inside one
    // passing over the byte after it; the contents are not checked. `text` must be padded.
    static size_t containerEnd(std::string_view text, size_t start);
    // The walks containerEnd chooses among by the processor, which give the same ends: the baseline
    // (16 bytes a step on x86-64), and on x86-64 with the processor's population count, and with
    // AVX2 and the carry-less multiplication as well. A walk the processor lacks is not run.
    enum class Walk { baseline, popcnt, avx2 };
    static bool canWalk(Walk walk);
    static size_t containerEnd(std::string_view text, size_t start, Walk walk);
    // The closing quote of a string whose text starts at `i` (text.size() when there is none), a
    // backslash passing over the byte after it, control bytes not checked: found from the quotes
    // alone, 64 bytes a step, each by the run of backslashes before it (a text that escapes a line
    // break every few dozen bytes costs its quotes alone); by the walk the processor has (the
    // baseline's or AVX2's), or by the one named. `text` must be padded.
    static size_t stringEnd(std::string_view text, size_t i);
    static size_t stringEnd(std::string_view text, size_t i, Walk walk);

private:
    // stringStop, and with `Ascii` whether every byte before the stop is ASCII (`ascii`), seen in
    // the same pass.
    template <bool Ascii>
    [[gnu::always_inline]] static size_t scanString(std::string_view text, size_t i, bool& ascii) {
        if (i >= text.size()) {
            ascii = true;
            return text.size();
        }
        const size_t at = stopFrom<Ascii>(text.data(), i, text.size(), ascii);
        return at < text.size() ? at : text.size();
    }
    // The same, for a caller that checks the stop against the text's end itself: the stop, or any
    // offset at or past `size` when there is none before it. The first step is taken whatever `i`
    // is, so `i` may lie up to 48 bytes past `size` (the step's bytes are within the padding); the
    // head's own readings save a comparison and a bound of the stop that way on every string.
    // Without `Controls` a control byte is no stop: a string passed over ends at its quote whatever
    // it holds, and only a backslash sends it to the walk that reads escapes.
    template <bool Ascii, bool Controls = true>
    [[gnu::always_inline]] static size_t stopFrom(const char* p, size_t i, size_t size, bool& ascii) {
        ascii = true;
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"'), slash = _mm_set1_epi8('\\'), control = _mm_set1_epi8(0x1F);
        // The bytes of the steps before the stop's, their high bits looked at once at the stop.
        __m128i passed = _mm_setzero_si128();
        do {
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(w, quote), _mm_cmpeq_epi8(w, slash));
            if constexpr (Controls) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(_mm_max_epu8(w, control), control));
            const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(hit));
            if (m) {
                if constexpr (Ascii)
                    ascii = (static_cast<unsigned>(_mm_movemask_epi8(passed)) | (static_cast<unsigned>(_mm_movemask_epi8(w)) & ((m & (0 - m)) - 1))) == 0;
                return i + static_cast<size_t>(__builtin_ctz(m));
            }
            if constexpr (Ascii) passed = _mm_or_si128(passed, w);
            i += 16;
        } while (i < size);
        // No stop before the end: the bytes of the last step past the end are counted too, which
        // at worst sends a caller to the full check of its text.
        if constexpr (Ascii) ascii = _mm_movemask_epi8(passed) == 0;
#else
        constexpr uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
        do {
            const uint64_t w = load<uint64_t>(p + i);
            const uint64_t quote = w ^ (ones * '"');
            const uint64_t slash = w ^ (ones * '\\');
            // The lowest flagged byte of each test is exact, so the lowest of all is the first stop.
            const uint64_t m = (((quote - ones) & ~quote) | ((slash - ones) & ~slash) | (Controls ? (w - ones * 0x20) & ~w : 0)) & highs;
            if constexpr (Ascii) ascii = ascii && (w & highs & (m ? (m & (0 - m)) - 1 : ~uint64_t{0})) == 0;
            if (m) return i + static_cast<size_t>(__builtin_ctzll(m) >> 3);
            i += 8;
        } while (i < size);
#endif
        return i;
    }
    // stopFrom over the head's text.
    template <bool Ascii = false>
    [[gnu::always_inline]] size_t stopOf(size_t i, bool& ascii) const {
        return stopFrom<Ascii>(text_.data(), i, text_.size(), ascii);
    }
    [[gnu::always_inline]] size_t stopOf(size_t i) const {
        bool ascii;
        return stopFrom<false>(text_.data(), i, text_.size(), ascii);
    }
    // The same for a string passed over, which stops at its quote or a backslash alone.
    [[gnu::always_inline]] size_t passedStopOf(size_t i) const {
        bool ascii;
        return stopFrom<false, false>(text_.data(), i, text_.size(), ascii);
    }
    // The byte at `i`, which may be in the padding after the text.
    char byte(size_t i) const { return text_.data()[i]; }
    // A value read up to `end`.
    [[gnu::always_inline]] bool passTo(size_t end) {
        pos_ = end;
        needComma_ = true;
        return true;
    }
    template <bool Text>
    [[gnu::always_inline]] bool orAbsent(std::optional<std::string_view>& out) {
        out.reset();
        if (failed_) return false;
        if (peek() != '"') return skipValue();
        const size_t start = pos_ + 1;
        bool ascii = true;
        const size_t stop = stopOf<Text>(start, ascii);
        if (stop >= text_.size() || text_[stop] != '"') return fail();
        const std::string_view s(text_.data() + start, stop - start);
        if (Text && !ascii && !validUTF8(s)) return fail();
        out = s;
        return passTo(stop + 1);
    }
    [[gnu::always_inline]] std::optional<std::string_view> anyKey();
    [[gnu::always_inline]] bool skipAnyValue();
    [[gnu::always_inline]] bool otherScalar();
    template <class T>
    [[gnu::always_inline]] static T load(const char* p) {
        T v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    template <bool Whole, size_t... I, size_t... N>
    [[gnu::always_inline]] bool countsOf(int64_t* out, std::index_sequence<I...>, const char (&... keys)[N]) {
        if (failed_ || peek() != '{' || (!Whole && depth_ >= 64)) return false;
        size_t i = pos_;
        if (!(countMember(i, std::string_view(keys, N - 1), I == 0 ? '{' : ',', out[I]) && ...)) return false;
        if constexpr (Whole) {
            if (i >= text_.size() || text_[i] != '}') return false;
            ++i;
        } else {
            arrays_ <<= 1;
            ++depth_;
            inObject_ = true;
        }
        return passTo(i);
    }
    // One member for counts(): `before`, the quoted key and its colon, then a count.
    [[gnu::always_inline]] bool countMember(size_t& i, std::string_view key, char before, int64_t& out) const {
        const char* p = text_.data();
        const size_t size = text_.size();
        if (i + key.size() + 5 > size || !memberStart(p + i, key, before)) return false;
        i += key.size() + 4;
        // The byte after the digits is not looked at: the ',' or '}' that must come next refuses a
        // fraction or an exponent there.
        const size_t n = DigitRun::count<false>(p + i, size - i, out);
        i += n;
        return n != 0;
    }
    // Whether `p` starts with `before`, the key quoted and its colon. The callers name the keys as
    // literals, so that once inlined a key's bytes are constants: from six bytes on, the start is
    // compared a word at a time with the four bytes around the key folded into the first and last
    // words (two comparisons for a key of up to twelve bytes, where the four bytes compared apart
    // cost four more). `p` has the start's length of readable bytes.
    [[gnu::always_inline]] static bool memberStart(const char* p, std::string_view key, char before) {
        const size_t n = key.size();
        const char* k = key.data();
        if (n < 6)
            return load<uint16_t>(p) == (static_cast<unsigned char>(before) | '"' << 8) &&
                   load<uint16_t>(p + n + 2) == ('"' | ':' << 8) && equal(std::string_view(p + 2, n), key);
        // The first word: `before`, the quote and the key's first six bytes; the last: the key's
        // last six bytes, the quote and the colon; between them the key's bytes a word at a time,
        // the last such word ending with the key (none read past it).
        const uint64_t first = static_cast<unsigned char>(before) | uint64_t{'"'} << 8 | uint64_t{load<uint32_t>(k)} << 16 |
                               uint64_t{load<uint16_t>(k + 4)} << 48;
        const uint64_t last = uint64_t{load<uint32_t>(k + n - 6)} | uint64_t{load<uint16_t>(k + n - 2)} << 32 |
                              uint64_t{'"'} << 48 | uint64_t{':'} << 56;
        if (load<uint64_t>(p) != first || load<uint64_t>(p + n - 4) != last) return false;
        for (size_t j = 6; j + 6 < n; j += 8) {
            const size_t at = j + 8 <= n ? j : n - 8;
            if (load<uint64_t>(p + 2 + at) != load<uint64_t>(k + at)) return false;
        }
        return true;
    }
    std::optional<std::string_view> noKey() {
        fail();
        return std::nullopt;
    }
    bool fail() {
        failed_ = true;
        inObject_ = false;
        return false;
    }
    // The innermost open container closed.
    void close() {
        --depth_;
        arrays_ >>= 1;
        inObject_ = depth_ != 0 && !inArray();
        needComma_ = true;
    }
    void skipSpace();
    [[gnu::always_inline]] bool literal(std::string_view word);
    [[gnu::always_inline]] bool number();

    std::string_view text_;
    size_t pos_ = 0;
    bool inArray() const { return arrays_ & 1; }

    int depth_ = 0;
    uint64_t arrays_ = 0;  // bit 0: the innermost container is an array; bit 1 its parent, and so on
    bool needComma_ = false;
    bool failed_ = false;
    // Nothing failed, and the innermost open container is an object: a key may come next. Kept
    // apart from the three it is made of because key() asks it of every member.
    bool inObject_ = false;
};

// The readings of values the inline ones above do not take in place. Inline as well: a reader
// whose loop inlines every reading it calls keeps the head's state in registers, where one call
// that takes the head by reference keeps it in memory for the whole loop. So every reading that
// takes the head is forced inline: clang's flatten inlines only the calls written in the flattened
// function itself, not those of the readings it inlines, and a single reading left as a call (a
// kept text, a count, a number, the next element) kept the head in memory through all of a skim.
// The Claude Code skim runs about 7% fewer instructions than with three of them forced, the Codex
// skim's process 2% fewer, for about ten seconds more to compile each skim.

inline void JSONHead::skipSpace() {
    while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) <= ' ') {
        const char c = text_[pos_];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
        ++pos_;
    }
}

inline std::optional<std::string_view> JSONHead::anyKey() {
    if (!inObject_) return noKey();
    char c = peek();
    if (c == '}') {
        ++pos_;
        close();
        return std::nullopt;
    }
    if (needComma_) {
        if (c != ',') return noKey();
        ++pos_;
        c = peek();
    }
    std::string_view k;
    if (c != '"' || !string(k) || peek() != ':') return noKey();
    ++pos_;
    needComma_ = false;
    return k;
}

inline bool JSONHead::openObject() {
    if (failed_ || peek() != '{' || depth_ >= 64) return fail();
    ++pos_;
    arrays_ <<= 1;
    ++depth_;
    needComma_ = false;
    inObject_ = true;
    return true;
}

inline bool JSONHead::openArray() {
    if (failed_ || peek() != '[' || depth_ >= 64) return fail();
    ++pos_;
    arrays_ = (arrays_ << 1) | 1;
    ++depth_;
    needComma_ = false;
    inObject_ = false;
    return true;
}

inline bool JSONHead::element() {
    if (failed_ || !inArray()) return fail();
    const char c = peek();
    if (c == ']') {
        ++pos_;
        close();
        return false;
    }
    if (needComma_) {
        if (c != ',') return fail();
        ++pos_;
        if (peek() == ']') return fail();
    }
    return true;
}

inline bool JSONHead::literal(std::string_view word) {
    if (text_.size() - pos_ < word.size() || !equal(std::string_view(text_.data() + pos_, word.size()), word)) return fail();
    pos_ += word.size();
    needComma_ = true;
    return true;
}

inline bool JSONHead::null() {
    if (failed_ || peek() != 'n') return fail();
    return literal("null");
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
inline bool JSONHead::number() {
    size_t i = pos_;
    const size_t n = text_.size();
    auto digits = [&] {
        const size_t from = i;
        while (i < n && text_[i] >= '0' && text_[i] <= '9') ++i;
        return i > from;
    };
    if (i < n && text_[i] == '-') ++i;
    if (i < n && text_[i] == '0') ++i;
    else if (!digits()) return fail();
    if (i < n && text_[i] == '.') {
        ++i;
        if (!digits()) return fail();
    }
    if (i < n && (text_[i] == 'e' || text_[i] == 'E')) {
        ++i;
        if (i < n && (text_[i] == '+' || text_[i] == '-')) ++i;
        if (!digits()) return fail();
    }
    pos_ = i;
    needComma_ = true;
    return true;
}

inline bool JSONHead::otherScalar() {
    if (failed_) return false;
    switch (peek()) {
    case '"': {
        std::string_view ignored;
        return string(ignored);
    }
    case 't': return literal("true");
    case 'f': return literal("false");
    case 'n': return literal("null");
    default: return number();
    }
}

inline bool JSONHead::skipAnyValue() {
    if (failed_) return false;
    const char first = peek();
    if (first == '"') {
        const size_t end = stringEnd(text_, pos_ + 1);
        if (end >= text_.size()) return fail();
        pos_ = end + 1;
        needComma_ = true;
        return true;
    }
    if (first != '{' && first != '[') return skipScalar();
    const size_t end = containerEnd(text_, pos_);
    if (end >= text_.size()) return fail();
    pos_ = end + 1;
    needComma_ = true;
    return true;
}

inline bool JSONHead::rawString(std::string_view& out) {
    if (failed_ || peek() != '"') return fail();
    const size_t end = stringEnd(text_, pos_ + 1);
    if (end >= text_.size()) return fail();
    out = std::string_view(text_.data() + pos_ + 1, end - pos_ - 1);
    pos_ = end + 1;
    needComma_ = true;
    return true;
}

inline bool JSONHead::unescaped(std::string& out) {
    std::string_view written;
    return rawString(written) && (unescape(written, out) || fail());
}

}  // namespace ludrel

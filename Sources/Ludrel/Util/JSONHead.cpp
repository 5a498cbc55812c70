#include "Ludrel/Util/JSONHead.h"

#include <simdjson.h>

#include <cstring>

#include "Ludrel/Util/JSON.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ludrel {

bool JSONHead::validUTF8(std::string_view s) { return simdjson::validate_utf8(s.data(), s.size()); }

namespace {

// unescape's copy, a step at a time: the step's bytes stored at `o` whatever they are, and its
// stops (a quote, a backslash or a control byte), the first of them at firstStop(); `highs` gains
// the bytes' high bits. 16 bytes a step on x86-64 (and wherever SSE2 is), 8 elsewhere.
#if defined(__SSE2__)
constexpr size_t kCopyStep = 16;
[[gnu::always_inline]] inline uint64_t copyStep(const char* p, char* o, uint64_t& highs) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), w);
    const __m128i quote = _mm_set1_epi8('"'), slash = _mm_set1_epi8('\\'), control = _mm_set1_epi8(0x1F);
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(w, quote), _mm_cmpeq_epi8(w, slash)),
                                     _mm_cmpeq_epi8(_mm_max_epu8(w, control), control));
    highs |= static_cast<unsigned>(_mm_movemask_epi8(w));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
[[gnu::always_inline]] inline size_t firstStop(uint64_t stops) { return static_cast<size_t>(__builtin_ctzll(stops)); }
#else
constexpr size_t kCopyStep = 8;
[[gnu::always_inline]] inline uint64_t copyStep(const char* p, char* o, uint64_t& highs) {
    constexpr uint64_t ones = 0x0101010101010101ULL, high = 0x8080808080808080ULL;
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    std::memcpy(o, &w, sizeof w);
    const uint64_t quote = w ^ (ones * '"');
    const uint64_t slash = w ^ (ones * '\\');
    highs |= w & high;
    // The lowest flagged byte of each test is exact, so the lowest of all is the first stop.
    return (((quote - ones) & ~quote) | ((slash - ones) & ~slash) | ((w - ones * 0x20) & ~w)) & high;
}
[[gnu::always_inline]] inline size_t firstStop(uint64_t stops) { return static_cast<size_t>(__builtin_ctzll(stops) >> 3); }
#endif

}  // namespace

bool JSONHead::unescape(std::string_view written, std::string& out) {
    const char* p = written.data();
    const size_t n = written.size();
    // The text is never longer than as written (every escape is longer than what it stands for),
    // and a step stores its whole width: room for both, so the copy never grows the string. Each
    // step copies its bytes before it looks at them and moves on by those before its first stop.
    out.resize(n + kCopyStep);
    char* o = out.data();
    size_t i = 0, w = 0;
    uint64_t highs = 0;
    for (;;) {
        const uint64_t stops = copyStep(p + i, o + w, highs);
        const size_t k = stops ? firstStop(stops) : kCopyStep;
        if (k >= n - i) {
            w += n - i;
            break;
        }
        i += k;
        w += k;
        if (k == kCopyStep) continue;
        if (p[i] != '\\' || i + 1 == n) {
            out.clear();
            return false;
        }
        const char c = p[i + 1];
        i += 2;
        if (const char b = JSONText::escapedByte(c)) {
            o[w++] = b;
            continue;
        }
        const std::optional<uint32_t> cp = c == 'u' ? JSONText::hex4(written, i) : std::nullopt;
        if (!cp || (*cp >= 0xD800 && *cp <= 0xDFFF)) {
            out.clear();
            return false;
        }
        i += 4;
        w += JSONText::putUTF8(o + w, *cp);
    }
    // The runs between escapes are whole characters, an escape being ASCII, so they are UTF-8
    // exactly when the text as written is: one check of it, and none for a text of ASCII alone (the
    // bytes past its end that the last step read count too, which at worst costs the check).
    if (highs && !validUTF8(written)) {
        out.clear();
        return false;
    }
    out.resize(w);
    return true;
}

namespace {

// The bytes of one 64-byte block that the walk looks at, one bit a byte.
struct BlockMasks {
    uint64_t quotes, slashes;
};
struct BracketMasks {
    uint64_t opens, closes;  // '{' or '[', and '}' or ']'
};

// The masks of a block found 16 bytes at a time (any x86-64, or byte by byte elsewhere). '[' and
// '{' differ in the bit 0x20 only, as ']' and '}' do, and no other byte becomes either with that
// bit set: one comparison each after setting it.
struct BaselineBlocks {
    // Each bit set to the parity of the set bits at and below it: ones from an opening quote up to
    // (not including) its closing one.
    static uint64_t prefixParity(uint64_t x) {
        x ^= x << 1;
        x ^= x << 2;
        x ^= x << 4;
        x ^= x << 8;
        x ^= x << 16;
        x ^= x << 32;
        return x;
    }
#if defined(__SSE2__)
    static uint64_t bits(__m128i a, __m128i b, __m128i c, __m128i d) {
        auto m = [](__m128i x) { return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(x))); };
        return m(a) | m(b) << 16 | m(c) << 32 | m(d) << 48;
    }
    static __m128i part(const char* block, int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i)); }
    static uint64_t quotes(const char* block) {
        const __m128i quote = _mm_set1_epi8('"');
        return bits(_mm_cmpeq_epi8(part(block, 0), quote), _mm_cmpeq_epi8(part(block, 1), quote), _mm_cmpeq_epi8(part(block, 2), quote),
                    _mm_cmpeq_epi8(part(block, 3), quote));
    }
    static BlockMasks text(const char* block) {
        const __m128i quote = _mm_set1_epi8('"'), slash = _mm_set1_epi8('\\');
        const __m128i w0 = part(block, 0), w1 = part(block, 1), w2 = part(block, 2), w3 = part(block, 3);
        return {bits(_mm_cmpeq_epi8(w0, quote), _mm_cmpeq_epi8(w1, quote), _mm_cmpeq_epi8(w2, quote), _mm_cmpeq_epi8(w3, quote)),
                bits(_mm_cmpeq_epi8(w0, slash), _mm_cmpeq_epi8(w1, slash), _mm_cmpeq_epi8(w2, slash), _mm_cmpeq_epi8(w3, slash))};
    }
    static BracketMasks brackets(const char* block) {
        const __m128i lower = _mm_set1_epi8(0x20), open = _mm_set1_epi8('{'), close = _mm_set1_epi8('}');
        const __m128i w0 = _mm_or_si128(part(block, 0), lower), w1 = _mm_or_si128(part(block, 1), lower),
                      w2 = _mm_or_si128(part(block, 2), lower), w3 = _mm_or_si128(part(block, 3), lower);
        return {bits(_mm_cmpeq_epi8(w0, open), _mm_cmpeq_epi8(w1, open), _mm_cmpeq_epi8(w2, open), _mm_cmpeq_epi8(w3, open)),
                bits(_mm_cmpeq_epi8(w0, close), _mm_cmpeq_epi8(w1, close), _mm_cmpeq_epi8(w2, close), _mm_cmpeq_epi8(w3, close))};
    }
#else
    static uint64_t quotes(const char* block) {
        uint64_t q = 0;
        for (int i = 0; i < 64; ++i) q |= static_cast<uint64_t>(block[i] == '"') << i;
        return q;
    }
    static BlockMasks text(const char* block) {
        uint64_t q = 0, s = 0;
        for (int i = 0; i < 64; ++i) {
            q |= static_cast<uint64_t>(block[i] == '"') << i;
            s |= static_cast<uint64_t>(block[i] == '\\') << i;
        }
        return {q, s};
    }
    static BracketMasks brackets(const char* block) {
        uint64_t o = 0, c = 0;
        for (int i = 0; i < 64; ++i) {
            o |= static_cast<uint64_t>((block[i] | 0x20) == '{') << i;
            c |= static_cast<uint64_t>((block[i] | 0x20) == '}') << i;
        }
        return {o, c};
    }
#endif
};

#if defined(__x86_64__)
// The same 32 bytes at a time, for processors with AVX2 (nearly all since 2013), and the parity by
// one carry-less multiplication.
struct AVX2Blocks {
    [[gnu::target("pclmul")]] static uint64_t prefixParity(uint64_t x) {
        const __m128i product = _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<int64_t>(x)), _mm_set1_epi8(-1), 0);
        return static_cast<uint64_t>(_mm_cvtsi128_si64(product));
    }
    [[gnu::target("avx2")]] static uint64_t bits(__m256i lo, __m256i hi) {
        return static_cast<uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(lo))) |
               static_cast<uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(hi))) << 32;
    }
    [[gnu::target("avx2")]] static __m256i part(const char* block, int i) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32 * i));
    }
    [[gnu::target("avx2")]] static uint64_t quotes(const char* block) {
        const __m256i quote = _mm256_set1_epi8('"');
        return bits(_mm256_cmpeq_epi8(part(block, 0), quote), _mm256_cmpeq_epi8(part(block, 1), quote));
    }
    [[gnu::target("avx2")]] static BlockMasks text(const char* block) {
        const __m256i quote = _mm256_set1_epi8('"'), slash = _mm256_set1_epi8('\\');
        const __m256i lo = part(block, 0), hi = part(block, 1);
        return {bits(_mm256_cmpeq_epi8(lo, quote), _mm256_cmpeq_epi8(hi, quote)),
                bits(_mm256_cmpeq_epi8(lo, slash), _mm256_cmpeq_epi8(hi, slash))};
    }
    [[gnu::target("avx2")]] static BracketMasks brackets(const char* block) {
        const __m256i lower = _mm256_set1_epi8(0x20), open = _mm256_set1_epi8('{'), close = _mm256_set1_epi8('}');
        const __m256i lo = _mm256_or_si256(part(block, 0), lower), hi = _mm256_or_si256(part(block, 1), lower);
        return {bits(_mm256_cmpeq_epi8(lo, open), _mm256_cmpeq_epi8(hi, open)),
                bits(_mm256_cmpeq_epi8(lo, close), _mm256_cmpeq_epi8(hi, close))};
    }
};
#endif

// The bytes a block's backslashes escape when every one of them is inside a string: in each run of
// them, the byte after every other one from the run's start (a run counted by one addition, as
// simdjson's first stage does). `escapesNext`: the block ends inside a run on a backslash that
// escapes the next block's first byte.
[[gnu::always_inline]] inline uint64_t escapedBytes(uint64_t slashes, bool& escapesNext) {
    constexpr uint64_t even = 0x5555555555555555ULL;
    const uint64_t follows = slashes << 1;
    const uint64_t oddStarts = slashes & ~even & ~follows;
    uint64_t evenStarts;
    escapesNext = __builtin_add_overflow(oddStarts, slashes, &evenStarts);
    return (even ^ (evenStarts << 1)) & follows;
}

// The quotes of a block that open or close a string, given its backslashes, each looked at in turn
// (for a block where some backslash lies outside strings): one inside a string (by the parity of
// the quotes before it) takes the byte after it out of the walk, or the next block's first byte
// (`escapesNext`) when it is the last.
[[gnu::always_inline]] inline uint64_t unescapedQuotes(uint64_t quotes, uint64_t slashes, bool startsInString, bool& escapesNext) {
    while (slashes) {
        const uint64_t bit = slashes & (0 - slashes);
        slashes &= slashes - 1;
        if ((__builtin_parityll(quotes & (bit - 1)) != 0) == startsInString) continue;
        if (bit >> 63) {
            escapesNext = true;
        } else {
            quotes &= ~(bit << 1);
            slashes &= ~(bit << 1);
        }
    }
    return quotes;
}

// The first quote at or after `at` that no backslash escapes, inside a string that opened after
// `from`: text.size() when the text ends first. The blocks are looked at for their quotes alone, 64
// bytes a step, and a quote then by the run of backslashes just before it, which escapes it when the
// run is odd (each backslash of the run lies inside the string, which opens on a quote): a long text
// that escapes a line break every few dozen bytes is passed at the cost of its quotes alone.
template <class Blocks>
[[gnu::always_inline]] inline size_t closingQuote(const char* p, size_t at, size_t size, size_t from) {
    for (; at < size; at += 64) {
        for (uint64_t quotes = Blocks::quotes(p + at); quotes; quotes &= quotes - 1) {
            const size_t q = at + static_cast<size_t>(__builtin_ctzll(quotes));
            if (q >= size) return size;
            size_t before = q;
            while (before > from && p[before - 1] == '\\') --before;
            if ((q - before) % 2 == 0) return q;
        }
    }
    return size;
}

// The walk of a container from its opening bracket at `start`, 64 bytes a step: the strings of a
// block are marked from its quotes (and its backslashes, taken as inside strings where they all
// are), the rest of a string that fills a block without a quote is passed by closingQuote, and the
// brackets outside strings are counted, walked one by one only in a block that may close the
// container. The same as walking byte by byte: strings from an unescaped quote to the next, a
// backslash inside one passing over the byte after it (one outside a string is a byte like any),
// every '{' or '[' outside strings one level deeper, every '}' or ']' one level up.
template <class Blocks>
size_t walkContainer(std::string_view text, size_t start) {
    const char* p = text.data();
    const size_t size = text.size();
    uint64_t inString = 0;   // all ones while the walk is inside a string
    bool skipFirst = false;  // the block's first byte is escaped by the last of the block before
    int64_t depth = 0;
    for (size_t at = start; at < size; at += 64) {
        const char* block = p + at;
        // The bytes of a last block past the text's end are read with the rest: they can change
        // only what the walk takes of the bytes after them, and their brackets are not counted.
        const BlockMasks m = Blocks::text(block);
        uint64_t quotes = m.quotes, slashes = m.slashes;
        if (skipFirst) {
            quotes &= ~uint64_t{1};
            slashes &= ~uint64_t{1};
            skipFirst = false;
        }
        if (inString && quotes == 0) {
            // A whole block inside a string: a long text (a prompt, a tool's schema or output), whose
            // end is found from its quotes alone, and the walk goes on after it.
            const size_t end = closingQuote<Blocks>(p, at + 64, size, start);
            if (end >= size) return size;
            at = end + 1 - 64;
            inString = 0;
            skipFirst = false;
            continue;
        }
        uint64_t strings;
        if (slashes == 0) {
            strings = Blocks::prefixParity(quotes) ^ inString;
        } else {
            // Taken as all inside strings, which holds wherever the strings that follow have every
            // backslash inside them; else looked at one by one.
            bool escapesNext;
            const uint64_t unescaped = quotes & ~escapedBytes(slashes, escapesNext);
            strings = Blocks::prefixParity(unescaped) ^ inString;
            if ((slashes & ~strings) == 0) {
                skipFirst = escapesNext;
            } else {
                quotes = unescapedQuotes(quotes, slashes, inString != 0, skipFirst);
                strings = Blocks::prefixParity(quotes) ^ inString;
            }
        }
        inString = static_cast<uint64_t>(static_cast<int64_t>(strings) >> 63);
        const BracketMasks b = Blocks::brackets(block);
        uint64_t counted = ~strings;
        if (size - at < 64) counted &= (uint64_t{1} << (size - at)) - 1;
        const uint64_t opens = b.opens & counted;
        const uint64_t closes = b.closes & counted;
        const int64_t closed = __builtin_popcountll(closes);
        if (closed < depth) {
            depth += __builtin_popcountll(opens) - closed;
            continue;
        }
        for (uint64_t brackets = opens | closes; brackets; brackets &= brackets - 1) {
            const int i = __builtin_ctzll(brackets);
            if (opens >> i & 1) {
                ++depth;
            } else if (--depth == 0) {
                return at + static_cast<size_t>(i);
            }
        }
    }
    return size;
}

// The closing quote of a string whose text starts at `start`: the first quote that no backslash
// escapes. The same as passing over the text byte by byte, a backslash passing over the byte after
// it; text.size() when the text ends first.
template <class Blocks>
size_t walkString(std::string_view text, size_t start) {
    return closingQuote<Blocks>(text.data(), start, text.size(), start);
}

// The walk compiled for each kind of processor, every call inlined into it: the baseline, and on
// x86-64 with the processor's population count (which a build for the x86-64 baseline otherwise
// calls a library routine for) and with AVX2 and the carry-less multiplication as well.
[[gnu::flatten]] size_t walkBaseline(std::string_view text, size_t start) { return walkContainer<BaselineBlocks>(text, start); }
[[gnu::flatten]] size_t stringBaseline(std::string_view text, size_t start) { return walkString<BaselineBlocks>(text, start); }
#if defined(__x86_64__)
[[gnu::flatten, gnu::target("popcnt")]] size_t walkPopcnt(std::string_view text, size_t start) {
    return walkContainer<BaselineBlocks>(text, start);
}
[[gnu::flatten, gnu::target("avx2,popcnt,pclmul")]] size_t walkAVX2(std::string_view text, size_t start) {
    return walkContainer<AVX2Blocks>(text, start);
}
[[gnu::flatten, gnu::target("avx2")]] size_t stringAVX2(std::string_view text, size_t start) { return walkString<AVX2Blocks>(text, start); }
#endif

}  // namespace

bool JSONHead::canWalk(Walk walk) {
#if defined(__x86_64__)
    __builtin_cpu_init();
    switch (walk) {
    case Walk::baseline: return true;
    case Walk::popcnt: return __builtin_cpu_supports("popcnt");
    case Walk::avx2:
        return __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("pclmul");
    }
    return false;
#else
    return walk == Walk::baseline;
#endif
}

namespace {
using WalkFunction = size_t (*)(std::string_view, size_t);
WalkFunction walkFunction(JSONHead::Walk walk) {
    if (!JSONHead::canWalk(walk)) return &walkBaseline;
#if defined(__x86_64__)
    if (walk == JSONHead::Walk::avx2) return &walkAVX2;
    if (walk == JSONHead::Walk::popcnt) return &walkPopcnt;
#endif
    return &walkBaseline;
}
}  // namespace

size_t JSONHead::containerEnd(std::string_view text, size_t start, Walk walk) { return walkFunction(walk)(text, start); }

size_t JSONHead::containerEnd(std::string_view text, size_t start) {
    static const WalkFunction best = walkFunction(canWalk(Walk::avx2) ? Walk::avx2 : Walk::popcnt);
    return best(text, start);
}

size_t JSONHead::stringEnd(std::string_view text, size_t i, Walk walk) {
#if defined(__x86_64__)
    if (walk == Walk::avx2 && canWalk(Walk::avx2)) return stringAVX2(text, i);
#endif
    (void)walk;
    return stringBaseline(text, i);
}

size_t JSONHead::stringEnd(std::string_view text, size_t i) {
#if defined(__x86_64__)
    static const WalkFunction best = canWalk(Walk::avx2) ? &stringAVX2 : &stringBaseline;
#else
    static const WalkFunction best = &stringBaseline;
#endif
    return best(text, i);
}

}  // namespace ludrel

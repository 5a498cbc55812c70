#pragma once
// A count at the start of a padded text, its digits read eight bytes at a time: the counts of a
// usage record, which a line reader reads several of in most records it takes, cost a load, a few
// bit operations and three multiplies for up to seven digits, where a loop over the digits costs a
// compare, a branch and a multiply-add for each one and the branch that leaves it mispredicts.
//
// A byte is found to be a digit or not eight at a time: with the bits of '0' flipped, a byte is a
// digit exactly when it is under 10, which adding 0x76 to it sets its high bit to tell (a byte with
// its high bit set already is none; its carry into the byte after it spoils only the bytes after
// the first one that is not a digit, which are never read). The digits found are shifted to the top of the word, so
// that the bytes below them read as leading zeros, and combined in pairs, fours and eights by three
// multiplies.
//
// Contract: `p` points at the first byte of the run in a text of which `size` bytes are left from
// `p`, followed by at least 24 readable bytes (JSONText::kPadding, as JSONL's line reader and
// JSONHead are given lines): each step loads eight bytes at an offset inside the text, and no byte
// past its end counts, whatever it is. The results are those of reading the bytes one at a time
// (the table test and the fuzz target hold them to such a reading).
//
// Stateless; thread-safe.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ludrel {

class DigitRun {
    static_assert(std::endian::native == std::endian::little, "the digits are found by their order in a little-endian word");

public:
    // A count as JSON writes a whole number without sign, fraction or exponent, as the head takes
    // one: one digit or more, no leading zero before another digit, at most 18 digits (so that it
    // fits 63 bits whatever they are), and no '.', 'e' or 'E' right after it in the text. Its number
    // of digits, and its value in `out`; 0 for anything else, `out` untouched. `Followed` false: the
    // byte after the digits is not looked at, for a caller that requires a given byte there (a ','
    // or '}') and so refuses a fraction or an exponent itself.
    template <bool Followed = true>
    [[gnu::always_inline]] static size_t count(const char* p, size_t size, int64_t& out) {
        // Most counts have fewer than eight digits and end inside the text: one step, in place.
        const uint64_t x = load(p) ^ kZeros;
        const size_t k = leading(x);
        if (k == 8 || k >= size) [[unlikely]]
            return longCount<Followed>(p, size, out);
        if (k == 0 || ((x & 0xFF) == 0 && k > 1) || (Followed && (p[k] == '.' || (p[k] | 0x20) == 'e'))) return 0;
        out = static_cast<int64_t>(value(x, k));
        return k;
    }

private:
    static constexpr uint64_t kZeros = 0x3030303030303030ULL;  // '0' in every byte
    static constexpr uint64_t kTens[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

    static uint64_t load(const char* p) {
        uint64_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    // The digits a word starts with (eight bytes in memory order, on a little-endian machine), the
    // bits of '0' flipped in each byte (so a digit is a byte under 10).
    static size_t leading(uint64_t x) {
        return static_cast<size_t>(std::countr_zero(((x + 0x7676767676767676ULL) | x) & 0x8080808080808080ULL)) >> 3;
    }
    // The value of the first `k` bytes of such a word, all digits, for k from 1 to 8: shifted to the
    // top, the bytes below them read as leading zeros.
    static uint64_t value(uint64_t x, size_t k) {
        uint64_t v = x << (64 - 8 * k);
        v = (v * (10 * 256 + 1)) >> 8 & 0x00FF00FF00FF00FFULL;
        v = (v * (100 * 65536 + 1)) >> 16 & 0x0000FFFF0000FFFFULL;
        return (v * (10000 * 4294967296ULL + 1)) >> 32;
    }
    // count() of a run of eight digits or more, or one the text's end cuts: eight digits a step,
    // a third step seeing whether the run passes 18 digits (where the value may have wrapped, and is
    // not used).
    template <bool Followed>
    static size_t longCount(const char* p, size_t size, int64_t& out) {
        uint64_t v = 0;
        size_t n = 0, k = 8;
        while (k == 8 && n < size && n < 24) {
            const uint64_t x = load(p + n) ^ kZeros;
            k = std::min(leading(x), size - n);
            if (k) v = v * kTens[k] + value(x, k);
            n += k;
        }
        if (n == 0 || n > 18 || (p[0] == '0' && n > 1) || (Followed && n < size && (p[n] == '.' || (p[n] | 0x20) == 'e')))
            return 0;
        out = static_cast<int64_t>(v);
        return n;
    }
};

}  // namespace ludrel

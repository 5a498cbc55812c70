#include "Ludrel/Util/FingerprintText.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace ludrel::FingerprintText {

namespace {

static_assert(std::endian::native == std::endian::little, "the digits are found by their order in a little-endian word");

// The text is read from a copy followed by bytes that are no digits, eight bytes a step: a byte is
// a digit exactly when, with the bits of '0' flipped, it is under 10, which adding 0x76 to it sets
// its high bit to tell (as DigitRun reads counts, here for the twenty digits a stamp's numbers take).
constexpr size_t kLongest = sizeof(FileFingerprint::TextBuffer);
constexpr size_t kPadding = 24;
constexpr uint64_t kZeros = 0x3030303030303030ULL;
constexpr uint64_t kTens[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

uint64_t load(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v ^ kZeros;
}
// The digits a word starts with.
size_t leading(uint64_t x) {
    return static_cast<size_t>(std::countr_zero(((x + 0x7676767676767676ULL) | x) & 0x8080808080808080ULL)) >> 3;
}
// The value of the first `k` bytes of such a word, all digits, for k from 1 to 8.
uint64_t value(uint64_t x, size_t k) {
    uint64_t v = x << (64 - 8 * k);
    v = (v * (10 * 256 + 1)) >> 8 & 0x00FF00FF00FF00FFULL;
    v = (v * (100 * 65536 + 1)) >> 16 & 0x0000FFFF0000FFFFULL;
    return (v * (10000 * 4294967296ULL + 1)) >> 32;
}

// Reads at `p` the decimal digits of `magnitude` as std::to_chars writes them (one digit or more,
// no leading zero before another, at most twenty, nothing past 2^64 - 1) and moves past them; false
// when they are not that.
bool digits(const char*& p, uint64_t magnitude) {
    uint64_t x = load(p);
    size_t n = leading(x);
    if (n == 0 || (p[0] == '0' && n > 1)) return false;
    uint64_t read = value(x, n);
    if (n == 8) {
        x = load(p + 8);
        size_t k = leading(x);
        if (k) read = read * kTens[k] + value(x, k);
        n += k;
        if (k == 8) {
            x = load(p + 16);
            k = leading(x);
            if (k > 4) return false;  // more than twenty digits
            // Nineteen digits cannot overflow; a twentieth may.
            if (k && (__builtin_mul_overflow(read, kTens[k], &read) || __builtin_add_overflow(read, value(x, k), &read)))
                return false;
            n += k;
        }
    }
    p += n;
    return read == magnitude;
}

bool signedNumber(const char*& p, int64_t value) {
    if (value < 0) {
        if (*p != '-') return false;
        ++p;
        // The magnitude of the least value is one past the largest: taken in unsigned arithmetic.
        return digits(p, uint64_t(0) - static_cast<uint64_t>(value));
    }
    return digits(p, static_cast<uint64_t>(value));
}

bool bar(const char*& p) { return *p++ == '|'; }

}  // namespace

bool is(std::string_view text, const FileFingerprint& fingerprint) {
    if (text.size() > kLongest) return false;  // longer than any fingerprint's text
    char copy[kLongest + kPadding];
    // An empty view may point nowhere, and memcpy's source must point somewhere even for no bytes.
    if (!text.empty()) std::memcpy(copy, text.data(), text.size());
    std::memset(copy + text.size(), 0, kPadding);
    const char* p = copy;
    return signedNumber(p, fingerprint.size) && bar(p) && signedNumber(p, fingerprint.mtimeMs) && bar(p) &&
           digits(p, fingerprint.inode) && bar(p) && signedNumber(p, fingerprint.ctimeNs) && p == copy + text.size();
}

}  // namespace ludrel::FingerprintText

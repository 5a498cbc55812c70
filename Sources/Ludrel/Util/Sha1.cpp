/*
 * Computes a SHA-1 digest in one call, with no state kept between calls. `of` runs each whole
 * 64-byte block through `block`, which mixes it into five running 32-bit words, then pads what is
 * left into one or two last blocks and writes the words out highest byte first. `hex` spells that
 * digest out.
 */
#include "Ludrel/Util/Sha1.h"

#include <cstring>

namespace ludrel {

namespace {

// `n` must lie in 1 to 31, because shifting a 32-bit value by 32 is undefined; the calls here pass
// 1, 5 and 30.
uint32_t rotateLeft32(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void block(uint32_t h[5], const uint8_t* p) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8 | uint32_t(p[4 * i + 3]);
    for (int i = 16; i < 80; ++i) w[i] = rotateLeft32(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) f = (b & c) | (~b & d), k = 0x5A827999;
        else if (i < 40) f = b ^ c ^ d, k = 0x6ED9EBA1;
        else if (i < 60) f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
        else f = b ^ c ^ d, k = 0xCA62C1D6;
        const uint32_t t = rotateLeft32(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rotateLeft32(b, 30);
        b = a;
        a = t;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
}

}  // namespace

Sha1::Digest Sha1::of(std::string_view bytes) {
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t n = bytes.size();
    const uint64_t bits = uint64_t(n) * 8;
    while (n >= 64) {
        block(h, data);
        data += 64;
        n -= 64;
    }
    uint8_t tail[128] = {};
    std::memcpy(tail, data, n);
    tail[n] = 0x80;
    // The 0x80 byte and the 8-byte length must fit behind the rest: 55 bytes left make 64 and one
    // block, 56 make 65 and so two.
    const size_t total = n + 1 + 8 <= 64 ? 64 : 128;
    for (int i = 0; i < 8; ++i) tail[total - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
    block(h, tail);
    if (total == 128) block(h, tail + 64);
    Digest out;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<uint8_t>(h[i] >> (24 - 8 * j));
    return out;
}

std::string Sha1::hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : of(bytes)) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

}  // namespace ludrel

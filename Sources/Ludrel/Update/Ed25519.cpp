/*
 * Makes and checks Ed25519 signatures through a libcrypto that is loaded at run time, and converts
 * Base64 without it. The library has to be found before lib() is used, since lib() dereferences
 * the pointer: verify tests this itself, the signing side does so through privateKey. Keys and
 * contexts sit in unique_ptrs, so an early return frees them. Failures come back as false or
 * nothing, without a reason.
 */
#include "Ludrel/Update/Ed25519.h"

#include <memory>

#include "Ludrel/Update/UpdateLibraries.h"
#include "Ludrel/Util/Sha256.h"

namespace ludrel::Ed25519 {

namespace {

// Only reached once the caller has found the library loaded.
const UpdateLibraries::Crypto& lib() { return *UpdateLibraries::crypto(); }

// A unique_ptr calls its deleter only for a non-null pointer, and a key can exist only if the
// library was found, so lib() can be used here. The same holds for CtxFree.
struct KeyFree {
    void operator()(EVP_PKEY* k) const { lib().EVP_PKEY_free(k); }
};
struct CtxFree {
    void operator()(EVP_MD_CTX* c) const { lib().EVP_MD_CTX_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Ctx = std::unique_ptr<EVP_MD_CTX, CtxFree>;

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Null for a seed of the wrong length, without the library or when libcrypto refuses the seed, so
// callers have one result to test.
Key privateKey(std::string_view seed) {
    if (seed.size() != 32 || !UpdateLibraries::crypto()) return nullptr;
    return Key(lib().EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytes(seed), seed.size()));
}

}  // namespace

// Base64 is decoded here rather than by libcrypto: the public key is read at start-up, and the
// library is loaded only when something is verified.
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::optional<std::string> base64Decode(std::string_view text) {
    // Empty text is valid and gives an empty string, not nothing; callers that need a certain
    // length check it themselves.
    if (text.empty()) return std::string();
    if (text.size() % 4 != 0) return std::nullopt;
    // The text has at least 4 letters by now, so looking at the last two stays in range. "===="
    // counts two as padding and fails on the other two below.
    size_t pad = 0;
    while (pad < 2 && text[text.size() - 1 - pad] == '=') ++pad;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    uint32_t acc = 0;
    int bits = 0;
    for (char c : text.substr(0, text.size() - pad)) {
        const size_t v = kAlphabet.find(c);
        if (v == std::string_view::npos) return std::nullopt;  // also a '=' before the padding
        // acc gathers 6 bits a letter and a byte leaves once 8 are waiting: the three letters of
        // "TWE=" bring 18 bits, which give the two bytes "Ma".
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(char((acc >> bits) & 0xFF));
        }
    }
    return out;
}

std::string base64Encode(std::string_view in) {
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for an input of 0 or 1 bytes.
    for (; i + 2 < in.size(); i += 3) {
        // Cast to uint8_t first, as a char from 0x80 up may be negative and would set the upper
        // bits of v.
        const uint32_t v = uint32_t(uint8_t(in[i])) << 16 | uint32_t(uint8_t(in[i + 1])) << 8 | uint8_t(in[i + 2]);
        for (int shift : {18, 12, 6, 0}) out.push_back(kAlphabet[(v >> shift) & 63]);
    }
    // One byte left gives two letters and "==", so "M" becomes "TQ=="; two bytes give three
    // letters and one "=".
    if (const size_t rest = in.size() - i) {
        uint32_t v = uint32_t(uint8_t(in[i])) << 16;
        if (rest == 2) v |= uint32_t(uint8_t(in[i + 1])) << 8;
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

bool verify(std::string_view publicKey, std::string_view signature, std::string_view message) {
    if (publicKey.size() != 32 || signature.size() != 64 || !UpdateLibraries::crypto()) return false;
    Key key(lib().EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes(publicKey), publicKey.size()));
    Ctx ctx(lib().EVP_MD_CTX_new());
    if (!key || !ctx) return false;
    // The digest type is null because Ed25519 does its own hashing; the message then goes in
    // whole, in one call.
    if (lib().EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    // Compared with 1, since libcrypto reports errors with values other than 0 too.
    return lib().EVP_DigestVerify(ctx.get(), bytes(signature), signature.size(), bytes(message), message.size()) == 1;
}

std::optional<KeyPair> generate() {
    std::string seed(32, '\0');
    if (!randomBytes(reinterpret_cast<uint8_t*>(seed.data()), seed.size())) return std::nullopt;
    // Derived before the seed is moved into the pair. Without the library this is where generate
    // gives nothing.
    auto pub = publicKeyOf(seed);
    if (!pub) return std::nullopt;
    return KeyPair{std::move(*pub), std::move(seed)};
}

std::optional<std::string> publicKeyOf(std::string_view seed) {
    Key key = privateKey(seed);
    if (!key) return std::nullopt;
    std::string out(32, '\0');
    // Goes in as the room in out and comes back as the number of bytes written; sign uses its len
    // the same way.
    size_t len = out.size();
    if (lib().EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(out.data()), &len) != 1 || len != 32)
        return std::nullopt;
    return out;
}

std::optional<std::string> sign(std::string_view seed, std::string_view message) {
    Key key = privateKey(seed);
    if (!key) return std::nullopt;
    Ctx ctx(lib().EVP_MD_CTX_new());
    if (!ctx) return std::nullopt;
    if (lib().EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return std::nullopt;
    std::string out(64, '\0');
    size_t len = out.size();
    if (lib().EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len, bytes(message), message.size()) != 1)
        return std::nullopt;
    out.resize(len);
    return out;
}

std::string keyID(std::string_view publicKey) { return Sha256::hex(publicKey).substr(0, 16); }

}  // namespace ludrel::Ed25519

#include "Ludrel/Update/Ed25519.h"

#include <openssl/evp.h>

#include <memory>

#include "Ludrel/Util/Sha256.h"

namespace ludrel::Ed25519 {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Ctx = std::unique_ptr<EVP_MD_CTX, CtxFree>;

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

Key privateKey(std::string_view seed) {
    if (seed.size() != 32) return nullptr;
    return Key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytes(seed), seed.size()));
}

}  // namespace

std::optional<std::string> base64Decode(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0) return text.empty() ? std::optional<std::string>(std::string()) : std::nullopt;
    for (char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                        c == '/' || c == '=';
        if (!ok) return std::nullopt;
    }
    size_t pad = 0;
    while (pad < 2 && text[text.size() - 1 - pad] == '=') ++pad;
    if (text.substr(0, text.size() - pad).find('=') != std::string_view::npos) return std::nullopt;
    std::string out(text.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes(text), int(text.size()));
    if (n < 0) return std::nullopt;
    out.resize(size_t(n) - pad);
    return out;
}

std::string base64Encode(std::string_view in) {
    std::string out((in.size() + 2) / 3 * 4 + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes(in), int(in.size()));
    out.resize(size_t(n));
    return out;
}

bool verify(std::string_view publicKey, std::string_view signature, std::string_view message) {
    if (publicKey.size() != 32 || signature.size() != 64) return false;
    Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes(publicKey), publicKey.size()));
    Ctx ctx(EVP_MD_CTX_new());
    if (!key || !ctx) return false;
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    return EVP_DigestVerify(ctx.get(), bytes(signature), signature.size(), bytes(message), message.size()) == 1;
}

std::optional<KeyPair> generate() {
    std::string seed(32, '\0');
    if (!randomBytes(reinterpret_cast<uint8_t*>(seed.data()), seed.size())) return std::nullopt;
    auto pub = publicKeyOf(seed);
    if (!pub) return std::nullopt;
    return KeyPair{std::move(*pub), std::move(seed)};
}

std::optional<std::string> publicKeyOf(std::string_view seed) {
    Key key = privateKey(seed);
    if (!key) return std::nullopt;
    std::string out(32, '\0');
    size_t len = out.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(out.data()), &len) != 1 || len != 32)
        return std::nullopt;
    return out;
}

std::optional<std::string> sign(std::string_view seed, std::string_view message) {
    Key key = privateKey(seed);
    Ctx ctx(EVP_MD_CTX_new());
    if (!key || !ctx) return std::nullopt;
    if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return std::nullopt;
    std::string out(64, '\0');
    size_t len = out.size();
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len, bytes(message), message.size()) != 1)
        return std::nullopt;
    out.resize(len);
    return out;
}

std::string keyID(std::string_view publicKey) { return Sha256::hex(publicKey).substr(0, 16); }

}  // namespace ludrel::Ed25519

#pragma once
// Ed25519 signatures (OpenSSL libcrypto) and the strict Base64 the update feed carries them in.
//
// Keys are raw: 32 bytes public, 32 bytes private seed; signatures 64 bytes. Pure functions, any
// thread. Signing is here for the release tool and the tests; the program itself only verifies.

#include <optional>
#include <string>
#include <string_view>

namespace ludrel::Ed25519 {

// Standard alphabet with padding; white space, other letters or a bad length give nothing.
std::optional<std::string> base64Decode(std::string_view text);
std::string base64Encode(std::string_view bytes);

// False for a key or signature of the wrong length, an unusable key or a signature that fails.
bool verify(std::string_view publicKey, std::string_view signature, std::string_view message);

struct KeyPair {
    std::string publicKey;   // 32 bytes
    std::string privateKey;  // 32-byte seed
};
std::optional<KeyPair> generate();
// The public key of a private seed.
std::optional<std::string> publicKeyOf(std::string_view privateKey);
std::optional<std::string> sign(std::string_view privateKey, std::string_view message);

// A short name of a public key: the first 16 hex digits of its SHA-256.
std::string keyID(std::string_view publicKey);

}  // namespace ludrel::Ed25519

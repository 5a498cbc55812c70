#pragma once
// SHA-256 (FIPS 180-4) and random bytes from the kernel: the two things the readers need that a
// cryptography library would otherwise bring in, with its thousands of relocations at every start.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ludrel {

struct Sha256 {
    using Digest = std::array<uint8_t, 32>;

    static Digest of(std::string_view bytes);
    // The digest in lower-case hex, 64 characters.
    static std::string hex(std::string_view bytes);
};

// Fills `out` from the kernel's random source (getrandom); false when it cannot (never partly
// filled on success).
bool randomBytes(uint8_t* out, size_t count);

}  // namespace ludrel

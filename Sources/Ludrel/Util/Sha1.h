#pragma once
// SHA-1 (FIPS 180-4), for names other programs derive with it (Kilo's ids of migrated tasks);
// never for security.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ludrel {

struct Sha1 {
    using Digest = std::array<uint8_t, 20>;

    static Digest of(std::string_view bytes);
    // The digest in lower-case hex, 40 characters.
    static std::string hex(std::string_view bytes);
};

}  // namespace ludrel

#pragma once
// MD5 (RFC 1321), for names other programs derive from a digest (Kimi names a work folder's session
// folder by the MD5 of its path). Not for anything that must resist an attacker.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ludrel {

struct Md5 {
    using Digest = std::array<uint8_t, 16>;

    static Digest of(std::string_view bytes);
    // The digest in lower-case hex, 32 characters.
    static std::string hex(std::string_view bytes);
};

}  // namespace ludrel

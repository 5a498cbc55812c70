#pragma once
// The digest the update checks files by: SHA-256 in lower-case hex, through the loaded libcrypto,
// which uses the processor's SHA instructions where present (an archive is hundreds of megabytes).
// Empty without the library, which matches no expected digest. Any thread.

#include <string>
#include <string_view>

namespace ludrel {

std::string sha256Hex(std::string_view bytes);

}  // namespace ludrel

#include "Ludrel/Update/Digest.h"

#include "Ludrel/Update/UpdateLibraries.h"

namespace ludrel {

std::string sha256Hex(std::string_view bytes) {
    // Without the library there is no digest, which matches no expected one.
    const UpdateLibraries::Crypto* lib = UpdateLibraries::crypto();
    unsigned char digest[32];
    unsigned int len = 0;
    if (!lib || lib->EVP_Digest(bytes.data(), bytes.size(), digest, &len, lib->EVP_sha256(), nullptr) != 1 || len != 32)
        return {};
    static const char* hex = "0123456789abcdef";
    std::string out(64, '0');
    for (size_t i = 0; i < 32; ++i) {
        out[2 * i] = hex[digest[i] >> 4];
        out[2 * i + 1] = hex[digest[i] & 15];
    }
    return out;
}

}  // namespace ludrel

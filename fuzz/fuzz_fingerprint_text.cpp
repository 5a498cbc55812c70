// Fuzzes FingerprintText against comparing with the text FileFingerprint writes: the input's first
// 32 bytes make the fingerprint (missing ones read as zeros), the rest is the text; the text the
// fingerprint writes, that text cut at each place, and it with the input's text put in at a place
// the input's length picks or in place of a byte there, are tried too.

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "Ludrel/Util/FingerprintText.h"

using namespace ludrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t head[32] = {};
    std::memcpy(head, data, size < 32 ? size : 32);
    FileFingerprint p;
    std::memcpy(&p.size, head, 8);
    std::memcpy(&p.mtimeMs, head + 8, 8);
    std::memcpy(&p.inode, head + 16, 8);
    std::memcpy(&p.ctimeNs, head + 24, 8);
    const std::string written = p.text();
    const std::string_view text = size > 32 ? std::string_view(reinterpret_cast<const char*>(data) + 32, size - 32) : std::string_view();
    if (FingerprintText::is(text, p) != (text == written)) __builtin_trap();
    const size_t at = size % (written.size() + 1);
    for (const std::string& near : {written.substr(0, at) + std::string(text) + written.substr(at),
                                    written.substr(0, at) + std::string(text) + written.substr(std::min(at + 1, written.size()))})
        if (FingerprintText::is(near, p) != (near == written)) __builtin_trap();
    for (size_t cut = 0; cut <= written.size(); ++cut)
        if (FingerprintText::is(std::string_view(written).substr(0, cut), p) != (cut == written.size())) __builtin_trap();
    return 0;
}

// Fuzzes JSONHead's walk over a container, 64 bytes a step, against the byte-by-byte walk it stands
// for: from every opening bracket of arbitrary bytes, both must find the same end.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/JSONHead.h"

using namespace ludrel;

namespace {

size_t endByBytes(std::string_view text, size_t start) {
    int64_t depth = 0;
    bool inString = false;
    for (size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
            return i;
        }
    }
    return text.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Padding of other bytes than zeros: the walk must not read them as text.
    std::string padded(reinterpret_cast<const char*>(data), size);
    padded.append(JSONText::kPadding, '"');
    const std::string_view text(padded.data(), size);
    for (size_t i = 0; i < size; ++i)
        if (text[i] == '{' || text[i] == '[')
            if (JSONHead::containerEnd(text, i) != endByBytes(text, i)) __builtin_trap();
    return 0;
}

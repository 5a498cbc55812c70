// Fuzzes JSONHead's walks over a container and over a string, 64 bytes a step, against the
// byte-by-byte walks they stand for: from every opening bracket or quote of arbitrary bytes, both
// must find the same end. The bytes are also read as the text of one string with its escapes
// undone, which must be what a full parse reads wherever the head takes the string at all.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/JSONHead.h"
#include "Support/JSONByteWalk.h"

using namespace ludrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Padding of other bytes than zeros: the walk must not read them as text.
    std::string padded(reinterpret_cast<const char*>(data), size);
    padded.append(JSONText::kPadding, '"');
    const std::string_view text(padded.data(), size);
    for (size_t i = 0; i < size; ++i) {
        if (text[i] == '{' || text[i] == '[')
            if (JSONHead::containerEnd(text, i) != ludrel::testing::containerEndByBytes(text, i)) __builtin_trap();
        if (text[i] == '"' && JSONHead::stringEnd(text, i + 1) != ludrel::testing::stringEndByBytes(text, i + 1)) __builtin_trap();
    }

    std::string quoted = "\"" + std::string(text) + "\"";
    const size_t length = quoted.size();
    quoted.append(JSONText::kPadding, '\0');
    JSONHead h(std::string_view(quoted.data(), length));
    if (std::string out; h.unescaped(out) && h.offset() == length) {
        const std::optional<JSONValue> full = JSONText::parse(std::string_view(quoted.data(), length));
        if (!full || !full->string() || *full->string() != out) __builtin_trap();
    }
    return 0;
}

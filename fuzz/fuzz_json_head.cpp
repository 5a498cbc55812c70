// Fuzzes JSONHead's walks over a container and over a string, 64 bytes a step, against the
// byte-by-byte walks they stand for: from every opening bracket or quote of arbitrary bytes, each
// walk must find the same end. The bytes are also read as the text of one string with its escapes
// undone, which must be what a full parse reads wherever the head takes the string at all, and as
// a record read member by member, which must not be read past its end.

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
    // Every walk the processor runs, not only the one the head chooses.
    constexpr JSONHead::Walk walks[] = {JSONHead::Walk::baseline, JSONHead::Walk::popcnt, JSONHead::Walk::avx2};
    for (size_t i = 0; i < size; ++i) {
        if (text[i] == '{' || text[i] == '[') {
            const size_t end = ludrel::testing::containerEndByBytes(text, i);
            if (JSONHead::containerEnd(text, i) != end) __builtin_trap();
            for (const JSONHead::Walk walk : walks)
                if (JSONHead::canWalk(walk) && JSONHead::containerEnd(text, i, walk) != end) __builtin_trap();
        }
        if (text[i] == '"') {
            const size_t end = ludrel::testing::stringEndByBytes(text, i + 1);
            if (JSONHead::stringEnd(text, i + 1) != end) __builtin_trap();
            for (const JSONHead::Walk walk : walks)
                if (JSONHead::canWalk(walk) && JSONHead::stringEnd(text, i + 1, walk) != end) __builtin_trap();
        }
    }

    // The bytes read as a record member by member, followed by a padding of quotes and colons that
    // would close any key or string the head took past the text's end: every key and string it
    // takes lies inside the text, plainly written, a quote after it.
    std::string record(text);
    while (record.size() < size + JSONText::kPadding) record += "\":";
    const auto inside = [&](std::string_view s) {
        const size_t end = static_cast<size_t>(s.data() - record.data()) + s.size();
        if (end >= size || record[end] != '"') __builtin_trap();
        for (const char c : s)
            if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) __builtin_trap();
    };
    JSONHead r(std::string_view(record.data(), size));
    bool kept = false;
    if (r.openObject()) {
        while (const auto k = r.key()) {
            inside(*k);
            std::optional<std::string_view> v;
            kept = !kept;
            if (!(kept ? r.textOrAbsent(v) : r.stringOrAbsent(v))) break;
            if (v) inside(*v);
        }
    }
    if (r.offset() > size) __builtin_trap();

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

// Fuzzes DigitRun, eight bytes a step, against the reading one byte at a time it stands for: from
// every offset of arbitrary bytes, for every end of the text up to 24 bytes on (a run cut short,
// the bytes after the end being the input's own) and at the input's end, the same count and
// value, with the byte after the digits looked at and without. The padding after the input is of
// digits, which must never count.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Ludrel/Util/DigitRun.h"
#include "Ludrel/Util/JSON.h"
#include "Support/DigitsByBytes.h"

using namespace ludrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string padded(reinterpret_cast<const char*>(data), size);
    padded.append(JSONText::kPadding, '9');
    const auto check = [&](size_t i, size_t end) {
        // The bytes from the end on are the input's own, then the padding's.
        const std::string_view text(padded.data() + i, end - i);
        int64_t fast = -1, slow = -1;
        if (DigitRun::count(text.data(), text.size(), fast) != ludrel::testing::countByBytes(text, slow) || fast != slow)
            __builtin_trap();
        int64_t fastAny = -1, slowAny = -1;
        if (DigitRun::count<false>(text.data(), text.size(), fastAny) != ludrel::testing::countByBytes(text, slowAny, false) ||
            fastAny != slowAny)
            __builtin_trap();
    };
    for (size_t i = 0; i <= size; ++i) {
        for (size_t end = i; end <= size && end <= i + 24; ++end) check(i, end);
        if (size > i + 24) check(i, size);
    }
    return 0;
}

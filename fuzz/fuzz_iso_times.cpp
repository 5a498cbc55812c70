// Fuzzes ISOTimes, which reads a time in the minute it read last from its fixed layout, against the
// date reader it stands for: the input's lines read in turn by one reader (so that each is read
// after the minute of the one before), each also in the place of the seconds of the last minute
// read, must give the date reader's result to the bit, or none where it gives none.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/ISOTimes.h"

using namespace ludrel;

namespace {

void same(ISOTimes& reader, std::string_view text) {
    const std::optional<double> want = DateParse::iso(text);
    const std::optional<double> got = reader(text);
    if (got.has_value() != want.has_value() || (want && std::bit_cast<uint64_t>(*got) != std::bit_cast<uint64_t>(*want)))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    ISOTimes reader;
    std::string minute = "2026-12-16T03:30:";
    size_t start = 0;
    while (start <= input.size()) {
        const size_t end = std::min(input.find('\n', start), input.size());
        const std::string line(input.substr(start, end - start));
        same(reader, line);
        if (line.size() >= 17 && line[10] == 'T') minute = line.substr(0, 17);
        same(reader, minute + line);
        start = end + 1;
    }
    return 0;
}

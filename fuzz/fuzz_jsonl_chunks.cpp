// Fuzzes JSONL's reading of a log in chunks against the file split at its line feeds: lines of
// lengths the input picks, most of them on and around the edges of one, two and three chunks (where
// a read keeps a cut line in its window, moves it, or sets it aside), read from byte 0, from an
// offset or compressed, and stopped by the handler after some lines or not. The lines handed over,
// the committed offset, the unfinished last line and the append mark must be the file's own.
//
// The input: a byte of settings (bit 0 compressed, bit 1 a byte-order mark first, bits 2-3 the
// offset, bits 4-7 the lines after which the handler stops, 0 for none), then two bytes a line (a
// length, see lineLength), and an odd last byte an unfinished last line's length (the byte both).

#include <unistd.h>
#include <zstd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Util/AppendMark.h"
#include "Ludrel/Util/JSONL.h"
#include "FuzzScratch.h"

using namespace ludrel;

namespace {

constexpr size_t kChunk = static_cast<size_t>(JSONL::kChunkBytes);
// Past this much text a run is cut short: enough for lines of three chunks and a few more.
constexpr size_t kMaxText = 6 * kChunk;

// A line's length: short ones as they are, the others near a size where chunks and the window end.
size_t lineLength(uint8_t kind, uint8_t delta) {
    if (kind < 0x40) return delta;
    static constexpr size_t kNear[] = {kChunk, 2 * kChunk, 3 * kChunk, kChunk / 2, 4096, 64 << 10, kChunk - 4096, 2 * kChunk + 4096};
    const size_t base = kNear[kind & 7];
    const int64_t step = (kind & 0x08) ? 37 : 1;
    const int64_t length = static_cast<int64_t>(base) + (static_cast<int64_t>(delta) - 128) * step;
    return length < 0 ? 0 : static_cast<size_t>(length);
}

struct Read {
    std::vector<std::string> lines;
    JSONL::ReadResult result;
};

// What a read must give: the text split at its line feeds from `from`, empty lines left out.
Read expected(const std::string& text, int64_t from, int stopAfter) {
    Read want;
    if (from >= static_cast<int64_t>(text.size())) {
        want.result.committedOffset = static_cast<int64_t>(text.size());
        return want;
    }
    size_t at = static_cast<size_t>(from);
    if (from == 0 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;
    want.result.committedOffset = from;
    for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
        want.result.committedOffset = static_cast<int64_t>(nl + 1);
        if (nl == at) continue;
        want.lines.push_back(text.substr(at, nl - at));
        if (stopAfter > 0 && static_cast<int>(want.lines.size()) == stopAfter) return want;
    }
    if (at < text.size()) want.result.trailing = text.substr(at);
    return want;
}

void check(const Read& got, const Read& want) {
    if (got.lines != want.lines || got.result.committedOffset != want.result.committedOffset ||
        got.result.trailing != want.result.trailing || got.result.skippedLongLines != 0 || got.result.skippedDenseLines != 0)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t settings = data[0];
    const bool compressed = settings & 1;
    const int64_t offsets[] = {0, 1, 777, static_cast<int64_t>(kChunk) + 3};
    const int64_t from = compressed ? 0 : offsets[(settings >> 2) & 3];
    const int stopAfter = settings >> 4;

    std::string text = (settings & 2) ? "\xEF\xBB\xBF" : "";
    char letter = 'a';
    size_t i = 1;
    for (; i + 1 < size && text.size() < kMaxText; i += 2) {
        text.append(lineLength(data[i], data[i + 1]), letter);
        text += '\n';
        letter = letter == 'z' ? 'a' : static_cast<char>(letter + 1);
    }
    if (i < size && text.size() < kMaxText) text.append(lineLength(data[i], data[i]), '~');

    static const std::string dir = fuzzing::scratch("jsonl-chunks");
    const std::string path = dir + (compressed ? "/log.jsonl.zst" : "/log.jsonl");
    {
        std::string bytes = text;
        if (compressed) {
            bytes.assign(ZSTD_compressBound(text.size()), '\0');
            bytes.resize(ZSTD_compress(bytes.data(), bytes.size(), text.data(), text.size(), 1));
        }
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }

    Read got;
    const auto keep = [&](std::string_view line) {
        got.lines.emplace_back(line);
        return stopAfter == 0 || static_cast<int>(got.lines.size()) < stopAfter;
    };
    got.result = compressed ? JSONL::forEachCompressedLine(path, JSONL::kMaxDecompressedBytes, keep) : JSONL::forEachLine(path, from, keep);
    const Read want = expected(text, from, stopAfter);
    check(got, want);
    if (got.result.mark() && *got.result.mark() != AppendMark::of(path, got.result.committedOffset)) __builtin_trap();
    return 0;
}

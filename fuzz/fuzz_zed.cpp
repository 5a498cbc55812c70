// Arbitrary bytes as a Zed thread: the whole as a stored JSON document through the decoder, the
// thread's events (full and summary detail), the summary, the transcript and the files view; and as
// a zstd blob decompressed under a small cap, whose output, when there is one, is read as a
// compressed row's document. Traps when the decompressor hands back more than the cap or a
// transcript's item ids are not their positions.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "FuzzCounts.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Providers/Zed/ZedThreads.h"
#include "Ludrel/Util/Zstd.h"

using namespace ludrel;

namespace {

constexpr int64_t cap = 1 << 20;

// `bound`: the most the row's document may count (its counts are the thread's only ones).
void readRow(const ZedThreads::Row& row, int64_t bound) {
    fuzzing::checkCounts(ZedThreads::summary(row, "/tmp/zed-fuzz/threads.db"), bound);
    const auto document = ZedThreads::decode(row);
    if (!document) return;
    (void)ZedThreads::thread(*document, row.folders, row.created, TesselDetail::summary);
    const ZedThreads::Thread thread = ZedThreads::thread(*document, row.folders, row.created);
    const Transcript t = TesselRender::transcript(thread.events);
    for (size_t i = 0; i < t.items.size(); ++i)
        if (t.items[i].id != static_cast<int64_t>(i)) __builtin_trap();
    (void)TesselRender::artifacts(thread.events);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ZedThreads::Row row;
    row.id = "t";
    row.summary = "title";
    row.updated = 1.7e9;
    row.dataType = "json";
    row.data = std::string(bytes);
    row.storedBytes = static_cast<int64_t>(size);
    // The first line, when the input has several, doubles as the folder text and its order.
    const size_t lf = bytes.find('\n');
    if (lf != std::string_view::npos) {
        const std::string head(bytes.substr(0, lf));
        row.folders = ZedThreads::folders(head, head);
    } else {
        row.folders = {"/w/app", "/w/lib"};
    }
    readRow(row, fuzzing::countBound(bytes));

    const auto inflated = Zstd::decompress(bytes, cap);
    if (const auto* text = std::get_if<std::string>(&inflated)) {
        if (static_cast<int64_t>(text->size()) > cap) __builtin_trap();
        row.dataType = "zstd";
        row.data = *text;
        readRow(row, fuzzing::countBound(*text));
    } else {
        row.dataType = "zstd";
        row.data.reset();
        row.unreadable = Zstd::describe(std::get<Zstd::Failure>(inflated), cap);
        readRow(row, 0);
    }
    return 0;
}

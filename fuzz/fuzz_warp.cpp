// Arbitrary bytes through Warp's decoders: the whole as a query's input, a status, a terminal block
// (escape sequences and invalid UTF-8), a model name and a conversation's usage JSON; then as a
// conversation whose pieces (split at each 0xFF byte) are its queries' inputs and its blocks'
// commands and output, through the summary, the events and the transcript. Traps when a block's
// plain text is empty or not valid UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCounts.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Providers/Warp/WarpStore.h"
#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/JSONL.h"

using namespace ludrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string whole(bytes);
    (void)WarpStore::queryText(whole);
    (void)WarpStore::status(whole);
    (void)WarpStore::modelName(bytes);
    if (const auto plain = WarpStore::plain(bytes)) {
        if (plain->empty()) __builtin_trap();
        if (JSONL::repairUTF8(*plain) != *plain) __builtin_trap();
    }

    WarpStore::Loaded conversation;
    conversation.id = "c";
    conversation.data = JSONText::parseObject(bytes);
    (void)WarpStore::usage(conversation.data);
    conversation.lastModified = 1.7e9;
    conversation.bytes = static_cast<int64_t>(size);
    size_t start = 0;
    for (int piece = 0; start <= bytes.size() && piece < 32; ++piece) {
        size_t end = bytes.find('\xff', start);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string part(bytes.substr(start, end - start));
        const double at = 1.7e9 + (piece * 7919) % 13;
        if (piece % 2 == 0) {
            conversation.exchanges.push_back({.id = "q" + std::to_string(piece),
                                              .at = piece % 5 == 4 ? std::nullopt : std::optional<double>(at),
                                              .query = WarpStore::queryText(part),
                                              .model = WarpStore::modelName(part),
                                              .cwd = std::string("/w"),
                                              .status = WarpStore::status(part)});
        } else {
            conversation.commands.push_back({.at = at,
                                             .end = at + 1,
                                             .command = WarpStore::plain(part).value_or(""),
                                             .output = WarpStore::plain(part),
                                             .exitCode = static_cast<int64_t>(part.size() % 3),
                                             .cwd = std::nullopt});
        }
        start = end + 1;
    }
    fuzzing::checkCounts(WarpStore::summary(conversation, "/tmp/warp-fuzz/warp.sqlite", "Warp"), fuzzing::countBound(bytes));
    const auto events = WarpStore::events(conversation);
    const Transcript t = TesselRender::transcript(events);
    for (size_t i = 0; i < t.items.size(); ++i)
        if (t.items[i].id != static_cast<int64_t>(i)) __builtin_trap();
    (void)TesselRender::artifacts(events);
    return 0;
}

// Arbitrary bytes as a Junie event log: each line folded into the slots and the transcript parser,
// then the whole written to a file and read as a log (with and without an index row), an index and a
// task chain. Traps when a transcript's item ids are not their positions.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "FuzzCounts.h"
#include "Ludrel/Providers/Junie/JunieStore.h"
#include "Ludrel/Providers/Junie/JunieTranscriptParser.h"
#include "Ludrel/Util/JSONL.h"

using namespace ludrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    JunieStore::Fold fold;
    JunieTranscriptParser parser;
    for (size_t start = 0; start <= bytes.size();) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        if (auto record = JSONL::object(bytes.substr(start, end - start))) {
            fold.ingest(*record);
            parser.ingest(*record);
        }
        start = end + 1;
    }
    (void)fold.events();
    const Transcript t = parser.transcript();
    for (size_t i = 0; i < t.items.size(); ++i)
        if (t.items[i].id != static_cast<int64_t>(i)) __builtin_trap();

    char dir[] = "/tmp/junie-fuzz-XXXXXX";
    if (!::mkdtemp(dir)) return 0;
    const std::string file = std::string(dir) + "/events.jsonl";
    std::ofstream(file, std::ios::binary) << bytes;
    const int64_t bound = fuzzing::countBound(bytes);
    fuzzing::checkCounts(JunieStore::cliSummary(file, "s", std::nullopt), bound);
    JunieStore::IndexRow row;
    row.created = 1.7e9;
    row.projectDir = "/p";
    fuzzing::checkCounts(JunieStore::cliSummary(file, "s", row), bound);
    (void)JunieStore::index(file);
    if (auto chain = JunieStore::chain(file)) (void)JunieStore::chainEvents(*chain);
    fuzzing::checkCounts(JunieStore::ideSummary(file, std::nullopt), bound);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}

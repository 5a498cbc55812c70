// Fuzzes the Continue reader on arbitrary bytes: the input is split at the first 0xFF byte into a
// session file and the "sessions.json" index beside it, which the scan's summary, the transcript
// and the files view read. Traps when a transcript's item ids are not their positions.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "FuzzCounts.h"
#include "Ludrel/Providers/Continue/ContinueProvider.h"
#include "Ludrel/Providers/Kit/TesselRender.h"

using namespace ludrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char dir[] = "/tmp/continue-fuzz-XXXXXX";
    if (!::mkdtemp(dir)) return 0;
    const std::string root(dir);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const size_t cut = bytes.find('\xff');
    const std::string file = root + "/s.json";
    std::ofstream(file, std::ios::binary) << bytes.substr(0, cut);
    if (cut != std::string_view::npos) std::ofstream(root + "/sessions.json", std::ios::binary) << bytes.substr(cut + 1);

    if (auto s = ContinueProvider::summary(file)) {
        fuzzing::checkCounts(*s, fuzzing::countBound(bytes));
        try {
            const Transcript t = ContinueProvider::transcript(file);
            for (size_t i = 0; i < t.items.size(); ++i)
                if (t.items[i].id != static_cast<int64_t>(i)) __builtin_trap();
        } catch (const ProviderError&) {
        }
    }
    if (auto loaded = ContinueProvider::load(file)) (void)TesselRender::artifacts(loaded->events);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}

// Fuzzes the OpenHands reader on arbitrary bytes: the input is split at each 0xFF byte into
// "base_state.json" (the first piece) and event files named from the following pieces' order
// (event-<n>.json, some without a number), which the loader, the summary, the transcript, the files
// view and the change key read; each piece is also read as an event time.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "FuzzCounts.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Providers/OpenHands/OpenHandsProvider.h"

using namespace ludrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char dir[] = "/tmp/openhands-fuzz-XXXXXX";
    if (!::mkdtemp(dir)) return 0;
    const std::string root(dir);
    std::filesystem::create_directories(root + "/events");
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    for (int piece = 0; start <= bytes.size() && piece < 64; ++piece) {
        size_t end = bytes.find('\xff', start);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view part = bytes.substr(start, end - start);
        (void)OpenHandsProvider::date(part);
        std::string name;
        if (piece == 0) name = root + "/base_state.json";
        else if (piece % 7 == 0) name = root + "/events/event-x" + std::to_string(piece) + ".json";
        else name = root + "/events/event-" + std::to_string((piece * 37) % 23) + "-" + std::to_string(piece) + ".json";
        std::ofstream(name, std::ios::binary) << part;
        start = end + 1;
    }
    if (auto c = OpenHandsProvider::load(root)) {
        (void)TesselRender::transcript(c->events);
        (void)TesselRender::artifacts(c->events);
    }
    fuzzing::checkCounts(OpenHandsProvider::summary(root), fuzzing::countBound(bytes));
    (void)OpenHandsProvider::fingerprint(root);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}

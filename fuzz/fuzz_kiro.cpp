// Arbitrary bytes as Kiro's sessions: split at the first 0xFF byte into a log and a metadata file,
// written both as an IDE session ("messages.jsonl" beside "session.json") and as a flat
// command-line session ("<id>.jsonl" beside "<id>.json"), and read as a scan and a transcript do;
// the log is also read whole as a conversation document of the command-line database. Traps when a
// transcript's item ids are not their positions, and when the flat session's summary from the scan's
// light reading differs from the full reading's, or when a session counts more than its files hold.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "Ludrel/Providers/Kiro/KiroCLI.h"
#include "Ludrel/Providers/Kiro/KiroIDE.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Util/JSON.h"
#include "FuzzCounts.h"

using namespace ludrel;

namespace {

void render(const std::vector<TesselEvent>& events) {
    const Transcript t = TesselRender::transcript(events);
    for (size_t i = 0; i < t.items.size(); ++i)
        if (t.items[i].id != static_cast<int64_t>(i)) __builtin_trap();
    (void)TesselRender::artifacts(events);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const size_t cut = bytes.find('\xff');
    const std::string_view log = bytes.substr(0, cut);
    const std::string_view meta = cut == std::string_view::npos ? std::string_view() : bytes.substr(cut + 1);

    char dir[] = "/tmp/kiro-fuzz-XXXXXX";
    if (!::mkdtemp(dir)) return 0;
    const std::string root(dir);
    std::filesystem::create_directories(root + "/ws/s1");
    std::filesystem::create_directories(root + "/cli");
    const std::string ideLog = root + "/ws/s1/messages.jsonl", ideMeta = root + "/ws/s1/session.json";
    const std::string flatLog = root + "/cli/a1.jsonl", flatMeta = root + "/cli/a1.json";
    std::ofstream(ideLog, std::ios::binary) << log;
    std::ofstream(flatLog, std::ios::binary) << log;
    if (cut != std::string_view::npos) {
        std::ofstream(ideMeta, std::ios::binary) << meta;
        std::ofstream(flatMeta, std::ios::binary) << meta;
    }

    // Each session reads the log and the metadata file, both the input's bytes.
    const int64_t bound = fuzzing::plus(fuzzing::countBound(log), fuzzing::countBound(meta));
    try {
        const KiroIDE::Meta m = KiroIDE::meta(ideMeta);
        fuzzing::checkCounts(KiroIDE::summary(ideLog, ideMeta), bound);
        render(KiroIDE::parse(ideLog, m.cwd, m.model).events);
        const KiroCLI::FlatMeta f = KiroCLI::flatMeta(flatMeta);
        const std::optional<SessionSummary> flat = KiroCLI::flatSummary(flatLog, flatMeta);
        if (flat != KiroCLI::flatSummary(flatLog, flatMeta, TesselDetail::full)) __builtin_trap();
        fuzzing::checkCounts(flat, bound);
        render(KiroCLI::flatEvents(flatLog, f.cwd));
    } catch (const std::system_error&) {
        // Only an unreadable file throws; these were just written.
        __builtin_trap();
    }

    if (auto document = JSONText::parseObject(log)) {
        const KiroCLI::Conversation c = KiroCLI::conversation(*document, std::string("/w"), static_cast<int64_t>(log.size()));
        fuzzing::checkCounts(KiroCLI::summary(c, "a1", root + "/data.sqlite3", "a1", "CLI", 1.7e9, 1.7e9), fuzzing::countBound(log));
        render(c.events);
    }

    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}

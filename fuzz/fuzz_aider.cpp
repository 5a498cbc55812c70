// Arbitrary bytes as an Aider chat log and input history: the line and run reader, the blocks, the
// usage lines, the input entries, the interpretation with its summary, transcript and edit blocks
// of every run, the scan's reading of runs against forEachRun's, the resume record's decoder (bytes
// that decode must store and decode back the same), and the word-by-word comparison of collapsed
// texts against collapsing them. Traps when a line's offset goes backwards or past the file, a
// transcript's item ids are not their positions, a resume record does not survive its round trip,
// or the scan's runs, events or summaries differ from the general reading's.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCounts.h"
#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Providers/Aider/AiderFormat.h"
#include "Ludrel/Providers/Aider/AiderResume.h"
#include "Ludrel/Providers/Aider/AiderRunText.h"
#include "Ludrel/Providers/Aider/AiderSession.h"

using namespace ludrel;

namespace {

const std::string& scratchFile() {
    static const std::string path = "/tmp/fuzz_aider." + std::to_string(::getpid()) + ".md";
    return path;
}

void resumeRoundTrip(std::string_view bytes) {
    const auto decoded = ResumeCodec::decode<AiderResume>(bytes);
    if (!decoded) return;
    const auto stored = ResumeCodec::encode(*decoded);
    if (!stored) __builtin_trap();
    const auto back = ResumeCodec::decode<AiderResume>(stored->bytes);
    if (!back || !(*back == *decoded)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    resumeRoundTrip(bytes);
    // The word-by-word comparison holds to comparing the collapsed texts.
    const std::string_view a = bytes.substr(0, size / 2), b = bytes.substr(size / 2);
    if (AiderFormat::sameCollapsed(a, b) != (AiderFormat::collapsed(a) == AiderFormat::collapsed(b))) __builtin_trap();

    const std::string& path = scratchFile();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

    int64_t last = -1;
    std::string previous;
    const int64_t fileSize = AiderFormat::forEachLine(path, 0, [&](int64_t offset, std::string_view line) {
        if (offset <= last || offset > static_cast<int64_t>(size)) __builtin_trap();
        last = offset;
        if (!previous.empty()) (void)AiderFormat::usageReport(previous, line);
        (void)AiderFormat::usageReport(line, std::nullopt);
        previous.assign(line);
        return true;
    });
    if (fileSize != static_cast<int64_t>(size)) __builtin_trap();

    const auto inputs = AiderFormat::inputEntries(path, 0, std::nullopt);
    // The scan's reading of runs holds to forEachRun: the same runs, the next run's start, the same
    // lines and runs passed over, and the same events and summary of each run.
    std::vector<AiderFormat::Run> general;
    AiderFormat::Skipped generalSkipped, fastSkipped;
    AiderFormat::forEachRun(path, 0, [&](AiderFormat::Run&& run) { general.push_back(std::move(run)); }, &generalSkipped);
    std::size_t read = 0;
    AiderFormat::RunText::forEach(path, 0, [&](const AiderFormat::RunText& run, bool last, std::optional<double> nextStart) {
        if (read >= general.size() || !(run.run() == general[read]) || last != (read + 1 == general.size()))
            __builtin_trap();
        if (!last && nextStart != general[read + 1].start) __builtin_trap();
        const auto a = AiderSession::interpret(run, inputs);
        const auto b = AiderSession::interpret(general[read], inputs);
        if (!(a.events == b.events) || !(a.meta == b.meta)) __builtin_trap();
        AiderSession::RunContext context;
        context.path = path;
        context.cwd = "/fuzz/project";
        context.nativeID = "fuzz";
        context.isLast = last;
        context.fileMtime = 1.7e9;
        if (AiderSession::summary(run, inputs, context) != AiderSession::summary(general[read], inputs, context)) __builtin_trap();
        ++read;
    }, &fastSkipped);
    if (read != general.size() || fastSkipped.longLines != generalSkipped.longLines || fastSkipped.cutRuns != generalSkipped.cutRuns)
        __builtin_trap();
    AiderFormat::forEachRun(path, 0, [&](AiderFormat::Run&& run) {
        (void)AiderFormat::blocks(run.lines);
        const Transcript t = AiderSession::transcript(run, inputs);
        for (size_t i = 0; i < t.items.size(); ++i)
            if (t.items[i].id != static_cast<int64_t>(i)) __builtin_trap();
        AiderSession::RunContext context;
        context.path = path;
        context.cwd = "/fuzz/project";
        context.nativeID = "fuzz";
        context.storageKey = "0|0|" + run.header;
        context.isLast = true;
        context.fileMtime = 1.7e9;
        fuzzing::checkCounts(AiderSession::summary(run, inputs, context), fuzzing::countBound(bytes));
        (void)AiderSession::artifacts(run, inputs, std::string("/fuzz/project"));
    });
    (void)AiderSession::editBlocks(bytes);
    ::unlink(path.c_str());
    return 0;
}

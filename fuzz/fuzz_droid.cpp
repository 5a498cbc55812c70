// Arbitrary bytes as the lines of a Droid session log: through the summary builder, with its stored
// form read back, and the transcript parser. Traps when more open calls are kept than the cap or
// when the folder name of the log decodes to a folder that is not there.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCounts.h"
#include "FuzzLines.h"
#include "Ludrel/Providers/Droid/DroidBuilder.h"
#include "Ludrel/Providers/Droid/DroidTranscriptParser.h"

using namespace ludrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DroidBuilder builder("/nonexistent-droid-fuzz/sessions/-nonexistent-droid-fuzz-p/s1.jsonl", "/nonexistent-droid-fuzz");
    DroidTranscriptParser parser(std::string("model"));
    fuzzing::feedLines(std::string_view(reinterpret_cast<const char*>(data), size), builder, parser);
    if (builder.pending.size() > DroidBuilder::pendingCap || builder.pendingBeyond < 0) __builtin_trap();
    auto summary = builder.summary(std::nullopt, 1.0, static_cast<int64_t>(size), 1.0);
    fuzzing::checkCounts(summary, fuzzing::countBound(std::string_view(reinterpret_cast<const char*>(data), size)));
    if (summary && !builder.cwd && summary->cwd) __builtin_trap();
    return 0;
}

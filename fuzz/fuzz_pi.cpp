// Arbitrary bytes as the lines of a Pi session log: through the summary builder, with its stored
// form read back, and the transcript parser.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCounts.h"
#include "FuzzLines.h"
#include "Ludrel/Providers/Pi/PiBuilder.h"
#include "Ludrel/Providers/Pi/PiTranscriptParser.h"

using namespace ludrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PiBuilder builder("/h/.pi/agent/sessions/--h-p--/2026_p1/child.jsonl", "p1/child", "p1");
    PiTranscriptParser parser;
    fuzzing::feedLines(std::string_view(reinterpret_cast<const char*>(data), size), builder, parser);
    // A sub-agent's log keeps the id its place gave it, whatever its header says.
    auto summary = builder.summary(static_cast<int64_t>(size), 1.0);
    fuzzing::checkCounts(summary, fuzzing::countBound(std::string_view(reinterpret_cast<const char*>(data), size)));
    if (summary && summary->nativeID() != "p1/child") __builtin_trap();
    return 0;
}

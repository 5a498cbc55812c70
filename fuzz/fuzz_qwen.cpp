// Arbitrary bytes as the lines of a Qwen Code subagent's chat log: through the summary builder, with
// its stored form read back, and the transcript parser.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCounts.h"
#include "FuzzLines.h"
#include "Ludrel/Providers/Qwen/QwenBuilder.h"
#include "Ludrel/Providers/Qwen/QwenTranscriptParser.h"

using namespace ludrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QwenBuilder builder("/h/.qwen/projects/-h-p/subagents/s1/agent-1.jsonl", false);
    QwenTranscriptParser parser;
    fuzzing::feedLines(std::string_view(reinterpret_cast<const char*>(data), size), builder, parser);
    auto summary = builder.summary(static_cast<int64_t>(size), 1.0);
    fuzzing::checkCounts(summary, fuzzing::countBound(std::string_view(reinterpret_cast<const char*>(data), size)));
    if (summary && summary->nativeID() != "s1/agent-1") __builtin_trap();
    if (builder.pending.size() > QwenBuilder::pendingCap || builder.pendingWrites.size() > QwenBuilder::pendingWritesCap)
        __builtin_trap();
    return 0;
}

// Arbitrary bytes as the lines of a Claude Code log: through the summary builder (with its stored
// form written and read back half-way, as an incremental scan does) and the transcript parser. The
// builder also reads the same lines as a scan hands them over (complete lines, padded), where it
// reads some records by their members alone; when every line is a JSON object without repeated
// keys, both readings must store the very same state.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCounts.h"
#include "FuzzLines.h"
#include "Ludrel/Providers/Claude/ClaudeBuilder.h"
#include "Ludrel/Providers/Claude/ClaudeTranscriptParser.h"

using namespace ludrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ClaudeBuilder builder("/h/.claude/projects/-h-p/s1/subagents/workflows/w/agent-1.jsonl");
    ClaudeTranscriptParser parser;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    fuzzing::feedLines(input, builder, parser);
    auto summary = builder.summary(static_cast<int64_t>(size));
    fuzzing::checkCounts(summary, fuzzing::countBound(input));
    if (summary && summary->nativeID() != "s1/agent-1") __builtin_trap();

    // The builder above read every line whole (its round trip half-way is checked to store the same
    // bytes), so it is the reference the padded reading is held to.
    ClaudeBuilder scanned("/h/.claude/projects/-h-p/s1/subagents/workflows/w/agent-1.jsonl");
    if (fuzzing::feedAsScanned(input, scanned)) {
        const auto a = ResumeCodec::encode(builder);
        const auto b = ResumeCodec::encode(scanned);
        if (a.has_value() != b.has_value() || (a && a->bytes != b->bytes)) __builtin_trap();
    }
    return 0;
}

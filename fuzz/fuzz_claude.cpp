// Arbitrary bytes as the lines of a Claude Code log: through the summary builder (with its stored
// form written and read back half-way, as an incremental scan does) and the transcript parser.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzLines.h"
#include "Ludrel/Providers/Claude/ClaudeBuilder.h"
#include "Ludrel/Providers/Claude/ClaudeTranscriptParser.h"

using namespace ludrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ClaudeBuilder builder("/h/.claude/projects/-h-p/s1/subagents/workflows/w/agent-1.jsonl");
    ClaudeTranscriptParser parser;
    fuzzing::feedLines(std::string_view(reinterpret_cast<const char*>(data), size), builder, parser);
    auto summary = builder.summary(static_cast<int64_t>(size));
    if (summary && summary->nativeID() != "s1/agent-1") __builtin_trap();
    return 0;
}

// Arbitrary bytes as the lines of a Claude Code log: through the summary builder (with its stored
// form written and read back half-way, as an incremental scan does) and the transcript parser.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Providers/Claude/ClaudeBuilder.h"
#include "Ludrel/Providers/Claude/ClaudeProvider.h"
#include "Ludrel/Providers/Claude/ClaudeTranscriptParser.h"
#include "Ludrel/Util/JSONL.h"

using namespace ludrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ClaudeBuilder builder("/h/.claude/projects/-h-p/s1/subagents/workflows/w/agent-1.jsonl");
    ClaudeTranscriptParser parser;
    size_t start = 0, lines = 0;
    while (start <= bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view line = bytes.substr(start, end - start);
        builder.ingest(line);
        if (auto record = JSONL::object(line)) parser.ingest(*record);
        if (++lines == 3) {
            // What the index keeps between scans must come back as it was.
            if (auto stored = ResumeCodec::encode(builder)) {
                auto back = ResumeCodec::decode<ClaudeBuilder>(stored);
                if (!back) __builtin_trap();
                builder = std::move(*back);
            }
        }
        start = end + 1;
    }
    auto summary = builder.summary(static_cast<int64_t>(size));
    if (summary && summary->nativeID != "s1/agent-1") __builtin_trap();
    Transcript t = parser.transcript();
    for (size_t i = 0; i < t.items.size(); ++i)
        if (t.items[i].id != static_cast<int64_t>(i)) __builtin_trap();
    return 0;
}

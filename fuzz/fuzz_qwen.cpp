// Arbitrary bytes as the lines of a Qwen Code chat log: through the summary builder (its stored form
// written and read back after the third line, as an incremental scan does) and the transcript
// parser.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Providers/Qwen/QwenBuilder.h"
#include "Ludrel/Providers/Qwen/QwenTranscriptParser.h"
#include "Ludrel/Util/JSONL.h"

using namespace ludrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    QwenBuilder builder("/h/.qwen/projects/-h-p/subagents/s1/agent-1.jsonl", false);
    QwenTranscriptParser parser;
    size_t start = 0, lines = 0;
    while (start <= bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view line = bytes.substr(start, end - start);
        builder.ingest(line);
        if (auto record = JSONL::object(line)) parser.ingest(*record);
        if (++lines == 3) {
            if (auto stored = ResumeCodec::encode(builder)) {
                auto back = ResumeCodec::decode<QwenBuilder>(stored);
                if (!back) __builtin_trap();
                builder = std::move(*back);
            }
        }
        start = end + 1;
    }
    auto summary = builder.summary(static_cast<int64_t>(size), 1.0);
    if (summary && summary->nativeID != "s1/agent-1") __builtin_trap();
    if (builder.pending.size() > QwenBuilder::pendingCap || builder.pendingWrites.size() > QwenBuilder::pendingWritesCap)
        __builtin_trap();
    Transcript t = parser.transcript();
    for (size_t i = 0; i < t.items.size(); ++i)
        if (t.items[i].id != static_cast<int64_t>(i)) __builtin_trap();
    return 0;
}

// Arbitrary bytes as the lines of a Pi session log: through the summary builder (its stored form
// written and read back after the third line, as an incremental scan does) and the transcript
// parser.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Providers/Pi/PiBuilder.h"
#include "Ludrel/Providers/Pi/PiTranscriptParser.h"
#include "Ludrel/Util/JSONL.h"

using namespace ludrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    PiBuilder builder("/h/.pi/agent/sessions/--h-p--/2026_p1/child.jsonl", "p1/child", "p1");
    PiTranscriptParser parser;
    size_t start = 0, lines = 0;
    while (start <= bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view line = bytes.substr(start, end - start);
        builder.ingest(line);
        if (auto record = JSONL::object(line)) parser.ingest(*record);
        if (++lines == 3) {
            if (auto stored = ResumeCodec::encode(builder)) {
                auto back = ResumeCodec::decode<PiBuilder>(stored);
                if (!back) __builtin_trap();
                builder = std::move(*back);
            }
        }
        start = end + 1;
    }
    // A sub-agent's log keeps the id its place gave it, whatever its header says.
    auto summary = builder.summary(static_cast<int64_t>(size), 1.0);
    if (summary && summary->nativeID != "p1/child") __builtin_trap();
    Transcript t = parser.transcript();
    for (size_t i = 0; i < t.items.size(); ++i)
        if (t.items[i].id != static_cast<int64_t>(i)) __builtin_trap();
    return 0;
}

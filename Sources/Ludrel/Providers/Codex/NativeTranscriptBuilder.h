#pragma once
// The transcript builder of the line parsers fed straight from the JSON layer (Codex, Qwen): the
// core TranscriptBuilder with the same caps (4000 characters for tool calls, results and tool
// input, 24000 for everything else). Our strings are always contiguous UTF-8, so no copy is needed
// before capping.

#include <string_view>

#include "Ludrel/Model/Transcript.h"

namespace ludrel {

struct NativeTranscriptBuilder {
    TranscriptBuilder inner;

    // Appends an item and returns its index, which is also its id.
    int64_t add(TranscriptItem::Kind kind, std::string_view text, TranscriptBuilder::Details details = {}) {
        return inner.add(kind, text, std::move(details));
    }
};

}  // namespace ludrel

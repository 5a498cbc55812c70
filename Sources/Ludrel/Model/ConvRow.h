#pragma once
// One display row of a transcript: its main item, the tool result joined to a call, whether a reply
// starts a new model, and the row's folded search text. Built by ConvRowsBuilder.

#include <cstdint>
#include <optional>
#include <string>

#include "Ludrel/Model/Transcript.h"

namespace ludrel {

struct ConvRow {
    int64_t id = 0;  // the main item's index in its transcript
    TranscriptItem item;
    std::optional<TranscriptItem> result;  // the result joined to a tool call
    bool showModel = false;
    std::string haystack;  // folded search text

    bool operator==(const ConvRow&) const = default;
};

}  // namespace ludrel

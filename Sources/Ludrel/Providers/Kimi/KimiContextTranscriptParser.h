#pragma once
// The transcript of a Kimi message log ("context.jsonl"), line by line, for a transcript cursor:
// user messages (with their images), the assistant's thinking and text parts and its tool calls,
// and tool results. The log holds no times or token counts, so no item has them; calls and results
// are not paired here, both carry the call's id.

#include <optional>
#include <string>

#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel {

class KimiContextTranscriptParser {
public:
    KimiContextTranscriptParser() = default;
    explicit KimiContextTranscriptParser(std::optional<std::string> model) : model_(std::move(model)) {}

    void ingest(const JSONObject& message);
    Transcript transcript() const& { return b_.build(); }
    Transcript transcript() && { return std::move(b_).build(); }

private:
    std::optional<std::string> model_;
    TranscriptBuilder b_;
};

}  // namespace ludrel

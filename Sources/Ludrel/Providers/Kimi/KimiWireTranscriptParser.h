#pragma once
// The transcript of a Kimi event log, line by line, for a transcript cursor: each record's events
// go straight into the renderer, so a resumed read renders only the events of the lines appended
// since. The older form's call whose argument pieces may still arrive stays open in the parser (and
// so in the cursor) and is shown, with the text received so far, only in the transcript handed out.

#include <optional>
#include <string>

#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Providers/Kimi/KimiEvents.h"
#include "Ludrel/Providers/Kimi/KimiRenderer.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel {

class KimiWireTranscriptParser {
public:
    KimiWireTranscriptParser() = default;
    explicit KimiWireTranscriptParser(std::optional<std::string> model) : renderer_(std::move(model)) {}

    void ingest(const JSONObject& record);
    Transcript transcript() const&;
    Transcript transcript() &&;

private:
    KimiRenderer renderer_;
    std::optional<KimiCall> open_;
};

}  // namespace ludrel

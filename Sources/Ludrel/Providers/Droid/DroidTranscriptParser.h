#pragma once
// Turns the records of one Droid session log into its Transcript: prompts (without the system
// reminders Droid wraps around injected context), replies, thinking, tool calls with their results,
// images and compactions. Droid records no tokens per message, so no item carries any.
//
// A plain value: the transcript driver (ResumableJSONL) keeps a copy in the cursor, so a refresh of
// an open session parses only the lines appended since the last read.

#include <optional>
#include <string>

#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel {

class DroidTranscriptParser {
public:
    static constexpr std::string_view tokenNote = "Droid records token usage per session only (settings.json), not per message.";

    DroidTranscriptParser() = default;
    // `model` is shown on every reply, thinking block and tool call.
    explicit DroidTranscriptParser(std::optional<std::string> model);

    // Folds one record into the transcript. Never fails.
    void ingest(const JSONObject& record);
    Transcript transcript() const& { return b.build(); }
    Transcript transcript() && { return std::move(b).build(); }

    std::optional<std::string> model;
    TranscriptBuilder b;

private:
    void user(const JSONValue* content, std::optional<double> at);
    void assistant(const JSONValue* content, std::optional<double> at);
};

}  // namespace ludrel

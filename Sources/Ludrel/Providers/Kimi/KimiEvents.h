#pragma once
// The events of a Kimi event log ("wire.jsonl"), in file order: what the transcript and the
// written files are made from. Both record forms are read: the older one, whose tool call arrives
// as a "ToolCall" followed by "ToolCallPart" pieces of its argument text (the call stays open until
// the next older-form record of another kind, or the end of the log), and the Kimi Code one, whose
// "tool.call" loop events come whole and never touch the open call.
//
// The rules never fail on bad input: a value of the wrong type counts as missing and takes its
// default; only an unreadable file throws.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Model/Usage.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel {

// One tool call.
struct KimiCall {
    std::string id;             // empty when the record gives none
    std::string name = "tool";  // "tool" when the record gives none
    std::string args;           // as logged (older form), or pretty JSON (Kimi Code form)
    std::optional<double> at;   // the time of the record that opened the call
    bool operator==(const KimiCall&) const = default;
};

struct KimiEvent {
    enum class Kind { prompt, text, think, call, result, usage, system, model };
    Kind kind = Kind::system;
    // The prompt's, chunk's, result's, notice's text, or the model's name.
    std::string text;
    std::optional<double> at;           // none for model events
    std::vector<TranscriptImage> images;  // prompt
    KimiCall call;                      // call
    std::optional<std::string> id;      // result: the call it answers
    bool isError = false;               // result
    TokenUsage tokens;                  // usage
    bool operator==(const KimiEvent&) const = default;
};

namespace KimiEvents {

using Emit = std::function<void(KimiEvent&&)>;

// Folds one record: the events it makes go to `emit`, in order; `open` is the older form's open
// call, read and replaced (an older-form record of another kind than "ToolCallPart" emits it first).
void apply(const JSONObject& record, std::optional<KimiCall>& open, const Emit& emit);
// Emits the open call, if any, and clears it.
void flush(std::optional<KimiCall>& open, const Emit& emit);

// Every event of the log, the call still open at its end included. Throws the std::system_error of
// the line reader when the log cannot be read.
std::vector<KimiEvent> read(const std::string& path);

// The text of a tool's output: a text as it is; of an array, its text parts' texts, its text
// elements and "[image]" for image parts, joined with "\n"; "" otherwise.
std::string outputText(const JSONValue* value);
// The images among an array of content parts, with ids "img<position in the array>": inline
// "data:" addresses with their data, anything else as a placeholder noted "image".
std::vector<TranscriptImage> images(const JSONValue* value);

}  // namespace KimiEvents

}  // namespace ludrel

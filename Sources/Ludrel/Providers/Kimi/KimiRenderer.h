#pragma once
// Turns Kimi events, one at a time, into transcript items: prompts with their images, thinking and
// answer text gathered from the chunks of one step (thinking first), tool calls with their summary
// and input, results, notices, and each model step's token usage on the first item the step made
// (or on a "Model call (no output)" notice when it made none).
//
// A plain value: the wire transcript parser keeps one in its cursor and feeds it only the events of
// new lines, so following a live session costs the new lines, not the whole log. The chunks of a
// step still streaming are pending; `finish` emits them without changing the renderer.

#include <cstdint>
#include <optional>
#include <string>

#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Providers/Kimi/KimiEvents.h"

namespace ludrel {

class KimiRenderer {
public:
    KimiRenderer() = default;
    explicit KimiRenderer(std::optional<std::string> model) : model_(std::move(model)) {}

    void add(const KimiEvent& e);
    // The transcript with the pending thinking and answer emitted.
    Transcript finish() const&;
    Transcript finish() &&;

private:
    void flush();
    void emitThinking();
    void noteStepItem(int64_t item);

    TranscriptBuilder b_;
    std::optional<std::string> model_;
    std::string answer_;
    std::optional<double> answerAt_;
    std::string thinking_;
    std::optional<double> thinkingAt_;
    // The first item of the model step under way.
    std::optional<int64_t> stepFirst_;
};

}  // namespace ludrel

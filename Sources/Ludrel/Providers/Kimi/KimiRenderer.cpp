/*
 * Gathers streamed chunks into pending thinking and answer texts and emits them as items when an
 * event of another kind closes them. Nearly every branch of `add` therefore starts with `flush`,
 * which keeps items in log order. `stepFirst_` links a step's items to the usage event that ends
 * it: it is set by the first item, read by usage, and cleared by usage or a prompt.
 */
#include "Ludrel/Providers/Kimi/KimiRenderer.h"

#include "Ludrel/Providers/Kit/PromptFilter.h"
#include "Ludrel/Providers/Kit/ToolSummary.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

using Kind = TranscriptItem::Kind;

void KimiRenderer::noteStepItem(int64_t item) {
    if (!stepFirst_) stepFirst_ = item;
}

void KimiRenderer::emitThinking() {
    const std::string_view t = TextClean::trim(thinking_);
    // The view points into `thinking_`, so the text is cleared after the item is added. Blank text
    // makes no item but is cleared too.
    if (!t.empty()) noteStepItem(b_.add(Kind::thinking, t, {.at = thinkingAt_, .model = model_}));
    thinking_.clear();
    thinkingAt_.reset();
}

void KimiRenderer::flush() {
    emitThinking();
    const std::string_view t = TextClean::trim(answer_);
    if (!t.empty()) noteStepItem(b_.add(Kind::assistant, t, {.at = answerAt_, .model = model_}));
    answer_.clear();
    answerAt_.reset();
}

void KimiRenderer::add(const KimiEvent& e) {
    switch (e.kind) {
    case KimiEvent::Kind::prompt: {
        flush();
        // Usage that arrives after a prompt must not land on an item from before it, so this
        // happens even when the prompt itself is then dropped.
        stepFirst_.reset();
        if (!PromptFilter::isReal(e.text) && e.images.empty()) return;
        // Kimi numbers a prompt's images within the prompt; the item's id makes them unique.
        std::vector<TranscriptImage> images = e.images;
        // Taken after `flush`, which may add items: with 4 items present, image "1" becomes "4-1".
        const std::string prefix = std::to_string(b_.items().size()) + "-";
        for (TranscriptImage& image : images) image.id = prefix + image.id;
        b_.add(Kind::user, e.text, {.at = e.at, .images = std::move(images)});
        return;
    }
    case KimiEvent::Kind::text:
        // Closes the thinking but leaves the answer open. The chunks think A, text B, think C,
        // text D thus give thinking A, thinking C and one answer BD, stamped with B's time.
        if (!thinking_.empty()) emitThinking();
        if (!answerAt_) answerAt_ = e.at;
        answer_ += e.text;
        return;
    case KimiEvent::Kind::think:
        if (!thinkingAt_) thinkingAt_ = e.at;
        thinking_ += e.text;
        return;
    case KimiEvent::Kind::call: {
        flush();
        std::optional<JSONValue> input = JSONText::parse(e.call.args);
        std::string shown = input ? JSONText::pretty(*input) : e.call.args;
        // Arguments that do not parse are shown raw and summarised as a plain JSON string.
        if (!input) input = JSONValue(e.call.args);
        noteStepItem(b_.add(Kind::toolCall, "",
                            {.at = e.call.at,
                             .model = model_,
                             .toolName = e.call.name,
                             .toolCallID = e.call.id.empty() ? std::nullopt : std::optional<std::string>(e.call.id),
                             .toolInput = std::move(shown),
                             .toolSummary = ToolSummary::describe(e.call.name, input)}));
        return;
    }
    case KimiEvent::Kind::result:
        flush();
        // Not noted as a step item, so usage never lands on a result.
        b_.add(Kind::toolResult, e.text, {.at = e.at, .toolCallID = e.id, .isError = e.isError});
        return;
    case KimiEvent::Kind::usage:
        flush();
        // The flush has already turned pending text into items, so this notice appears just for a
        // step that made none.
        if (!stepFirst_) stepFirst_ = b_.add(Kind::system, "Model call (no output)", {.at = e.at, .model = model_});
        b_.attachTokens(e.tokens, *stepFirst_);
        stepFirst_.reset();
        return;
    case KimiEvent::Kind::system:
        flush();
        b_.add(Kind::system, e.text, {.at = e.at});
        return;
    case KimiEvent::Kind::model:
        model_ = e.text;
        return;
    }
}

// Works on a copy, so the chunks still pending here can go on growing.
Transcript KimiRenderer::finish() const& { return KimiRenderer(*this).finish(); }

Transcript KimiRenderer::finish() && {
    flush();
    return std::move(b_).build();
}

}  // namespace ludrel

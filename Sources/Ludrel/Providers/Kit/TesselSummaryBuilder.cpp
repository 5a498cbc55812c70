/*
 * Folds a session's events into running totals, keeping a little state for the turn now open. A
 * counted prompt closes the turn before it and starts another; events of the agent extend the open
 * turn and book their tokens as they arrive. The active span, and the request of a turn without
 * tokens, are booked when the turn closes, so the last turn is missing from the totals until apply
 * closes it.
 */
#include "Ludrel/Providers/Kit/TesselSummaryBuilder.h"

#include "Ludrel/Providers/Kit/PromptFilter.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Util/Text.h"

#include <algorithm>
#include <cmath>

namespace ludrel {

namespace {

// A time that is not a finite number is no time: it would poison every comparison after it.
std::optional<double> tesselEventTime(const TesselEvent& event) {
    if (event.at && std::isfinite(*event.at)) return event.at;
    return std::nullopt;
}

}  // namespace

TesselSummaryBuilder::TesselSummaryBuilder(std::optional<std::string> defaultModel)
    : defaultModel(std::move(defaultModel)) {}

void TesselSummaryBuilder::ingest(const TesselEvent& event) {
    const std::optional<double> at = tesselEventTime(event);
    // Ahead of the switch, so events that return early, such as injected prompts, still pass their
    // time on.
    touch(at);

    switch (event.kind) {
        case TesselEvent::Kind::user: {
            if (event.injected) return;
            // A text the filter rejects still opens a turn when an image came with it.
            if (!PromptFilter::isReal(event.text) && event.imageCount() == 0) return;
            // Has to come before turnStart and turnLast are overwritten, since the old turn's span
            // is read from them.
            closeTurn();
            notePrompt(event.text, at);
            turnStart = at;
            turnLast = at;
            endedOnAssistant = false;
            pending = false;
            return;
        }
        case TesselEvent::Kind::assistant:
            touchTurn(event, at);
            if (!TextClean::trim(event.text).empty()) {
                noteMessage();
                endedOnAssistant = true;
                pending = false;
            }
            return;
        case TesselEvent::Kind::thinking:
        case TesselEvent::Kind::subagent:
            touchTurn(event, at);
            return;
        case TesselEvent::Kind::tool: {
            if (event.resultOnly) return;
            touchTurn(event, at);
            noteTool(event.toolName);
            noteMessage();
            if (event.toolStatus == TesselEvent::ToolStatus::error) noteToolError();
            if (TesselRender::webSearchTools().count(event.toolName)) noteWebSearches();
            if (TesselRender::webFetchTools().count(event.toolName)) noteWebFetches();
            pending = event.toolStatus == TesselEvent::ToolStatus::pending;
            endedOnAssistant = false;
            // A failed call changed no file (the files view leaves it out too).
            if (event.toolStatus != TesselEvent::ToolStatus::error)
                for (const TesselFileOp* file : event.fileOps())
                    if (file->op != TesselFileOp::Op::read) noteFile(file->path);
            return;
        }
        case TesselEvent::Kind::system:
            return;
    }
}

void TesselSummaryBuilder::touchTurn(const TesselEvent& event, std::optional<double> at) {
    turnActive = true;
    // Moves forward only: times 10, 30, 20 leave 30, so an event out of order cannot shorten the
    // span.
    if (at && (!turnLast || *turnLast < *at)) turnLast = at;
    if (!turnModel) turnModel = event.model;
    std::optional<TokenUsage> tokens = event.chargedTokens();
    if (!tokens) return;
    // The event's own model wins, then the first one named in this turn, then the default.
    std::optional<std::string> model = event.model ? event.model : turnModel ? turnModel : defaultModel;
    std::optional<double> when = at ? at : turnStart;
    usage.add(*tokens, model, when, std::nullopt, true);
    turnHadUsage = true;
}

void TesselSummaryBuilder::closeTurn() {
    if (turnActive) {
        if (turnStart && turnLast && *turnLast > *turnStart)
            activity.addSpan(*turnStart, std::min(*turnLast, *turnStart + turnSpanCap));
        if (!turnHadUsage) {
            std::optional<std::string> model = turnModel ? turnModel : defaultModel;
            // Zero tokens still register a request, dated by the prompt or, when its time is
            // unknown, by the latest agent event.
            if (model) usage.add(TokenUsage::zero, model, turnStart ? turnStart : turnLast, std::nullopt, true);
        }
    }
    turnStart.reset();
    turnLast.reset();
    turnModel.reset();
    turnHadUsage = false;
    // With this cleared, closing again books nothing, so a second apply does not book the turn
    // twice.
    turnActive = false;
}

void TesselSummaryBuilder::apply(SessionSummary& summary) {
    closeTurn();
    SessionTally::apply(summary);
    summary.pendingToolCall = pending;
    summary.endedOnAssistant = endedOnAssistant;
}

}  // namespace ludrel

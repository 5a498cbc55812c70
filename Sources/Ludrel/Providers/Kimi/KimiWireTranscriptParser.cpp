/*
 * Passes each record's events through KimiEvents into the renderer; the const `transcript` closes
 * the open call on a copy, so this parser can still take its later pieces.
 */
#include "Ludrel/Providers/Kimi/KimiWireTranscriptParser.h"

namespace ludrel {

void KimiWireTranscriptParser::ingest(const JSONObject& record) {
    KimiEvents::apply(record, open_, [this](KimiEvent&& e) { renderer_.add(e); });
}

Transcript KimiWireTranscriptParser::transcript() const& { return KimiWireTranscriptParser(*this).transcript(); }

Transcript KimiWireTranscriptParser::transcript() && {
    KimiEvents::flush(open_, [this](KimiEvent&& e) { renderer_.add(e); });
    return std::move(renderer_).finish();
}

}  // namespace ludrel

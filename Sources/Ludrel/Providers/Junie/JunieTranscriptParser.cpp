/*
 * Turns the events folded so far into a transcript through the shared renderer.
 */
#include "Ludrel/Providers/Junie/JunieTranscriptParser.h"

#include "Ludrel/Providers/Kit/TesselRender.h"

namespace ludrel {

Transcript JunieTranscriptParser::transcript() const { return TesselRender::transcript(fold_.events()); }

}  // namespace ludrel

#pragma once
// The line parser of a Junie command-line transcript, driven by ResumableJSONL so that a growing log
// is read from where the last read stopped. Its state is the event log's own fold: a later line can
// still replace or switch on a slot made before the cursor (a repeated request or step, a prompt
// committed to history), and a log read in pieces gives the transcript of one whole read.

#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Providers/Junie/JunieStore.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel {

class JunieTranscriptParser {
public:
    void ingest(const JSONObject& record) { fold_.ingest(record); }
    // The active events rendered; no notes, no token counts on the items.
    Transcript transcript() const;

private:
    JunieStore::Fold fold_;
};

}  // namespace ludrel

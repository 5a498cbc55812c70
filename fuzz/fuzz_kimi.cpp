// Arbitrary bytes as the lines of a Kimi event log and of a message log: through the summary
// builder, with its stored form read back, and both transcript parsers; each object line also
// through the message-log step, the event decoder (whose calls and results must render as the
// wire parser rendered them) and the resume record's decoder.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCounts.h"
#include "FuzzLines.h"
#include "Ludrel/Providers/Kimi/KimiContext.h"
#include "Ludrel/Providers/Kimi/KimiContextTranscriptParser.h"
#include "Ludrel/Providers/Kimi/KimiEvents.h"
#include "Ludrel/Providers/Kimi/KimiRender.h"
#include "Ludrel/Providers/Kimi/KimiResume.h"
#include "Ludrel/Providers/Kimi/KimiWireTranscriptParser.h"

using namespace ludrel;

namespace {

struct Both {
    KimiWireTranscriptParser wire{std::string("k2")};
    KimiContextTranscriptParser context{std::string("k2")};
    void ingest(const JSONObject& o) {
        wire.ingest(o);
        context.ingest(o);
    }
    Transcript transcript() const {
        Transcript c = context.transcript();
        for (size_t i = 0; i < c.items.size(); ++i)
            if (c.items[i].id != static_cast<int64_t>(i)) __builtin_trap();
        return wire.transcript();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    KimiBuilder builder("/h/.kimi/sessions/wd/s/wire.jsonl", "s", std::nullopt, "/w", "k2");
    KimiBuilder messages("/h/.kimi/sessions/wd/s/context.jsonl", "s", std::nullopt, "/w", "k2");
    Both parsers;
    std::vector<KimiEvent> events;
    std::optional<KimiCall> open;
    fuzzing::feedLines(bytes, builder, parsers, [&](const JSONObject& o) {
        KimiEvents::apply(o, open, [&](KimiEvent&& e) { events.push_back(std::move(e)); });
        if (auto view = JSONLine::parse(JSONText::compact(JSONValue(o)), false)) KimiContext::ingest(messages, *view);
    });
    KimiEvents::flush(open, [&](KimiEvent&& e) { events.push_back(std::move(e)); });
    // The whole-log path and the line parser render the same transcript.
    if (KimiRender::transcript(events, std::string("k2")) != parsers.wire.transcript()) __builtin_trap();
    (void)KimiRender::artifacts(events, std::string("/w"));
    if (builder.pending.size() > KimiBuilder::pendingCap) __builtin_trap();
    const int64_t bound = fuzzing::countBound(bytes);
    fuzzing::checkCounts(builder.summary(static_cast<int64_t>(size), 1.0), bound);
    fuzzing::checkCounts(messages.summary(static_cast<int64_t>(size), 1.0), bound);
    // The bytes as a stored resume record: decoded strictly or refused, never a crash.
    (void)ResumeCodec::decode<KimiResume>(bytes);
    return 0;
}

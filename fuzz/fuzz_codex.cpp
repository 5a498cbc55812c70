// Fuzzes the Codex record readers: the rollout walker, the summary builder with its stored form
// (written and read back half-way, as an incremental scan does), the transcript parser and the
// patch-envelope parser, on arbitrary bytes split into lines. The builder also reads the same lines
// as a scan hands them over (complete lines, padded), where it skims records by their first
// members; when every line is a JSON object without repeated keys, both readings must store the
// very same state.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCounts.h"
#include "FuzzLines.h"
#include "Ludrel/Providers/Codex/CodexBuilder.h"
#include "Ludrel/Providers/Codex/CodexPatch.h"
#include "Ludrel/Providers/Codex/CodexText.h"
#include "Ludrel/Providers/Codex/CodexTools.h"
#include "Ludrel/Providers/Codex/CodexTranscriptParser.h"

using namespace ludrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);

    // Patch envelopes and header paths take any text.
    auto files = CodexPatch::parse(input);
    (void)CodexPatch::paths(files);
    (void)CodexPatch::headerPaths(input);
    (void)CodexTools::extractPatch(input);
    (void)CodexTools::exitCodeHeader(input);
    (void)CodexTools::patchFailed(input, false);
    (void)CodexText::prompt(input);
    (void)CodexTools::resolve(input, std::string("/w"));

    CodexBuilder builder("/h/.codex/sessions/rollout-x.jsonl", false);
    CodexTranscriptParser parser;
    fuzzing::feedLines(input, builder, parser, [](const JSONObject& record) {
        if (auto v = record.find("payload")) {
            if (auto o = v->object()) {
                (void)CodexTools::output(o->find("output"));
                (void)CodexPatch::structured(o->dict("changes"));
                (void)CodexText::imagesOfEvent(*o);
                (void)CodexText::imagesOfItem(*o);
            }
        }
    });

    // The builder above read every line whole (its round trip half-way is checked to store the
    // same bytes), so it is the reference the skimming reading is held to.
    CodexBuilder scanned("/h/.codex/sessions/rollout-x.jsonl", false);
    if (fuzzing::feedAsScanned(input, scanned)) {
        const auto a = ResumeCodec::encode(builder);
        const auto b = ResumeCodec::encode(scanned);
        if (a.has_value() != b.has_value() || (a && a->bytes != b->bytes)) __builtin_trap();
    }
    const int64_t bound = fuzzing::countBound(input);
    fuzzing::checkCounts(builder.summary(static_cast<int64_t>(size), 1.0), bound);
    fuzzing::checkCounts(scanned.summary(static_cast<int64_t>(size), 1.0), bound);
    return 0;
}

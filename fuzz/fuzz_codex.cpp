// Fuzzes the Codex record readers: the rollout walker, the summary builder with its stored form
// (written and read back half-way, as an incremental scan does), the transcript parser and the
// patch-envelope parser, on arbitrary bytes split into lines.

#include <cstddef>
#include <cstdint>
#include <string_view>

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
    (void)builder.summary(static_cast<int64_t>(size), 1.0);
    return 0;
}

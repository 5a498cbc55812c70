// Fuzzes the Codex record readers: the rollout walker, the summary builder with its stored form,
// the transcript parser and the patch-envelope parser, on arbitrary bytes split into lines.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Ludrel/Providers/Codex/CodexBuilder.h"
#include "Ludrel/Providers/Codex/CodexPatch.h"
#include "Ludrel/Providers/Codex/CodexText.h"
#include "Ludrel/Providers/Codex/CodexTools.h"
#include "Ludrel/Providers/Codex/CodexTranscriptParser.h"
#include "Ludrel/Util/Coding.h"
#include "Ludrel/Util/JSONL.h"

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
    size_t pos = 0;
    while (pos <= input.size()) {
        size_t nl = input.find('\n', pos);
        std::string_view line = input.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        builder.ingest(line);
        if (auto obj = JSONL::object(line)) {
            parser.ingest(*obj);
            if (auto v = obj->find("payload")) {
                if (auto o = v->object()) {
                    (void)CodexTools::output(o->find("output"));
                    (void)CodexPatch::structured(o->dict("changes"));
                    (void)CodexText::imagesOfEvent(*o);
                    (void)CodexText::imagesOfItem(*o);
                }
            }
        }
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    (void)parser.transcript();
    (void)builder.summary(static_cast<int64_t>(size), 1.0);
    // The stored form must read back whatever the builder holds (compared as records: one binary
    // encoding per run is enough to go through the file format).
    const Coded record = encodeRecord(builder);
    CodexBuilder back = decodeRecord<CodexBuilder>(Plist::fromBinary(Plist::toBinary(record)));
    if (!(encodeRecord(back) == record)) __builtin_trap();
    return 0;
}

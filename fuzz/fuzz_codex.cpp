// Fuzzes the Codex record readers: the rollout walker, the summary builder with its stored form
// (written and read back half-way, as an incremental scan does), the transcript parser and the
// patch-envelope parser, on arbitrary bytes split into lines. The builder also reads the same lines
// as a scan hands them over (complete lines, padded), where it skims records by their first
// members; when every line is a JSON object without repeated keys, both readings must store the
// very same state.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzLines.h"
#include "Ludrel/Providers/Codex/CodexBuilder.h"
#include "Ludrel/Providers/Codex/CodexPatch.h"
#include "Ludrel/Providers/Codex/CodexText.h"
#include "Ludrel/Providers/Codex/CodexTools.h"
#include "Ludrel/Providers/Codex/CodexTranscriptParser.h"
#include "Ludrel/Util/JSONView.h"

using namespace ludrel;

namespace {

bool repeatsKeys(JSONView v) {
    bool repeats = false;
    if (v.isObject()) {
        std::vector<std::string_view> keys;
        v.eachMember([&](std::string_view key, JSONView value) {
            keys.push_back(key);
            repeats = repeats || repeatsKeys(value);
        });
        std::sort(keys.begin(), keys.end());
        repeats = repeats || std::adjacent_find(keys.begin(), keys.end()) != keys.end();
    } else if (v.isArray()) {
        v.eachElement([&](JSONView x) { repeats = repeats || repeatsKeys(x); });
    }
    return repeats;
}

// The lines as LogScan hands them to a builder: complete lines padded, the unfinished last one whole.
// True when every non-empty line is a JSON object without repeated keys.
bool feedAsScanned(std::string_view bytes, CodexBuilder& builder) {
    bool clean = true;
    std::string padded;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find('\n', start);
        const std::string_view line = bytes.substr(start, (end == std::string_view::npos ? bytes.size() : end) - start);
        if (!line.empty()) {
            const auto parsed = JSONLine::parse(line, false);
            if (!parsed || repeatsKeys(*parsed)) clean = false;
            if (end == std::string_view::npos) {
                builder.ingest(line);
            } else {
                padded.assign(line);
                padded.append(JSONText::kPadding, '\0');
                builder.ingestPadded(std::string_view(padded.data(), line.size()));
            }
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return clean;
}

}  // namespace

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
    if (feedAsScanned(input, scanned)) {
        const auto a = ResumeCodec::encode(builder);
        const auto b = ResumeCodec::encode(scanned);
        if (a.has_value() != b.has_value() || (a && a->bytes != b->bytes)) __builtin_trap();
    }
    (void)builder.summary(static_cast<int64_t>(size), 1.0);
    (void)scanned.summary(static_cast<int64_t>(size), 1.0);
    return 0;
}

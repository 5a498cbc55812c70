#pragma once
// The loop the line-log fuzz targets share: arbitrary bytes split at line feeds, each line fed to a
// summary builder and, when it is a JSON object, to a transcript parser. After the third line the
// builder's stored form is written and read back, and reading goes on with what came back, as an
// incremental scan resumes from the index. Traps when the stored form does not read back as it was
// or the transcript's item ids are not their positions.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/JSONView.h"

namespace fuzzing {

// The builder's stored form read back in its place, as a resumed scan does. Traps unless the bytes
// decode and the decoded builder stores the very same bytes (no field lost or changed on the way).
// Both directions go straight between the builder and the bytes, as the index does.
template <class Builder>
void roundTrip(Builder& builder) {
    const auto stored = ludrel::ResumeCodec::encode(builder);
    if (!stored) return;
    auto back = ludrel::ResumeCodec::decode<Builder>(stored->bytes);
    if (!back) __builtin_trap();
    const auto again = ludrel::ResumeCodec::encode(*back);
    if (!again || again->bytes != stored->bytes) __builtin_trap();
    builder = std::move(*back);
}

struct NoRecordCheck {
    void operator()(const ludrel::JSONObject&) const {}
};

// `onRecord` is also given each line that is a JSON object, for the reader's own helpers.
template <class Builder, class Parser, class OnRecord = NoRecordCheck>
void feedLines(std::string_view bytes, Builder& builder, Parser& parser, OnRecord onRecord = {}) {
    size_t start = 0, lines = 0;
    while (start <= bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view line = bytes.substr(start, end - start);
        builder.ingest(line);
        if (auto record = ludrel::JSONL::object(line)) {
            parser.ingest(*record);
            onRecord(*record);
        }
        if (++lines == 3) roundTrip(builder);
        start = end + 1;
    }
    const ludrel::Transcript t = parser.transcript();
    for (size_t i = 0; i < t.items.size(); ++i)
        if (t.items[i].id != static_cast<int64_t>(i)) __builtin_trap();
}

// Whether a parsed value holds an object with a key written twice, at any depth.
inline bool repeatsKeys(ludrel::JSONView v) {
    bool repeats = false;
    if (v.isObject()) {
        std::vector<std::string_view> keys;
        v.eachMember([&](std::string_view key, ludrel::JSONView value) {
            keys.push_back(key);
            repeats = repeats || repeatsKeys(value);
        });
        std::sort(keys.begin(), keys.end());
        repeats = repeats || std::adjacent_find(keys.begin(), keys.end()) != keys.end();
    } else if (v.isArray()) {
        v.eachElement([&](ludrel::JSONView x) { repeats = repeats || repeatsKeys(x); });
    }
    return repeats;
}

// The lines as LogScan hands them to a builder: complete lines padded (where a builder reads some
// records by their members alone), the unfinished last one whole. True when every non-empty line is
// a JSON object without repeated keys: then the builder must store what the full parse of every
// line stores.
template <class Builder>
bool feedAsScanned(std::string_view bytes, Builder& builder) {
    bool clean = true;
    std::string padded;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find('\n', start);
        const std::string_view line = bytes.substr(start, (end == std::string_view::npos ? bytes.size() : end) - start);
        if (!line.empty()) {
            const auto parsed = ludrel::JSONLine::parse(line, false);
            if (!parsed || repeatsKeys(*parsed)) clean = false;
            if (end == std::string_view::npos) {
                builder.ingest(line);
            } else {
                padded.assign(line);
                padded.append(ludrel::JSONText::kPadding, '\0');
                builder.ingestPadded(std::string_view(padded.data(), line.size()));
            }
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return clean;
}

}  // namespace fuzzing

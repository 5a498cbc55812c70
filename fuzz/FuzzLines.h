#pragma once
// The loop the line-log fuzz targets share: arbitrary bytes split at line feeds, each line fed to a
// summary builder and, when it is a JSON object, to a transcript parser. After the third line the
// builder's stored form is written and read back, and reading goes on with what came back, as an
// incremental scan resumes from the index. Traps when the stored form does not read back as it was
// or the transcript's item ids are not their positions.

#include <algorithm>
#include <cstdint>
#include <optional>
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

// The key a full parse reads from a key written as `raw` (between its quotes): escapes undone and
// bytes that are not UTF-8 repaired, as the reading of the whole line does them.
inline std::optional<std::string> keyAsRead(std::string_view raw) {
    const auto value = ludrel::JSONText::parse(ludrel::JSONL::repairUTF8("\"" + std::string(raw) + "\""));
    if (!value || !value->string()) return std::nullopt;
    return *value->string();
}

// Whether a line that parses holds an object with a key written twice, at any depth, keys compared
// as the full parse reads them. Found in the written bytes: a line that only parses once repaired
// (bytes that are not UTF-8, texts only the lenient reader takes) is read from its loose tree, which
// keeps one member of each key. A key that cannot be read alone counts as repeated.
inline bool repeatsKeys(std::string_view line) {
    std::vector<std::vector<std::string>> open;  // the keys of each open object or array
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '{' || c == '[') {
            open.emplace_back();
        } else if (c == '}' || c == ']') {
            if (open.empty()) return true;
            std::vector<std::string>& keys = open.back();
            std::sort(keys.begin(), keys.end());
            if (std::adjacent_find(keys.begin(), keys.end()) != keys.end()) return true;
            open.pop_back();
        } else if (c == '"') {
            size_t end = i + 1;
            while (end < line.size() && line[end] != '"') end += line[end] == '\\' ? 2 : 1;
            if (end >= line.size()) return true;
            size_t next = end + 1;
            while (next < line.size() && (line[next] == ' ' || line[next] == '\t' || line[next] == '\n' || line[next] == '\r'))
                ++next;
            if (next < line.size() && line[next] == ':' && !open.empty()) {
                auto key = keyAsRead(line.substr(i + 1, end - i - 1));
                if (!key) return true;
                open.back().push_back(std::move(*key));
            }
            i = end;
        }
    }
    return false;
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
            if (!parsed || repeatsKeys(line)) clean = false;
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

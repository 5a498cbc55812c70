// Arbitrary bytes as Goose content: the whole as one message's content_json and metadata, through the
// flattening, the transcript, the files view and the light form the summary reads (also as a stored
// database row, which must flatten as its parsed form does); then as a legacy JSON-lines log, loaded
// and parsed as a scan does. Traps when a transcript's item ids are not their positions or the
// stored row's elements differ from the parsed message's.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "FuzzCounts.h"
#include "Ludrel/Providers/Goose/GooseLegacy.h"
#include "Ludrel/Providers/Goose/GooseRender.h"
#include "Ludrel/Util/JSON.h"

using namespace ludrel;

namespace {

void checkIDs(const Transcript& t) {
    for (size_t i = 0; i < t.items.size(); ++i)
        if (t.items[i].id != static_cast<int64_t>(i)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<JSONValue> content = JSONText::parse(bytes);
    const std::optional<JSONObject> meta = JSONText::parseObject(bytes);
    std::vector<GooseStore::FullMessage> messages;
    for (const char* role : {"user", "assistant"})
        messages.push_back(GooseStore::fullMessage(role, 1.7e9, content, meta ? &*meta : nullptr));
    for (const auto& m : messages) (void)GooseRender::lightweight(m);
    const GooseStore::Message stored = GooseStore::flatten({"user", 1.7e9, std::string(bytes), std::string(bytes)});
    if (stored.items != GooseRender::lightweight(messages.front()).items) __builtin_trap();
    checkIDs(GooseRender::transcript(messages, std::string("model")));
    (void)GooseRender::artifacts(messages, std::string("/w"));

    char dir[] = "/tmp/goose-fuzz-XXXXXX";
    if (!::mkdtemp(dir)) return 0;
    const std::string file = std::string(dir) + "/20250101_120000.jsonl";
    std::ofstream(file, std::ios::binary) << bytes;
    if (auto loaded = GooseLegacy::load(file)) checkIDs(GooseRender::transcript(loaded->second, loaded->first.model));
    const CachedSource legacy = GooseLegacy::parse(file, "fp");
    for (const SessionSummary& s : *legacy.summaries) fuzzing::checkCounts(s, fuzzing::countBound(bytes));
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}

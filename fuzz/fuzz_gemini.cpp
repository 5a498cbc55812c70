// Fuzzes the Gemini-style readers on arbitrary bytes: the record log and its transcript, the chat
// builder with its stored form, and the saved-chat and prompt-log readers (through a file, as they
// read one).

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "FuzzCounts.h"
#include "Ludrel/Providers/Gemini/GeminiChatBuilder.h"
#include "Ludrel/Providers/Gemini/GeminiCheckpoint.h"
#include "Ludrel/Providers/Gemini/GeminiPromptLog.h"
#include "Ludrel/Providers/Gemini/GeminiReader.h"
#include "Ludrel/Util/Coding.h"
#include "Ludrel/Util/JSONL.h"

using namespace ludrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);

    GeminiChatBuilder builder("/h/.gemini/tmp/p/chats/x/session-a.jsonl", AgentID::gemini, std::nullopt);
    // The input's length picks the options, so one input always runs the same way: odd sizes set
    // this flag, multiples of three the parser's below. Size 9 sets both, size 4 neither.
    builder.thoughtsIncluded = size % 2;
    GeminiReader::RecordLog log(true);
    GeminiChatParser parser(size % 3 == 0);
    size_t pos = 0;
    // With `<=`, the empty piece after a final newline is read as a line too, and empty input
    // still makes one pass.
    while (pos <= input.size()) {
        size_t nl = input.find('\n', pos);
        std::string_view line = input.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        if (auto obj = JSONL::object(line)) {
            builder.ingestRecord(*obj);
            log.handle(*obj);
            parser.ingest(*obj);
        }
        // Must come before the step below: npos + 1 wraps to 0 and the loop would start over
        // without end.
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    (void)GeminiReader::render(log.conversation(), false);
    (void)parser.transcript();
    const int64_t bound = fuzzing::countBound(input);
    fuzzing::checkCounts(builder.summary(static_cast<int64_t>(size), 1.0), bound);
    // The stored form is compared as bytes, after encoding, decoding and encoding again, so a
    // field that is written but not restored traps.
    std::string bytes = Plist::toBinary(encodeRecord(builder));
    GeminiChatBuilder back = decodeRecord<GeminiChatBuilder>(Plist::fromBinary(bytes));
    if (Plist::toBinary(encodeRecord(back)) != bytes) __builtin_trap();

    char path[] = "/tmp/fuzz-gemini-XXXXXX.json";
    // The 5 is the length of ".json", which mkstemps keeps while it fills in the X's of `path` in
    // place.
    int fd = ::mkstemps(path, 5);
    if (fd < 0) return 0;
    // A short write skips the file readers, but the descriptor is still closed and the file
    // removed below.
    if (::write(fd, data, size) == static_cast<ssize_t>(size)) {
        const GeminiProjectDir project{"/h/.gemini/tmp/p", std::string("/w")};
        fuzzing::checkCounts(GeminiCheckpoint::summary(path, project, AgentID::gemini), bound);
        (void)GeminiCheckpoint::transcript(path);
        (void)GeminiPromptLog::summaries(path, project, AgentID::gemini, [](const std::string& id) { return id.size() == 3; });
        for (const auto& e : GeminiPromptLog::entries(path)) (void)GeminiPromptLog::transcript(path, e.sessionID);
        (void)GeminiReader::render(GeminiReader::load(path), true);
    }
    ::close(fd);
    ::unlink(path);
    return 0;
}

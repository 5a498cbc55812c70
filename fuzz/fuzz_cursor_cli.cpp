// Fuzzes the Cursor Agent command-line tool's readers: the input as a stored tool-call message and
// as the timestamp tag and prompt of a log, the input written as a JSON-lines log and as a
// plain-text log (both detail levels), and the input's lines as the blobs of a scratch chat store
// (each line's first 32 bytes are its reference, the rest its bytes; the first line is the root),
// read at both detail levels and summarised beside the logs. Traps when a summary counts more than
// its log and the store hold.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Providers/Cursor/CursorAgentCLI.h"
#include "Ludrel/Providers/Cursor/CursorEvents.h"
#include "Ludrel/Providers/Kit/ProtobufLite.h"
#include "FuzzCounts.h"
#include "FuzzScratch.h"

using namespace ludrel;

namespace {

// The chat store's folder: "chats/<workspace hash>/<chat id>".
const std::string& scratch() {
    static const std::string dir = fuzzing::scratch("cursor-cli", "chats/h/c1");
    return dir;
}

// The store's path; `bound` is the most its blobs and metadata hold.
std::string store(const std::vector<std::string_view>& lines, int64_t& bound) {
    const std::string path = scratch() + "/store.db";
    fuzzing::ScratchDB db(path, "CREATE TABLE blobs (id TEXT PRIMARY KEY, data BLOB); CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT);");
    std::string root;
    for (size_t i = 0; i < lines.size() && i < 64; ++i) {
        const std::string_view line = lines[i];
        const std::string id = ProtobufLite::hex(line.substr(0, 32));
        if (i == 0) root = id;
        const std::string_view body = line.size() > 32 ? line.substr(32) : std::string_view();
        db.run("INSERT OR REPLACE INTO blobs VALUES (?1, ?2)", id, fuzzing::ScratchDB::Blob{body});
        bound = fuzzing::plus(bound, fuzzing::varintBound(body));
    }
    const std::string meta = R"({"name":"n","mode":"agent","lastUsedModel":"default","latestRootBlobId":")" + root + "\"}";
    db.run("INSERT INTO meta VALUES ('0', ?1)", ProtobufLite::hex(meta));
    bound = fuzzing::plus(bound, fuzzing::plus(fuzzing::countBound(meta), fuzzing::countBound(ProtobufLite::hex(meta))));
    db.commit();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (std::optional<ProtobufLite> message = ProtobufLite::parse(input)) {
        (void)CursorAgentCLI::toolEvent(*message, std::string("/w"), TesselDetail::full);
        (void)CursorAgentCLI::toolEvent(*message, std::nullopt, TesselDetail::summary);
    }
    (void)CursorEvents::parseTimestampTag(input);
    (void)CursorAgentCLI::userEvent(input, 0);

    const std::string jsonl = scratch() + "/t.jsonl", text = scratch() + "/t.txt";
    std::ofstream(jsonl, std::ios::binary | std::ios::trunc) << input;
    std::ofstream(text, std::ios::binary | std::ios::trunc) << input;
    (void)CursorAgentCLI::jsonlEvents(jsonl, std::string("/w"), TesselDetail::full);
    (void)CursorAgentCLI::textEvents(text, std::string("/w"));

    int64_t bound = fuzzing::countBound(input);
    const std::string db = store(fuzzing::lines(input), bound);
    (void)CursorAgentCLI::readStore(db, TesselDetail::full);
    for (const std::string& log : {jsonl, text}) {
        const CursorAgentCLI::Location location{.id = "c1", .transcript = log, .storeDB = db};
        if (std::optional<SessionSummary> s = CursorAgentCLI::summary(location, {{"md5:h", "/w"}})) {
            fuzzing::checkCounts(*s, bound);
            (void)CursorAgentCLI::fullEvents(*s);
            (void)CursorAgentCLI::resumeCommand(*s);
        }
    }
    return 0;
}

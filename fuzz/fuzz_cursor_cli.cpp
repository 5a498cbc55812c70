// Fuzzes the Cursor Agent command-line tool's readers: the input as a stored tool-call message and
// as the timestamp tag and prompt of a log, the input written as a JSON-lines log and as a
// plain-text log (both detail levels), and the input's lines as the blobs of a scratch chat store
// (each line's first 32 bytes are its reference, the rest its bytes; the first line is the root),
// read at both detail levels and summarised beside the logs.

#include <sqlite3.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Providers/Cursor/CursorAgentCLI.h"
#include "Ludrel/Providers/Cursor/CursorEvents.h"
#include "Ludrel/Providers/Kit/ProtobufLite.h"

using namespace ludrel;

namespace {

const std::string& scratch() {
    static const std::string dir = [] {
        const std::string base = std::filesystem::is_directory("/dev/shm") ? std::string("/dev/shm")
                                                                            : std::filesystem::temp_directory_path().string();
        std::string d = base + "/fuzz-cursor-cli-" + std::to_string(::getpid()) + "/chats/h/c1";
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

std::vector<std::string_view> linesOf(std::string_view input) {
    std::vector<std::string_view> lines;
    size_t pos = 0;
    while (pos <= input.size()) {
        const size_t nl = input.find('\n', pos);
        lines.push_back(input.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return lines;
}

std::string store(const std::vector<std::string_view>& lines) {
    const std::string path = scratch() + "/store.db";
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return path;
    sqlite3_exec(db,
                 "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;"
                 "CREATE TABLE blobs (id TEXT PRIMARY KEY, data BLOB); CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT);",
                 nullptr, nullptr, nullptr);
    std::string root;
    for (size_t i = 0; i < lines.size() && i < 64; ++i) {
        const std::string_view line = lines[i];
        const std::string_view ref = line.substr(0, 32);
        const std::string id = ProtobufLite::hex(ref);
        if (i == 0) root = id;
        const std::string_view body = line.size() > 32 ? line.substr(32) : std::string_view();
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO blobs VALUES (?1, ?2)", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, id.data(), int(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(st, 2, body.data(), int(body.size()), SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_finalize(st);
    }
    const std::string meta = ProtobufLite::hex(R"({"name":"n","mode":"agent","lastUsedModel":"default","latestRootBlobId":")" + root + "\"}");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO meta VALUES ('0', ?1)", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, meta.data(), int(meta.size()), SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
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

    const std::string db = store(linesOf(input));
    (void)CursorAgentCLI::readStore(db, TesselDetail::full);
    for (const std::string& log : {jsonl, text}) {
        const CursorAgentCLI::Location location{.id = "c1", .transcript = log, .storeDB = db};
        if (std::optional<SessionSummary> s = CursorAgentCLI::summary(location, {{"md5:h", "/w"}})) {
            (void)CursorAgentCLI::fullEvents(*s);
            (void)CursorAgentCLI::resumeCommand(*s);
        }
    }
    return 0;
}

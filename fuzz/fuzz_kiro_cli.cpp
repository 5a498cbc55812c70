// Fuzzes the Kiro command-line tool's stores: the whole input as a conversation document, each of
// its lines as a tool record (result text, kept arguments, file operation), the input as a flat
// session's events beside its lines as the metadata file, and the input's lines as rows of both
// conversation tables of a scratch database, listed, built and read again.

#include <sqlite3.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/Kiro/KiroCLI.h"
#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/JSONL.h"

using namespace ludrel;

namespace {

const std::string& scratch() {
    static const std::string dir = [] {
        const std::string base = std::filesystem::is_directory("/dev/shm") ? std::string("/dev/shm")
                                                                            : std::filesystem::temp_directory_path().string();
        std::string d = base + "/fuzz-kiro-cli-" + std::to_string(::getpid());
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

void toolRecords(const std::vector<std::string_view>& lines) {
    for (std::string_view line : lines) {
        const std::optional<JSONObject> o = JSONL::object(line);
        if (!o) continue;
        (void)KiroCLI::resultText(o->find("content"));
        const std::string name = o->str("name").value_or("fs_write");
        const JSONObject args = o->dict("args") ? *o->dict("args") : *o;
        (void)KiroCLI::summaryArgs(name, args);
        (void)KiroCLI::fileOp(name, args, std::string("/w"));
        (void)KiroCLI::fileOp(name, args, std::nullopt);
    }
}

void flatSession(std::string_view input, const std::vector<std::string_view>& lines) {
    const std::string events = scratch() + "/s1.jsonl", meta = scratch() + "/s1.json";
    std::ofstream(events, std::ios::binary | std::ios::trunc) << input;
    std::ofstream(meta, std::ios::binary | std::ios::trunc) << lines.front();
    (void)KiroCLI::flatMeta(meta);
    (void)KiroCLI::flatEvents(events, std::string("/w"));
    (void)KiroCLI::flatSummary(events, meta);
}

void database(const std::vector<std::string_view>& lines) {
    const std::string path = scratch() + "/data.sqlite3";
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return;
    sqlite3_exec(db,
                 "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;"
                 "CREATE TABLE conversations_v2 (key TEXT NOT NULL, conversation_id TEXT NOT NULL, value TEXT NOT NULL,"
                 " created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, PRIMARY KEY (key, conversation_id));"
                 "CREATE TABLE conversations (key TEXT PRIMARY KEY, value TEXT);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    for (size_t i = 0; i < lines.size() && i < 32; ++i) {
        const std::string folder = "/w" + std::to_string(i % 3), id = "c" + std::to_string(i % 4);
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO conversations_v2 VALUES (?1, ?2, ?3, ?4, ?5)", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, folder.data(), int(folder.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, id.data(), int(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, lines[i].data(), int(lines[i].size()), SQLITE_STATIC);
        sqlite3_bind_int64(st, 4, int64_t(i));
        sqlite3_bind_int64(st, 5, int64_t(i % 5));
        sqlite3_step(st);
        sqlite3_finalize(st);
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO conversations VALUES (?1, ?2)", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, folder.data(), int(folder.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, lines[i].data(), int(lines[i].size()), SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_finalize(st);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    try {
        SQLiteDB h = SQLiteDB::openForReading(path);
        const auto listed = KiroCLI::list(h);
        const auto built = KiroCLI::build(h, path, "Kiro CLI", listed);
        for (const auto& l : listed) {
            try {
                (void)KiroCLI::loadConversation(path, l.id);
            } catch (const ProviderError&) {
                // A row that is not a usable conversation is reported, not read.
            }
        }
        (void)built;
    } catch (const SQLiteError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (std::optional<JSONObject> doc = JSONText::parseObject(input)) {
        const KiroCLI::Conversation c = KiroCLI::conversation(*doc, std::string("/w"), static_cast<int64_t>(size));
        (void)KiroCLI::summary(c, c.id.empty() ? "c" : c.id, "/db", "/w", "Kiro CLI", 1.0, 2.0);
        (void)KiroCLI::conversation(*doc, std::nullopt, 0);
    }
    const std::vector<std::string_view> lines = linesOf(input);
    toolRecords(lines);
    flatSession(input, lines);
    database(lines);
    return 0;
}

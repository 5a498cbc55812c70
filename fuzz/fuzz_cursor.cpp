// Fuzzes the Cursor editor reader: the input parsed as a composer document and as a bubble, turned
// into events light and full; its halves stored as a composer document and as bubble values (one
// of them inside a tool call's parameters, arguments and result) in a scratch state database, read
// light, full and incrementally, summarised and rendered; and the input as a prompt's timestamp
// envelope. Traps when the light and the full read find different bubbles, or the incremental read
// differs from the whole one.

#include <sqlite3.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "Ludrel/Providers/Cursor/CursorEditor.h"
#include "Ludrel/Providers/Cursor/CursorEvents.h"
#include "Ludrel/Providers/Cursor/CursorWorkspaceIndex.h"
#include "Ludrel/Providers/Kit/TesselRender.h"

using namespace ludrel;

namespace {

const std::string& scratch() {
    static const std::string dir = [] {
        const std::string base = std::filesystem::is_directory("/dev/shm") ? std::string("/dev/shm")
                                                                            : std::filesystem::temp_directory_path().string();
        std::string d = base + "/fuzz-cursor-" + std::to_string(::getpid());
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

void put(sqlite3* db, const std::string& key, std::string_view value, bool blob) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO cursorDiskKV VALUES(?1, ?2)", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (blob) sqlite3_bind_blob(st, 2, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    else sqlite3_bind_text(st, 2, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_finalize(st);
}

std::string quotedJSON(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
            continue;
        }
        out += static_cast<char>(c);
    }
    return out + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    (void)CursorEvents::unwrapPrompt(input);
    (void)CursorEvents::parseTimestampTag(input);

    CursorEditor::Doc doc;
    if (std::optional<JSONObject> o = JSONText::parseObject(input)) {
        doc = CursorEditor::doc(*o);
        CursorEditor::Bubble b = CursorEditor::bubble(*o);
        (void)TesselRender::transcript(CursorEditor::events(doc, {{"x", b}}, "/w", true, nullptr));
        (void)CursorEditor::toolEvent(b, "/w", true, nullptr);
    }

    const std::string path = scratch() + "/state.vscdb";
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return 0;
    sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; CREATE TABLE cursorDiskKV(key TEXT UNIQUE, value BLOB);",
                 nullptr, nullptr, nullptr);
    const std::string_view first = input.substr(0, size / 2), second = input.substr(size / 2);
    put(db, "composerData:c", first, size % 2 == 1);
    put(db, "composerData:h", R"({"fullConversationHeadersOnly":[{"bubbleId":"a","type":1},{"bubbleId":"b","type":2},{"bubbleId":"t","type":2}]})",
        false);
    put(db, "bubbleId:h:a", second, false);
    put(db, "bubbleId:h:b", first, true);
    put(db, "bubbleId:h:t", R"({"type":2,"toolFormerData":{"name":"edit_file","params":)" + quotedJSON(first) + R"(,"rawArgs":)" +
                                quotedJSON(second) + R"(,"result":)" + quotedJSON(second) + "}}",
        false);
    sqlite3_close(db);

    try {
        SQLiteDB conn = SQLiteDB::openForReading(path);
        (void)CursorEditor::listing(conn);
        (void)CursorEditor::loadDoc(conn, "c");
        std::optional<CursorEditor::Doc> headed = CursorEditor::loadDoc(conn, "h");
        CursorEditor::Bubbles light = CursorEditor::lightBubbles(conn, "h");
        CursorEditor::Bubbles full = CursorEditor::fullBubbles(conn, "h");
        if (light.size() != full.size()) __builtin_trap();
        for (const auto& [id, bubble] : light)
            if (!full.count(id)) __builtin_trap();
        auto [whole, cache] = CursorEditor::fullBubbles(conn, "h", {}, std::nullopt, "/w");
        auto [again, next] = CursorEditor::fullBubbles(conn, "h", {"a"}, cache, "/w");
        if (again.size() != whole.size()) __builtin_trap();
        if (headed) {
            (void)TesselRender::transcript(CursorEditor::events(*headed, again, "/w", true, nullptr));
            (void)TesselRender::artifacts(CursorEditor::events(*headed, full, "/w", true, &conn));
            (void)CursorEditor::summary(path, "h", *headed, light, 10, CursorEditor::WorkspaceIndex());
        }
    } catch (const std::exception&) {
    }
    return 0;
}

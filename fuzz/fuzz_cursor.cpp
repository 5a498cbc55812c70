// Fuzzes the Cursor editor reader: the input parsed as a composer document and as a bubble, turned
// into events light and full; its halves stored as a composer document and as bubble values (one
// of them inside a tool call's parameters, arguments and result) in a scratch state database, read
// light, full and incrementally, summarised and rendered; and the input as a prompt's timestamp
// envelope. Traps when the light read in C++ differs from the one inside SQLite, the light and the
// full read find different bubbles, the incremental read differs from the whole one, or the
// summary counts more than the values stored.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Ludrel/Providers/Cursor/CursorEditor.h"
#include "Ludrel/Providers/Cursor/CursorEvents.h"
#include "Ludrel/Providers/Cursor/CursorWorkspaceIndex.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "FuzzCounts.h"
#include "FuzzScratch.h"

using namespace ludrel;

namespace {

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

    static const std::string path = fuzzing::scratch("cursor") + "/state.vscdb";
    // The sum of the bounds of the values written below, each as often as it is written.
    int64_t bound = 0;
    {
        fuzzing::ScratchDB db(path, "CREATE TABLE cursorDiskKV(key TEXT UNIQUE, value BLOB);");
        const char* put = "INSERT OR REPLACE INTO cursorDiskKV VALUES(?1, ?2)";
        const std::string_view first = input.substr(0, size / 2), second = input.substr(size / 2);
        if (size % 2 == 1) db.run(put, "composerData:c", fuzzing::ScratchDB::Blob{first});
        else db.run(put, "composerData:c", first);
        const std::string headers =
            R"({"fullConversationHeadersOnly":[{"bubbleId":"a","type":1},{"bubbleId":"b","type":2},{"bubbleId":"t","type":2}]})";
        const std::string tool = R"({"type":2,"toolFormerData":{"name":"edit_file","params":)" + quotedJSON(first) +
                                 R"(,"rawArgs":)" + quotedJSON(second) + R"(,"result":)" + quotedJSON(second) + "}}";
        db.run(put, "composerData:h", headers);
        db.run(put, "bubbleId:h:a", second);
        db.run(put, "bubbleId:h:b", fuzzing::ScratchDB::Blob{first});
        db.run(put, "bubbleId:h:t", tool);
        for (std::string_view value : {first, std::string_view(headers), second, first, std::string_view(tool)})
            bound = fuzzing::plus(bound, fuzzing::countBound(value));
        db.commit();
    }

    try {
        SQLiteDB conn = SQLiteDB::openForReading(path);
        (void)CursorEditor::listing(conn);
        (void)CursorEditor::loadDoc(conn, "c");
        std::optional<CursorEditor::Doc> headed = CursorEditor::loadDoc(conn, "h");
        CursorEditor::Bubbles light = CursorEditor::lightBubbles(conn, "h");
        // The light read in C++ gives what the statement that extracts each field in SQLite gives.
        const CursorEditor::Bubbles statement = CursorEditor::lightBubblesInSQL(conn, "h");
        if (light.size() != statement.size()) __builtin_trap();
        for (const auto& [id, bubble] : light)
            if (auto same = statement.find(id); same == statement.end() || !CursorEditor::sameFields(bubble, same->second)) __builtin_trap();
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
            fuzzing::checkCounts(CursorEditor::summary(path, "h", *headed, light, 10, CursorEditor::WorkspaceIndex()), bound);
        }
    } catch (const std::exception&) {
    }
    return 0;
}

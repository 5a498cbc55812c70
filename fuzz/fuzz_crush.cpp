// Fuzzes the Crush reader: the input's lines stored as messages' parts columns of a scratch
// database, read by the change list, the build step and the full read, rendered as a transcript
// and artifacts; and the line diff of the input's two halves. Traps when the line diff gives hunks
// for equal texts or none for different ones, or when the scan's flattened parts of a line differ
// from its whole parse in number or type, and when a session counts more than the store holds.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Providers/Crush/CrushRender.h"
#include "Ludrel/Providers/Crush/CrushStore.h"
#include "Ludrel/Providers/Crush/LineDiff.h"
#include "FuzzCounts.h"
#include "FuzzScratch.h"

using namespace ludrel;

namespace {

void database(const std::vector<std::string_view>& lines) {
    int64_t bound = 0;
    static const std::string path = fuzzing::scratch("crush") + "/crush.db";
    {
        fuzzing::ScratchDB db(path,
                              "CREATE TABLE sessions (id TEXT, parent_session_id TEXT, title TEXT, message_count INTEGER,"
                              " prompt_tokens INTEGER, completion_tokens INTEGER, cost REAL, updated_at INTEGER,"
                              " created_at INTEGER, summary_message_id TEXT);"
                              "CREATE TABLE messages (id TEXT, session_id TEXT, role TEXT, parts TEXT, model TEXT,"
                              " created_at INTEGER, updated_at INTEGER, finished_at INTEGER, provider TEXT,"
                              " is_summary_message INTEGER);"
                              "CREATE TABLE files (id TEXT, session_id TEXT, path TEXT, content TEXT, version INTEGER,"
                              " created_at INTEGER, updated_at INTEGER);"
                              "INSERT INTO sessions VALUES ('s', NULL, 'Fuzz', 1, 10, 5, 0.5, 2, 1, NULL),"
                              " ('c', 's', 'Child', 1, 0, 0, 1.0, 2, 1, NULL);");
        static const char* roles[] = {"user", "assistant", "tool", "system"};
        // The sessions' count columns above, then each line as it is written twice below.
        bound = fuzzing::countBound(int64_t{10} + 5);
        for (size_t i = 0; i < lines.size() && i < 64; ++i) {
            const std::string id = "m" + std::to_string(i);
            db.run("INSERT INTO messages VALUES (?1, ?2, ?3, ?4, 'm', ?5, ?5, ?5, 'p', ?6)", id, i % 5 == 4 ? "c" : "s",
                   roles[i % 4], lines[i], 1700000000 + int64_t(i) * 900, i % 7 == 6);
            db.run("INSERT INTO files VALUES (?1, 's', 'f.txt', ?2, ?3, ?3, ?3)", id, lines[i], int64_t(i));
            bound = fuzzing::plus(bound, fuzzing::plus(fuzzing::countBound(lines[i]), fuzzing::countBound(lines[i])));
        }
        db.commit();
    }
    try {
        SQLiteDB h = SQLiteDB::openForReading(path);
        const auto listed = CrushStore::list(h);
        for (const auto& [id, summary] : CrushStore::build(h, path, std::string("/w"), listed)) fuzzing::checkCounts(summary, bound);
        const CrushStore::Full full = CrushStore::loadFull(path, "s");
        (void)CrushRender::transcript(full.messages);
        (void)CrushRender::artifacts(full.messages, full.files, std::string("/w"));
    } catch (const SQLiteError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string_view before = input.substr(0, size / 2), after = input.substr(size / 2);
    const bool none = LineDiff::hunks(before, after).empty();
    if (none != (before == after)) __builtin_trap();

    const std::vector<std::string_view> lines = fuzzing::lines(input);
    std::vector<CrushStore::FullMessage> messages;
    static const char* roles[] = {"user", "assistant", "tool"};
    for (size_t i = 0; i < lines.size(); ++i) {
        CrushStore::FullMessage m;
        m.id = std::to_string(i);
        m.role = roles[i % 3];
        m.created = 1.7e9 + double(i);
        m.parts = CrushStore::parseParts(lines[i]);
        // The scan's flattened read must see the same parts, in order, as the transcript's whole one.
        const std::vector<CrushStore::PartRow> flat = CrushStore::flattenParts(lines[i]);
        size_t typed = 0;
        for (const JSONObject& part : m.parts) {
            const JSONValue* type = part.find("type");
            if (!type || type->isNull()) continue;
            if (typed >= flat.size() || (type->string() && flat[typed].type != *type->string())) __builtin_trap();
            ++typed;
        }
        if (typed != flat.size()) __builtin_trap();
        messages.push_back(std::move(m));
    }
    (void)CrushRender::transcript(messages);
    (void)CrushRender::artifacts(messages, {}, std::string("/w"));
    database(lines);
    return 0;
}

// Fuzzes the Kiro command-line tool's stores: the whole input as a conversation document, each of
// its lines as a tool record (result text, kept arguments, file operation, which its arguments read
// as a view must give too), the input as a flat session's events beside its lines as the metadata
// file (the scan's light reading must give the full reading's summary), and the input's lines as
// rows of both conversation tables of a scratch database, listed, built and read again. Traps when
// a session counts more than its document, files or rows hold.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/Kiro/KiroCLI.h"
#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/JSONView.h"
#include "FuzzCounts.h"
#include "FuzzScratch.h"

using namespace ludrel;

namespace {

const std::string& scratch() {
    static const std::string dir = fuzzing::scratch("kiro-cli");
    return dir;
}

void toolRecords(const std::vector<std::string_view>& lines) {
    for (std::string_view line : lines) {
        const std::optional<JSONObject> o = JSONL::object(line);
        if (!o) continue;
        (void)KiroCLI::resultText(o->find("content"));
        const std::string name = o->str("name").value_or("fs_write");
        const JSONObject args = o->dict("args") ? *o->dict("args") : *o;
        (void)KiroCLI::summaryArgs(name, args);
        const std::optional<TesselFileOp> op = KiroCLI::fileOp(name, args, std::string("/w"));
        (void)KiroCLI::fileOp(name, args, std::nullopt);
        // The same arguments read as a view give the same operation, and the summary's reading
        // the same kind and path.
        const std::optional<JSONView> view = JSONLine::parseNested(JSONText::compact(JSONValue(args)));
        if (!view) continue;
        const std::optional<TesselFileOp> viewed = KiroCLI::fileOp(name, *view, std::string("/w"));
        const std::optional<TesselFileOp> light = KiroCLI::fileOp(name, *view, std::string("/w"), TesselDetail::summary);
        if (viewed.has_value() != op.has_value() || light.has_value() != op.has_value()) __builtin_trap();
        if (op && (viewed->op != op->op || viewed->path != op->path || viewed->content != op->content || viewed->hunks != op->hunks ||
                   light->op != op->op || light->path != op->path))
            __builtin_trap();
    }
}

void flatSession(std::string_view input, const std::vector<std::string_view>& lines) {
    const std::string events = scratch() + "/s1.jsonl", meta = scratch() + "/s1.json";
    std::ofstream(events, std::ios::binary | std::ios::trunc) << input;
    std::ofstream(meta, std::ios::binary | std::ios::trunc) << lines.front();
    (void)KiroCLI::flatMeta(meta);
    (void)KiroCLI::flatEvents(events, std::string("/w"));
    // The scan's light reading gives the summary of the full one.
    const std::optional<SessionSummary> flat = KiroCLI::flatSummary(events, meta);
    if (flat != KiroCLI::flatSummary(events, meta, TesselDetail::full)) __builtin_trap();
    fuzzing::checkCounts(flat, fuzzing::plus(fuzzing::countBound(input), fuzzing::countBound(lines.front())));
}

void database(const std::vector<std::string_view>& lines) {
    int64_t bound = 0;
    const std::string path = scratch() + "/data.sqlite3";
    {
        fuzzing::ScratchDB db(path,
                              "CREATE TABLE conversations_v2 (key TEXT NOT NULL, conversation_id TEXT NOT NULL, value TEXT NOT NULL,"
                              " created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, PRIMARY KEY (key, conversation_id));"
                              "CREATE TABLE conversations (key TEXT PRIMARY KEY, value TEXT);");
        for (size_t i = 0; i < lines.size() && i < 32; ++i) {
            const std::string folder = "/w" + std::to_string(i % 3), id = "c" + std::to_string(i % 4);
            db.run("INSERT OR REPLACE INTO conversations_v2 VALUES (?1, ?2, ?3, ?4, ?5)", folder, id, lines[i], int64_t(i),
                   int64_t(i % 5));
            db.run("INSERT OR REPLACE INTO conversations VALUES (?1, ?2)", folder, lines[i]);
            // Each line is written into both tables.
            bound = fuzzing::plus(bound, fuzzing::plus(fuzzing::countBound(lines[i]), fuzzing::countBound(lines[i])));
        }
        db.commit();
    }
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
        for (const auto& [id, summary] : built) fuzzing::checkCounts(summary, bound);
    } catch (const SQLiteError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (std::optional<JSONObject> doc = JSONText::parseObject(input)) {
        const KiroCLI::Conversation c = KiroCLI::conversation(*doc, std::string("/w"), static_cast<int64_t>(size));
        fuzzing::checkCounts(KiroCLI::summary(c, c.id.empty() ? "c" : c.id, "/db", "/w", "Kiro CLI", 1.0, 2.0), fuzzing::countBound(input));
        (void)KiroCLI::conversation(*doc, std::nullopt, 0);
    }
    const std::vector<std::string_view> lines = fuzzing::lines(input);
    toolRecords(lines);
    flatSession(input, lines);
    database(lines);
    return 0;
}

// Fuzzes the OpenCode readers: the database row readers and builds (the input's lines stored as
// message, part and new-layout record data of a scratch database), the new-layout normaliser, the
// transcript and artifact renderers, the summary builder, the legacy JSON store and the text helpers.
// Traps when a session counts more than the rows, entries or files it was built from hold.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Providers/OpenCode/OpenCodeDB.h"
#include "Ludrel/Providers/OpenCode/OpenCodeFormat.h"
#include "Ludrel/Providers/OpenCode/OpenCodeLegacyStore.h"
#include "Ludrel/Providers/OpenCode/OpenCodeRender.h"
#include "Ludrel/Providers/OpenCode/OpenCodeSummaryBuilder.h"
#include "FuzzCounts.h"
#include "FuzzScratch.h"

using namespace ludrel;

namespace {

const std::string& scratch() {
    static const std::string dir = [] {
        const std::string d = fuzzing::scratch("opencode");
        for (const char* sub : {"/storage/session/p", "/storage/message/ses_f", "/storage/part/msg_f"})
            std::filesystem::create_directories(d + sub);
        return d;
    }();
    return dir;
}

void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

void database(const std::vector<std::string_view>& lines) {
    int64_t bound = 0;
    const std::string path = scratch() + "/opencode.db";
    {
        fuzzing::ScratchDB db(path,
                              "CREATE TABLE session(id TEXT, title TEXT, directory TEXT, model TEXT, summary_diffs TEXT,"
                              " time_created INTEGER, time_updated INTEGER, tokens_input INTEGER, tokens_output INTEGER,"
                              " tokens_reasoning INTEGER, tokens_cache_read INTEGER, tokens_cache_write INTEGER);"
                              "CREATE TABLE message(id TEXT, session_id TEXT, time_created INTEGER, time_updated INTEGER, data);"
                              "CREATE TABLE part(id TEXT, message_id TEXT, session_id TEXT, time_created INTEGER,"
                              " time_updated INTEGER, data);"
                              "CREATE TABLE session_v2(id TEXT, title TEXT, time_created INTEGER, time_updated INTEGER,"
                              " fork_session_id TEXT, fork_boundary TEXT);"
                              "CREATE TABLE session_message(id TEXT, session_id TEXT, type TEXT, time_created INTEGER,"
                              " time_updated INTEGER, data);");
        // The new-layout session is a fork whose boundary is the first line; the old-layout one is
        // younger than its first rows, which are then looked for in the other session, and its
        // counters are the first line's "tokens" (a message's counts, as a session's own).
        db.run("INSERT INTO session_v2 VALUES('ses_2', 't', 1, 2, 'ses_2', ?1)", lines.front());
        db.run("INSERT INTO session SELECT 'ses_1', 'x', '/w', ?1, ?1, 5000, 5000, json_extract(t, '$.input'),"
               " json_extract(t, '$.output'), json_extract(t, '$.reasoning'), json_extract(t, '$.cache.read'),"
               " json_extract(t, '$.cache.write') FROM (SELECT CASE WHEN json_valid(?1) THEN CASE WHEN"
               " json_type(?1, '$.tokens') = 'object' THEN json_extract(?1, '$.tokens') END END AS t)",
               lines.front());
        // The first line is written three times above (the counters repeat numbers of one of them,
        // and stand in only for messages that count nothing), each line three times below.
        const int64_t front = fuzzing::countBound(lines.front());
        bound = fuzzing::plus(front, fuzzing::plus(front, front));
        static const char* types[] = {"user", "assistant", "shell", "system", "compaction", "synthetic", "x"};
        for (size_t i = 0; i < lines.size() && i < 64; ++i) {
            const std::string id = "m" + std::to_string(i);
            const int64_t time = int64_t(i) * 1000;
            db.run("INSERT INTO message VALUES(?1, 'ses_1', ?2, ?2, ?3)", id, time, lines[i]);
            db.run("INSERT INTO part VALUES(?1, 'm0', 'ses_1', ?2, ?2, ?3)", id, time, lines[i]);
            db.run("INSERT INTO session_message VALUES(?1, 'ses_2', ?4, ?2, ?2, ?3)", id, time, lines[i], types[i % 7]);
            const int64_t line = fuzzing::countBound(lines[i]);
            bound = fuzzing::plus(bound, fuzzing::plus(line, fuzzing::plus(line, line)));
            // A session made at the same moment as the old-layout one holds copies of its first
            // rows: whichever the two take the copies for, each row counts in one of them.
            if (i < 8) {
                db.run("INSERT INTO message VALUES(?1, 'ses_3', ?2, ?2, ?3)", "c" + std::to_string(i), time, lines[i]);
                bound = fuzzing::plus(bound, line);
            }
        }
        db.exec("INSERT INTO session (id, title, directory, time_created, time_updated) VALUES('ses_3', 'y', '/w', 5000, 5000)");
        db.commit();
    }
    try {
        SQLiteDB h = SQLiteDB::openForReading(path);
        const auto listed = OpenCodeDB::list(h);
        for (const auto& [id, built] : OpenCodeDB::build(h, path, listed, {})) fuzzing::checkCounts(built.summary, bound);
        (void)OpenCodeDB::activity(h, "ses_1", false);
        (void)OpenCodeDB::activity(h, "ses_2", true);
        auto loaded = OpenCodeDB::loadEntries(path, "ses_1", std::nullopt, std::nullopt);
        (void)OpenCodeRender::transcript(loaded.entries);
        (void)OpenCodeDB::loadEntries(path, "ses_2", std::nullopt, loaded.cache);
    } catch (const SQLiteError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    (void)OpenCodeFormat::patchTextFiles(input);
    (void)OpenCodeRender::patchSections(input);
    (void)OpenCodeRender::addedLines(input);
    (void)OpenCodeRender::unwrapTask(input, std::string("ses_c"));
    (void)OpenCodeFormat::promptText(input);
    (void)OpenCodeFormat::isDefaultTitle(input);
    (void)OpenCodeFormat::resolve(input, std::string("/w/p"));

    const std::vector<std::string_view> lines = fuzzing::lines(input);

    std::vector<OpenCodeRender::Entry> entries;
    static const char* types[] = {"user", "assistant", "shell", "system", "compaction", "skill"};
    for (size_t i = 0; i < lines.size(); ++i) {
        std::optional<JSONObject> o = JSONText::parseObject(lines[i]);
        if (!o) continue;
        if (auto e = OpenCodeRender::normalizeV2("r" + std::to_string(i), types[i % 6], 1.7e9, 1.7e9, *o, 10))
            entries.push_back(std::move(*e));
        OpenCodeRender::Entry raw;
        raw.info = *o;
        for (const JSONObject* p : o->dicts("parts")) raw.parts.push_back(*p);
        entries.push_back(std::move(raw));
    }
    const auto [messages, parts] = OpenCodeRender::lightweight(entries);
    OCSession session;
    session.id = "ses_f";
    session.directory = "/w/p";
    // Each line gives two entries: its new-layout reading and its old-shape one.
    const int64_t lineBound = fuzzing::countBound(input);
    fuzzing::checkCounts(OpenCodeSummaryBuilder::build(session, messages, parts, StorageRef::file("/x"), 0, std::nullopt),
                         fuzzing::plus(lineBound, lineBound));
    (void)OpenCodeRender::transcript(entries);
    (void)OpenCodeRender::artifacts(entries, session, {});

    // The legacy store: the first line is the session file, the others messages and parts.
    const std::string& dir = scratch();
    writeFile(dir + "/storage/session/p/ses_f.json", lines.empty() ? std::string_view() : lines[0]);
    writeFile(dir + "/storage/message/ses_f/msg_f.json", lines.size() > 1 ? lines[1] : std::string_view());
    writeFile(dir + "/storage/part/msg_f/prt_f.json", lines.size() > 2 ? lines[2] : std::string_view());
    (void)OpenCodeLegacyStore::fingerprint(dir + "/storage/session/p/ses_f.json");
    const CachedSource legacy = OpenCodeLegacyStore::parse(dir + "/storage/session/p/ses_f.json", "k");
    for (const SessionSummary& s : legacy.summaries.get()) fuzzing::checkCounts(s, lineBound);

    database(lines);
    return 0;
}

/*
 * Turns rows of the SQLite store into session, message and part records, and tells whether a
 * session's newest reply is still open. Schema probes the tables and columns first, and
 * loadSessions uses its result to build one SELECT whose column positions stay fixed whatever the
 * database lacks. Message and part rows go through rowsOf, which pairs each record with its
 * session id, while the small JSON readers (textOf, intOf, countOf and others) settle how absent,
 * null and mistyped values read. Row readers depend on the column order of the two head strings,
 * so a head and its reader must change together. No state is kept between calls.
 */
#include "Ludrel/Providers/OpenCode/OpenCodeDB.h"

#include "Ludrel/Providers/Kit/TokenCount.h"
#include "Ludrel/Providers/OpenCode/OpenCodeFormat.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/JSONView.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::OpenCodeDB {

namespace {

// Stored times of zero or below count as no time, so callers can fall back to another source
// instead of showing a date at the start of the epoch.
std::optional<double> dateOf(std::optional<int64_t> ms) {
    if (!ms || *ms <= 0) return std::nullopt;
    return DateParse::epoch(*ms);
}

// Splits on newlines and drops empty lines: "a\n\nb" gives "a" and "b". None and an empty text
// both give an empty list.
std::vector<std::string> lines(const std::optional<std::string>& text) {
    std::vector<std::string> out;
    if (!text) return out;
    size_t i = 0;
    // The bound includes size() so that the text after the last newline is handled too; nl is then
    // set to size(), and i = nl + 1 ends the loop.
    while (i <= text->size()) {
        size_t nl = text->find('\n', i);
        if (nl == std::string::npos) nl = text->size();
        if (nl > i) out.push_back(text->substr(i, nl - i));
        i = nl + 1;
    }
    return out;
}

std::optional<std::string> trimmed(const SQLiteDB::Row& row, int col) { return trimmedNonEmpty(row.string(col)); }

// A fork's "fork_boundary": {"type": "through" or "before", "messageID": id}, or the kind as the key
// of the id ({"through": id}). Anything else names no boundary.
void readForkBoundary(const std::optional<std::string>& text, OCSession& s) {
    if (!text) return;
    const std::optional<JSONObject> o = JSONText::parseObject(*text);
    if (!o) return;
    // "through" is tried first, so it wins if both keys are present. For {"type": "before",
    // "messageID": "m1"} the first round finds neither a "through" key nor that type; the second
    // takes "m1" and leaves forkThrough false.
    for (const char* kind : {"through", "before"}) {
        std::optional<std::string> id = o->nonEmpty(kind);
        if (!id && o->strView("type") == std::optional<std::string_view>(kind)) id = o->nonEmpty("messageID");
        if (id) {
            s.forkBoundary = std::move(id);
            s.forkThrough = std::string_view(kind) == "through";
            return;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- schema

Schema::Schema(SQLiteDB& db) {
    sessionCols = db.columns("session");
    v2Cols = db.columns("session_v2");
    // A layout counts as present only if its session table has an "id" column, since the later
    // queries select and filter by it.
    v1 = sessionCols.count("id") > 0;
    v2 = v2Cols.count("id") > 0 && db.tableExists("session_message");
    hasEvents = db.tableExists("event_sequence");
    hasMessage = db.tableExists("message");
    hasPart = db.tableExists("part");
    hasProject = db.tableExists("project");
    hasWorkspace = db.columns("workspace").count("branch") > 0;
    // Without the new layout no session can be listed twice, so the filter stays empty and the
    // migration state is not looked up.
    if (!v2) return;
    // The base rule for a database with both layouts: a session with a row in session_v2 is left
    // out of the old listing. The returns below keep this rule when the migration state is absent
    // or unreadable.
    v1Filter = " AND s.id NOT IN (SELECT id FROM session_v2)";
    if (!db.columns("kv").count("value")) return;
    std::optional<std::string> value;
    try {
        // A failing statement is caught here because the probe must not throw; the base filter is
        // already in place by then.
        value = db.scalarString("SELECT value FROM kv WHERE key = 'migration.v1-v2'");
    } catch (const SQLiteError&) {
        return;
    }
    if (!value) return;
    const std::optional<JSONObject> state = JSONText::parseObject(*value);
    if (!state) return;
    const std::optional<std::string> phase = state->str("phase");
    if (phase == "complete") {
        // Replaces the base filter instead of adding to it: the condition is false for each row,
        // so the old layout lists nothing.
        v1Filter = " AND 0";
    } else if (phase == "sessions") {
        // The cursor comes from another program's file: it is bound, never spliced into the SQL.
        if (auto cursor = state->str("cursor")) {
            // Narrows the base filter further. With cursor "c5", an old row "c7" is left out even
            // if session_v2 lacks it, while "c3" is listed unless session_v2 has it. The
            // placeholder and the pushed parameter must be added together, or the binding no
            // longer matches the SQL.
            v1Filter += " AND s.id < ?";
            v1FilterParams.push_back(*cursor);
        }
    }
}

// ---------------------------------------------------------------- sessions

std::map<std::string, OCSession> loadSessions(SQLiteDB& db, const Schema& schema, const std::string& table,
                                              const std::vector<std::string>& ids) {
    // The table name is put into the SQL as it is, so it must be one of the two fixed names and
    // never outside input. A name other than "session" is checked against the session_v2 columns.
    const std::set<std::string>& cols = table == "session" ? schema.sessionCols : schema.v2Cols;
    // A missing column is replaced by the literal NULL rather than left out, which keeps the
    // numeric positions read below the same for each schema.
    auto col = [&](const char* name) { return cols.count(name) ? std::string("s.") + name : std::string("NULL"); };
    const std::string project = schema.hasProject && cols.count("project_id")
                                    ? "(SELECT worktree FROM project WHERE id = s.project_id)"
                                    : "NULL";
    // json_extract raises an error on malformed JSON, which would fail the whole statement. The
    // CASE tests json_valid first, so a row with a bad model just reads as having none.
    const std::string model =
        cols.count("model") ? "CASE WHEN json_valid(s.model) THEN json_extract(s.model, '$.id') END" : "NULL";
    // Folds the file names of the diff list into one newline-separated text, which lines() splits
    // again below. An invalid or NULL value is treated as an empty list, and group_concat over no
    // rows gives NULL, hence no files.
    const std::string diffs = cols.count("summary_diffs")
                                  ? "(SELECT group_concat(json_extract(d.value, '$.file'), char(10)) FROM json_each(CASE "
                                    "WHEN json_valid(s.summary_diffs) THEN s.summary_diffs ELSE '[]' END) d)"
                                  : "NULL";
    const std::string branch = schema.hasWorkspace && cols.count("workspace_id")
                                   ? "(SELECT branch FROM workspace WHERE id = s.workspace_id)"
                                   : "NULL";
    // The order here defines columns 0 to 21 used by the row handler, so a new column belongs at
    // the end. time_created and time_updated are named without the col() check, so a table lacking
    // either makes the statement fail.
    const std::string head = "SELECT s.id, " + col("parent_id") + ", " + col("title") + ", " + col("directory") + ", " +
                             project + ", " + col("version") + ",\n       s.time_created, s.time_updated, " +
                             col("time_archived") + ", " + col("agent") + ", " + model + ",\n       " +
                             col("share_url") + ", " + diffs + ", " + branch + ",\n       " + col("tokens_input") + ", " +
                             col("tokens_output") + ", " + col("tokens_reasoning") + ", " + col("tokens_cache_read") + ", " +
                             col("tokens_cache_write") + ", " + col("cost") + ", " + col("fork_session_id") + ", " +
                             col("fork_boundary") + "\nFROM " + table + " s WHERE s.id IN (";
    std::map<std::string, OCSession> out;
    // Each id takes one bound parameter, and splitting the list keeps a statement's parameter
    // count bounded. The order of the chunks does not matter, as the results land in a map keyed
    // by id.
    SQLiteSessionScan::chunked(ids, 400, [&](const std::vector<std::string>& chunk, const std::string& placeholders) {
        db.each(head + placeholders + ")", SQLiteSessionScan::params(chunk), [&](const SQLiteDB::Row& row) {
            auto id = row.string(0);
            if (!id) return;
            OCSession s;
            s.id = *id;
            s.parentID = trimmed(row, 1);
            s.title = row.string(2);
            s.directory = trimmed(row, 3);
            s.worktree = trimmed(row, 4);
            s.version = row.string(5);
            s.created = dateOf(row.int_(6));
            s.updated = dateOf(row.int_(7));
            s.archived = dateOf(row.int_(8));
            s.agent = trimmed(row, 9);
            s.model = trimmed(row, 10);
            // Only the presence of a share URL is kept; a blank one counts as not shared.
            s.shared = trimmed(row, 11).has_value();
            s.legacyDiffFiles = lines(row.string(12));
            s.branch = trimmed(row, 13);
            // The counters go through the counting bound too: a column at 9e18 or past it (a sentinel,
            // a wrapped sum) is no count, and the session's other counters stay.
            auto counter = [&](int col) { return TokenCount::ofInteger(row.int_(col)); };
            s.tokens = OpenCodeFormat::tokens(counter(14), counter(15), counter(16), counter(17), counter(18));
            s.cost = row.double_(19);
            s.forkOf = trimmed(row, 20);
            // The boundary is read only for a session that names its fork source, so a stray
            // boundary without one has no effect.
            if (s.forkOf) readForkBoundary(row.string(21), s);
            // The key is copied into the map before the assignment moves the record, so s.id is
            // still intact when it is used.
            out[s.id] = std::move(s);
        });
    });
    return out;
}

// ---------------------------------------------------------------- rows

namespace {

// Message and part rows are read with their "data" as it is stored and parsed here, on the scan's
// worker threads, in one pass per row: SQLite's JSON functions would parse each row's text once per
// field. The readers below give each field as SQLite's json_extract would hand it over (a text, a
// number as its text, true and false as 1 and 0, a list or object as its JSON text; JSON null as
// none), so the records read alike either way.
const char* const messageHead = "SELECT session_id, id, time_created, time_updated, data FROM message WHERE ";
// Has one more id column than the message head, so the times and data sit one position further on:
// created 3, updated 4, data 5.
const char* const partHead = "SELECT session_id, message_id, id, time_created, time_updated, data FROM part WHERE ";

std::optional<std::string> textOf(const JSONView& v) {
    if (!v || v.isNull()) return std::nullopt;
    if (auto s = v.str()) return s;
    // What is neither null, text, number, object nor array can only be a boolean, which becomes
    // "1" or "0".
    if (!v.isNumber() && !v.isObject() && !v.isArray()) return v.flag() ? "1" : "0";
    auto loose = v.loose();
    return loose ? std::optional<std::string>(JSONText::compact(*loose)) : std::nullopt;
}

// A number as SQLite reads a value: none for none, else the number (0 for what spells none).
std::optional<int64_t> intOf(const JSONView& v) {
    if (!v || v.isNull()) return std::nullopt;
    return v.int_().value_or(0);
}

// A token count: a whole number of at least 0; a text, a fraction or a negative number is none.
std::optional<int64_t> countOf(const JSONView& v) { return TokenCount::of(v); }

// Like intOf: an absent or null value stays none, while a present value that spells no number
// becomes 0.
std::optional<double> doubleOf(const JSONView& v) {
    if (!v || v.isNull()) return std::nullopt;
    return v.double_().value_or(0);
}

// Stops at the first value that is present and not null. An empty text counts as found, so it ends
// the search and later candidates are not tried.
std::optional<std::string> firstText(std::initializer_list<JSONView> values) {
    for (const JSONView& v : values)
        if (auto t = textOf(v)) return t;
    return std::nullopt;
}

// A present value that is no number reads as 0 and also ends the search; only absent or null
// values pass on to the next.
std::optional<int64_t> firstInt(std::initializer_list<JSONView> values) {
    for (const JSONView& v : values)
        if (auto n = intOf(v)) return n;
    return std::nullopt;
}

// The texts of `f(element)` over a list, one a line; none when the value is no list or every
// element gives none.
template <class F>
std::optional<std::string> joinedLines(const JSONView& list, F&& f) {
    if (!list.isArray()) return std::nullopt;
    std::optional<std::string> out;
    list.eachElement([&](JSONView e) {
        auto t = f(e);
        if (!t) return;
        // The newline goes in front of each text but the first, so elements giving none leave no
        // gap: "a", none, "b" becomes "a\nb".
        if (out) *out += '\n';
        else out.emplace();
        *out += *t;
    });
    return out;
}

// The first `count` code points of a text, as SQLite's substr counts them.
std::string codePointPrefix(std::string text, size_t count) {
    size_t points = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // UTF-8 continuation bytes have the form 10xxxxxx and start no code point, so only the
        // other bytes are counted.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        // Cuts at the start of the code point after the last one wanted, so no character is split.
        // For "aéb" and count 2, "b" at byte 3 is reached with points at 2, and the text is cut to
        // the three bytes of "aé".
        if (points++ == count) {
            text.resize(i);
            break;
        }
    }
    return text;
}

std::optional<std::string> trimmedText(const JSONView& v) { return trimmedNonEmpty(textOf(v)); }

// The row's data (column `col`) as an object view; an empty one for none or text that is not a
// JSON object. Valid until the next parse on this thread.
JSONView dataOf(const SQLiteDB::Row& row, int col) {
    if (auto bytes = row.bytesView(col))
        if (auto view = JSONLine::parse(*bytes, false)) return *view;
    return JSONView();
}

// The stored size of the data, taken whether or not it parses, so a row with malformed data still
// adds its bytes.
int64_t bytesOf(const SQLiteDB::Row& row, int col) {
    auto bytes = row.bytesView(col);
    return bytes ? static_cast<int64_t>(bytes->size()) : 0;
}

template <class Record, class Read>
std::vector<std::pair<std::string, Record>> rowsOf(SQLiteDB& db, const char* head, const std::string& tail,
                                                   const SQLiteDB::Params& params, Read read) {
    std::vector<std::pair<std::string, Record>> out;
    db.each(head + tail, params, [&](const SQLiteDB::Row& row) {
        // Rows without a session id are skipped, since the caller could not assign them to a
        // session.
        if (auto sid = row.string(0)) out.emplace_back(std::move(*sid), read(row));
    });
    return out;
}

}  // namespace

std::vector<std::pair<std::string, OCMessage>> messages(SQLiteDB& db, const std::string& tail,
                                                        const SQLiteDB::Params& params) {
    return rowsOf<OCMessage>(db, messageHead, tail, params, message);
}

std::vector<std::pair<std::string, OCPart>> parts(SQLiteDB& db, const std::string& tail,
                                                  const SQLiteDB::Params& params) {
    return rowsOf<OCPart>(db, partHead, tail, params, part);
}

OCMessage message(const SQLiteDB::Row& row) {
    OCMessage m;
    m.id = row.string(1).value_or("");
    m.updatedMs = row.int_(3);
    m.updated = dateOf(m.updatedMs);
    m.bytes = bytesOf(row, 4);
    // This view and those found from it last only until the next parse on this thread, so no other
    // row may be parsed before the last field below is read.
    const JSONView d = dataOf(row, 4);
    // The id inside the data is kept only when it differs from the row's id, so a set recordID
    // itself signals a mismatch.
    if (std::optional<std::string> own = trimmedText(d.find("id")); own && *own != m.id) m.recordID = std::move(own);
    m.role = textOf(d.find("role")).value_or("");
    const JSONView time = d.find("time");
    m.created = dateOf(intOf(time.find("created")));
    // The time inside the data comes first. If it is missing, zero or negative, the row's
    // time_created is used: {"time": {"created": 0}} takes the column's value.
    if (!m.created) m.created = dateOf(row.int_(2));
    m.completed = dateOf(intOf(time.find("completed")));
    const JSONView model = d.find("model");
    // Two shapes are accepted: the id at the top level, or inside a "model" object. The provider
    // is looked up the same way.
    m.model = trimmedNonEmpty(firstText({d.find("modelID"), model.find("modelID")}));
    m.provider = trimmedNonEmpty(firstText({d.find("providerID"), model.find("providerID")}));
    m.agent = firstText({d.find("agent"), d.find("mode")});
    // Usage, cost and the summary flag are read for assistant messages only, so other roles carry
    // none even if their data has such keys.
    if (m.role == "assistant") {
        const JSONView tokens = d.find("tokens");
        const JSONView cache = tokens.find("cache");
        m.tokens = OpenCodeFormat::tokens(countOf(tokens.find("input")), countOf(tokens.find("output")), countOf(tokens.find("reasoning")),
                                          countOf(cache.find("read")), countOf(cache.find("write")), TokenCount::total(tokens));
        m.uncounted = OpenCodeFormat::uncounted(tokens, m.tokens);
        m.cost = doubleOf(d.find("cost"));
        const JSONView summary = d.find("summary");
        // "summary" is read in two ways: as a flag here, where a number does not count, and as an
        // object holding "diffs" further down.
        m.isSummary = summary.flag() && !summary.isNumber();
    }
    // An error without a name still has to show as an error, so it gets the generic text.
    if (const JSONView error = d.find("error")) m.error = textOf(error.find("name")).value_or("Error");
    m.finish = textOf(d.find("finish"));
    m.diffFiles = lines(joinedLines(d.find("summary").find("diffs"), [](JSONView e) { return textOf(e.find("file")); }));
    return m;
}

OCPart part(const SQLiteDB::Row& row) {
    OCPart p;
    p.messageID = row.string(1).value_or("");
    p.id = row.string(2).value_or("");
    p.updatedMs = row.int_(4);
    p.updated = dateOf(p.updatedMs);
    p.bytes = bytesOf(row, 5);
    const JSONView d = dataOf(row, 5);
    p.type = textOf(d.find("type")).value_or("");
    const JSONView state = d.find("state");
    // A tool's own start time is preferred over the part's, and the row's time_created is the last
    // resort.
    p.created = dateOf(firstInt({state.find("time").find("start"), d.find("time").find("start")}));
    if (!p.created) p.created = dateOf(row.int_(3));
    if (p.type == "tool") {
        p.tool = textOf(d.find("tool"));
        p.status = textOf(state.find("status"));
        const JSONView input = state.find("input");
        // Tools name their file argument differently; the first key present decides.
        p.filePath = trimmedNonEmpty(firstText({input.find("filePath"), input.find("file_path"), input.find("path")}));
        if (p.tool == "apply_patch" || p.tool == "patch") {
            const JSONView files = state.find("metadata").find("files");
            // A list in the metadata settles the files, even an empty one. Only without a list are
            // they taken from the patch text in the input. For a moved file the path it moved to
            // is reported, not the old one.
            if (files.isArray()) {
                p.patchFiles = lines(joinedLines(files, [](JSONView f) { return firstText({f.find("movePath"), f.find("filePath")}); }));
            } else if (auto text = textOf(input.find("patchText"))) {
                p.patchFiles = OpenCodeFormat::patchTextFiles(*text);
            }
        }
        p.childSessionID = trimmedText(state.find("metadata").find("sessionId"));
    } else if (p.type == "text") {
        // Long texts are kept only up to 4000 code points, which limits the memory a record takes;
        // p.bytes still holds the full stored size.
        if (auto text = textOf(d.find("text"))) p.text = codePointPrefix(std::move(*text), 4000);
        // An absent flag gives none, which does not equal 1, so it reads as false.
        p.synthetic = intOf(d.find("synthetic")) == 1;
        p.ignored = intOf(d.find("ignored")) == 1;
    } else if (p.type == "step-finish") {
        const JSONView tokens = d.find("tokens");
        const JSONView cache = tokens.find("cache");
        // Usage is read by the same rules as for an assistant message, so the counts of a step and
        // of its message can be compared.
        p.stepTokens = OpenCodeFormat::tokens(countOf(tokens.find("input")), countOf(tokens.find("output")), countOf(tokens.find("reasoning")),
                                              countOf(cache.find("read")), countOf(cache.find("write")), TokenCount::total(tokens));
        p.uncounted = OpenCodeFormat::uncounted(tokens, p.stepTokens);
        p.stepCost = doubleOf(d.find("cost"));
    } else if (p.type == "file") {
        p.mime = textOf(d.find("mime"));
    } else if (p.type == "patch") {
        p.snapshotFiles = lines(joinedLines(d.find("files"), [](JSONView f) { return textOf(f); }));
    }
    return p;
}

void fetchRows(SQLiteDB& db, const std::string& table, const std::string& columns, const std::string& sessionID,
               const std::vector<std::string>& ids, bool all, const SQLiteDB::EachHandler& body) {
    const std::string head = "SELECT " + columns + " FROM " + table;
    // Here `ids` is ignored. The other branch does not test the session, so its ids must already
    // belong to it. Table and column names become part of the SQL and must be fixed text from the
    // code; `body` reads the columns in the order given.
    if (all) {
        db.each(head + " WHERE session_id = ?", {sessionID}, body);
        return;
    }
    SQLiteSessionScan::chunked(ids, 200, [&](const std::vector<std::string>& chunk, const std::string& placeholders) {
        db.each(head + " WHERE id IN (" + placeholders + ")", SQLiteSessionScan::params(chunk), body);
    });
}

// ---------------------------------------------------------------- activity

namespace {

// The first row as texts; absent for no row and for any error.
std::optional<std::vector<std::optional<std::string>>> firstRow(SQLiteDB& db, const std::string& sql,
                                                                const std::string& param) {
    std::optional<std::vector<std::optional<std::string>>> out;
    try {
        db.query(sql, {param}, [&](const SQLiteDB::Row& row) {
            std::vector<std::optional<std::string>> values;
            for (int i = 0; i < row.columnCount(); ++i) values.push_back(row.string(i));
            out = std::move(values);
            // Returning false ends the query after the first row.
            return false;
        });
    } catch (const SQLiteError&) {
        return std::nullopt;
    }
    return out;
}

}  // namespace

Activity activity(SQLiteDB& db, const std::string& sessionID, bool isV2) {
    if (!isV2) {
        // The newest message decides alone, with the higher id winning on equal times. Malformed
        // data makes json_extract fail, which firstRow turns into no row and thus settled.
        auto row = firstRow(db,
                            "SELECT id, json_extract(data, '$.role'), json_extract(data, '$.time.completed'), "
                            "json_type(data, '$.error')\nFROM message WHERE session_id = ? ORDER BY time_created DESC, "
                            "id DESC LIMIT 1",
                            sessionID);
        if (!row || row->size() < 4 || (*row)[1] != "assistant" || !(*row)[0]) return Activity::settled;
        // json_type gives SQL NULL only when the key is missing, so a reply with neither a
        // completion time nor an error key is still being written.
        if (!(*row)[2] && !(*row)[3]) return Activity::busy;
        // A completed reply may still have tools at work. With a completion time set and one tool
        // part "running", the count is "1" and the session is busy.
        auto open = firstRow(db,
                             "SELECT COUNT(*) FROM part WHERE message_id = ? AND json_extract(data, '$.type') = 'tool'\n"
                             "  AND json_extract(data, '$.state.status') IN ('pending', 'running')",
                             *(*row)[0]);
        if (!open || open->empty() || !(*open)[0]) return Activity::settled;
        try {
            return std::stoll(*(*open)[0]) > 0 ? Activity::busy : Activity::settled;
        } catch (const std::exception&) {
            return Activity::settled;
        }
    }
    // In this layout the content items lie within the message row, so EXISTS checks them in the
    // same query and no second one is needed. Its result arrives as the text "1" or "0".
    auto row = firstRow(db,
                        "SELECT type, json_extract(data, '$.time.completed'), json_type(data, '$.error'),\n"
                        "       EXISTS (SELECT 1 FROM json_each(data, '$.content') c\n"
                        "               WHERE json_extract(c.value, '$.state.status') IN ('streaming', 'running'))\n"
                        "FROM session_message WHERE session_id = ? ORDER BY time_created DESC, id DESC LIMIT 1",
                        sessionID);
    if (!row || row->size() < 4 || (*row)[0] != "assistant") return Activity::settled;
    if (!(*row)[1] && !(*row)[2]) return Activity::busy;
    return (*row)[3] == "1" ? Activity::busy : Activity::settled;
}

}  // namespace ludrel::OpenCodeDB

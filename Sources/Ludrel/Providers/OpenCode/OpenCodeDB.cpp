#include "Ludrel/Providers/OpenCode/OpenCodeDB.h"

#include "Ludrel/Providers/OpenCode/OpenCodeFormat.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::OpenCodeDB {

namespace {

std::optional<double> dateOf(std::optional<int64_t> ms) {
    if (!ms || *ms <= 0) return std::nullopt;
    return DateParse::epoch(*ms);
}

std::vector<std::string> lines(const std::optional<std::string>& text) {
    std::vector<std::string> out;
    if (!text) return out;
    size_t i = 0;
    while (i <= text->size()) {
        size_t nl = text->find('\n', i);
        if (nl == std::string::npos) nl = text->size();
        if (nl > i) out.push_back(text->substr(i, nl - i));
        i = nl + 1;
    }
    return out;
}

std::optional<std::string> trimmed(const SQLiteDB::Row& row, int col) { return trimmedNonEmpty(row.string(col)); }

}  // namespace

// ---------------------------------------------------------------- schema

Schema::Schema(SQLiteDB& db) {
    sessionCols = db.columns("session");
    v2Cols = db.columns("session_v2");
    v1 = sessionCols.count("id") > 0;
    v2 = v2Cols.count("id") > 0 && db.tableExists("session_message");
    hasEvents = db.tableExists("event_sequence");
    hasMessage = db.tableExists("message");
    hasPart = db.tableExists("part");
    hasProject = db.tableExists("project");
    hasWorkspace = db.columns("workspace").count("branch") > 0;
    if (!v2) return;
    v1Filter = " AND s.id NOT IN (SELECT id FROM session_v2)";
    if (!db.columns("kv").count("value")) return;
    std::optional<std::string> value;
    try {
        value = db.scalarString("SELECT value FROM kv WHERE key = 'migration.v1-v2'");
    } catch (const SQLiteError&) {
        return;
    }
    if (!value) return;
    const std::optional<JSONObject> state = JSONText::parseObject(*value);
    if (!state) return;
    const std::optional<std::string> phase = state->str("phase");
    if (phase == "complete") {
        v1Filter = " AND 0";
    } else if (phase == "sessions") {
        // The cursor comes from another program's file: it is bound, never spliced into the SQL.
        if (auto cursor = state->str("cursor")) {
            v1Filter += " AND s.id < ?";
            v1FilterParams.push_back(*cursor);
        }
    }
}

// ---------------------------------------------------------------- sessions

std::map<std::string, OCSession> loadSessions(SQLiteDB& db, const Schema& schema, const std::string& table,
                                              const std::vector<std::string>& ids) {
    const std::set<std::string>& cols = table == "session" ? schema.sessionCols : schema.v2Cols;
    auto col = [&](const char* name) { return cols.count(name) ? std::string("s.") + name : std::string("NULL"); };
    const std::string project = schema.hasProject && cols.count("project_id")
                                    ? "(SELECT worktree FROM project WHERE id = s.project_id)"
                                    : "NULL";
    const std::string model =
        cols.count("model") ? "CASE WHEN json_valid(s.model) THEN json_extract(s.model, '$.id') END" : "NULL";
    const std::string diffs = cols.count("summary_diffs")
                                  ? "(SELECT group_concat(json_extract(d.value, '$.file'), char(10)) FROM json_each(CASE "
                                    "WHEN json_valid(s.summary_diffs) THEN s.summary_diffs ELSE '[]' END) d)"
                                  : "NULL";
    const std::string branch = schema.hasWorkspace && cols.count("workspace_id")
                                   ? "(SELECT branch FROM workspace WHERE id = s.workspace_id)"
                                   : "NULL";
    const std::string head = "SELECT s.id, " + col("parent_id") + ", " + col("title") + ", " + col("directory") + ", " +
                             project + ", " + col("version") + ",\n       s.time_created, s.time_updated, " +
                             col("time_archived") + ", " + col("agent") + ", " + model + ",\n       " +
                             col("share_url") + ", " + diffs + ", " + branch + "\nFROM " + table + " s WHERE s.id IN (";
    std::map<std::string, OCSession> out;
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
            s.shared = trimmed(row, 11).has_value();
            s.legacyDiffFiles = lines(row.string(12));
            s.branch = trimmed(row, 13);
            out[s.id] = std::move(s);
        });
    });
    return out;
}

// ---------------------------------------------------------------- rows

namespace {

const char* const messageColumns =
    "SELECT session_id, id, time_created, time_updated, bytes,\n"
    "       json_extract(data, '$.role'),\n"
    "       json_extract(data, '$.time.created'), json_extract(data, '$.time.completed'),\n"
    "       COALESCE(json_extract(data, '$.modelID'), json_extract(data, '$.model.modelID')),\n"
    "       COALESCE(json_extract(data, '$.providerID'), json_extract(data, '$.model.providerID')),\n"
    "       COALESCE(json_extract(data, '$.agent'), json_extract(data, '$.mode')),\n"
    "       json_extract(data, '$.tokens.input'), json_extract(data, '$.tokens.output'),\n"
    "       json_extract(data, '$.tokens.reasoning'), json_extract(data, '$.tokens.cache.read'),\n"
    "       json_extract(data, '$.tokens.cache.write'), json_extract(data, '$.cost'),\n"
    "       CASE WHEN json_type(data, '$.error') IS NOT NULL\n"
    "            THEN COALESCE(json_extract(data, '$.error.name'), 'Error') END,\n"
    "       json_type(data, '$.summary') = 'true',\n"
    "       json_extract(data, '$.finish'),\n"
    "       CASE WHEN json_type(data, '$.summary.diffs') = 'array'\n"
    "            THEN (SELECT group_concat(json_extract(d.value, '$.file'), char(10)) FROM json_each(data, "
    "'$.summary.diffs') d) END\n"
    "FROM (SELECT session_id, id, time_created, time_updated, length(CAST(data AS BLOB)) AS bytes, ";

const char* const partColumns =
    "SELECT session_id, message_id, id, time_created, time_updated, bytes,\n"
    "       json_extract(data, '$.type'),\n"
    "       json_extract(data, '$.tool'),\n"
    "       json_extract(data, '$.state.status'),\n"
    "       COALESCE(json_extract(data, '$.state.input.filePath'), json_extract(data, '$.state.input.file_path'),\n"
    "                json_extract(data, '$.state.input.path')),\n"
    "       CASE WHEN json_extract(data, '$.tool') IN ('apply_patch', 'patch') THEN\n"
    "            CASE WHEN json_type(data, '$.state.metadata.files') = 'array'\n"
    "                 THEN (SELECT group_concat(COALESCE(json_extract(f.value, '$.movePath'), json_extract(f.value, "
    "'$.filePath')), char(10))\n"
    "                       FROM json_each(data, '$.state.metadata.files') f)\n"
    "                 ELSE json_extract(data, '$.state.input.patchText') END END,\n"
    "       json_type(data, '$.state.metadata.files') = 'array',\n"
    "       json_extract(data, '$.state.metadata.sessionId'),\n"
    "       CASE WHEN json_extract(data, '$.type') = 'text' THEN substr(json_extract(data, '$.text'), 1, 4000) END,\n"
    "       json_extract(data, '$.synthetic'), json_extract(data, '$.ignored'),\n"
    "       json_extract(data, '$.tokens.input'), json_extract(data, '$.tokens.output'),\n"
    "       json_extract(data, '$.tokens.reasoning'), json_extract(data, '$.tokens.cache.read'),\n"
    "       json_extract(data, '$.tokens.cache.write'), json_extract(data, '$.cost'),\n"
    "       json_extract(data, '$.mime'),\n"
    "       CASE WHEN json_type(data, '$.files') = 'array'\n"
    "            THEN (SELECT group_concat(value, char(10)) FROM json_each(data, '$.files')) END,\n"
    "       COALESCE(json_extract(data, '$.state.time.start'), json_extract(data, '$.time.start'))\n"
    "FROM (SELECT session_id, message_id, id, time_created, time_updated, length(CAST(data AS BLOB)) AS bytes, ";

std::string statement(const char* columns, const char* table, bool tolerant) {
    return std::string(columns) + (tolerant ? "CASE WHEN json_valid(data) THEN data ELSE '{}' END" : "data") +
           " AS data FROM " + table + ") WHERE ";
}

template <class Record, class Read>
std::vector<std::pair<std::string, Record>> rowsOf(SQLiteDB& db, bool isPart, const std::string& tail,
                                                   const SQLiteDB::Params& params, Read read) {
    std::vector<std::pair<std::string, Record>> out;
    auto run = [&](bool tolerant) {
        out.clear();
        const std::string head = isPart ? partStatement(tolerant) : messageStatement(tolerant);
        db.each(head + tail, params, [&](const SQLiteDB::Row& row) {
            if (auto sid = row.string(0)) out.emplace_back(std::move(*sid), read(row));
        });
    };
    try {
        run(false);
    } catch (const SQLiteError& e) {
        if (e.message().find("JSON") == std::string::npos) throw;
        run(true);
    }
    return out;
}

}  // namespace

std::string messageStatement(bool tolerant) { return statement(messageColumns, "message", tolerant); }
std::string partStatement(bool tolerant) { return statement(partColumns, "part", tolerant); }

std::vector<std::pair<std::string, OCMessage>> messages(SQLiteDB& db, const std::string& tail,
                                                        const SQLiteDB::Params& params) {
    return rowsOf<OCMessage>(db, false, tail, params, message);
}

std::vector<std::pair<std::string, OCPart>> parts(SQLiteDB& db, const std::string& tail,
                                                  const SQLiteDB::Params& params) {
    return rowsOf<OCPart>(db, true, tail, params, part);
}

OCMessage message(const SQLiteDB::Row& row) {
    OCMessage m;
    m.id = row.string(1).value_or("");
    m.role = row.string(5).value_or("");
    m.bytes = row.int_(4).value_or(0);
    m.updatedMs = row.int_(3);
    m.updated = dateOf(m.updatedMs);
    m.created = dateOf(row.int_(6));
    if (!m.created) m.created = dateOf(row.int_(2));
    m.completed = dateOf(row.int_(7));
    m.model = trimmed(row, 8);
    m.provider = trimmed(row, 9);
    m.agent = row.string(10);
    if (m.role == "assistant") {
        m.tokens = OpenCodeFormat::tokens(row.int_(11), row.int_(12), row.int_(13), row.int_(14), row.int_(15));
        m.cost = row.double_(16);
        m.isSummary = row.int_(18) == 1;
    }
    m.error = row.string(17);
    m.finish = row.string(19);
    m.diffFiles = lines(row.string(20));
    return m;
}

OCPart part(const SQLiteDB::Row& row) {
    OCPart p;
    p.messageID = row.string(1).value_or("");
    p.id = row.string(2).value_or("");
    p.type = row.string(6).value_or("");
    p.updatedMs = row.int_(4);
    p.updated = dateOf(p.updatedMs);
    p.bytes = row.int_(5).value_or(0);
    p.created = dateOf(row.int_(24));
    if (!p.created) p.created = dateOf(row.int_(3));
    if (p.type == "tool") {
        p.tool = row.string(7);
        p.status = row.string(8);
        p.filePath = trimmed(row, 9);
        if (auto files = row.string(10)) {
            p.patchFiles = row.int_(11) == 1 ? lines(files) : OpenCodeFormat::patchTextFiles(*files);
        }
        p.childSessionID = trimmed(row, 12);
    } else if (p.type == "text") {
        p.text = row.string(13);
        p.synthetic = row.int_(14) == 1;
        p.ignored = row.int_(15) == 1;
    } else if (p.type == "step-finish") {
        p.stepTokens = OpenCodeFormat::tokens(row.int_(16), row.int_(17), row.int_(18), row.int_(19), row.int_(20));
        p.stepCost = row.double_(21);
    } else if (p.type == "file") {
        p.mime = row.string(22);
    } else if (p.type == "patch") {
        p.snapshotFiles = lines(row.string(23));
    }
    return p;
}

void fetchRows(SQLiteDB& db, const std::string& table, const std::string& columns, const std::string& sessionID,
               const std::vector<std::string>& ids, bool all, const SQLiteDB::EachHandler& body) {
    const std::string head = "SELECT " + columns + " FROM " + table;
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
        auto row = firstRow(db,
                            "SELECT id, json_extract(data, '$.role'), json_extract(data, '$.time.completed'), "
                            "json_type(data, '$.error')\nFROM message WHERE session_id = ? ORDER BY time_created DESC, "
                            "id DESC LIMIT 1",
                            sessionID);
        if (!row || row->size() < 4 || (*row)[1] != "assistant" || !(*row)[0]) return Activity::settled;
        if (!(*row)[2] && !(*row)[3]) return Activity::busy;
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

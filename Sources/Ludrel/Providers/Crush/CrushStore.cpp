/*
 * Reads a Crush SQLite database into the records that summaries and transcripts are made from. The
 * scan path takes many sessions at a time: list makes a change key per session, then loadSessions,
 * loadMessages and loadFiles fetch rows in batches, with each message's parts reduced by
 * flattenParts to a few short fields. The full path, loadFull, takes one session and keeps its
 * parts as JSON objects through parseParts. In both, the code that reads a row uses column
 * positions, so the order of a SELECT list and the indexes in its callback must change together.
 */
#include "Ludrel/Providers/Crush/CrushStore.h"

#include "Ludrel/Providers/Kit/TokenCount.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/JSONView.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::CrushStore {

namespace {

// NULL and blank text both come back as no value, so a blank parent id does not turn a session
// into a child session.
std::optional<std::string> trimmedText(const SQLiteDB::Row& row, int col) {
    std::optional<std::string> text = row.string(col);
    if (!text) return std::nullopt;
    return trimmedNonEmpty(*text);
}

// A probed column, or the literal that stands for it when the table lacks it.
std::string column(const std::set<std::string>& cols, const std::string& prefix, const std::string& name,
                   const char* absent = "NULL") {
    // The name goes into the SQL as plain text, so callers pass fixed column names. The substitute
    // literal keeps the later columns at their positions: with prefix "m.", "model" gives
    // "m.model" when present and "NULL" when not.
    return cols.count(name) ? prefix + name : std::string(absent);
}

// Ten columns in the order sessionFrom reads them, indexes 0 to 9. The text ends after the table
// name so that loadSessions can append its WHERE clause.
std::string sessionSelect(const std::set<std::string>& c) {
    return "SELECT id, " + column(c, "", "parent_session_id") + ", " + column(c, "", "title") + ", " +
           column(c, "", "message_count", "0") + ", " + column(c, "", "prompt_tokens", "0") + ", " +
           column(c, "", "completion_tokens", "0") + ", " + column(c, "", "cost", "0") + ", " +
           column(c, "", "created_at") + ", " + column(c, "", "updated_at") + ", " +
           column(c, "", "summary_message_id") + " FROM sessions";
}

// A row without an id yields nothing, because the id is the key under which loadSessions stores
// it. Other missing values fall back to zero or stay unset.
std::optional<SessionRow> sessionFrom(const SQLiteDB::Row& r) {
    std::optional<std::string> id = r.string(0);
    if (!id) return std::nullopt;
    SessionRow s;
    s.id = std::move(*id);
    s.parentID = trimmedText(r, 1);
    s.title = r.string(2);
    s.messageCount = r.int_(3).value_or(0);
    // A column's value past the count bound or below zero is no count; the other column stays.
    s.promptTokens = TokenCount::ofInteger(r.int_(4)).value_or(0);
    s.completionTokens = TokenCount::ofInteger(r.int_(5)).value_or(0);
    s.cost = r.double_(6).value_or(0);
    s.created = date(r, 7);
    s.updated = date(r, 8);
    s.summaryMessageID = r.string(9);
    return s;
}

}  // namespace

// The set is built on the first call and shared from then on. Matching is exact and
// case-sensitive; summary trims a title before it looks here.
const std::set<std::string, std::less<>>& defaultTitles() {
    static const std::set<std::string, std::less<>> titles = {
        "New Session", "Untitled Session", "New Agent Session", "Fetch Analysis", "Generate a title", ""};
    return titles;
}

// Names are matched in their stored spelling, so "Edit" is not found here although "edit" is.
const std::set<std::string, std::less<>>& writeTools() {
    static const std::set<std::string, std::less<>> tools = {"edit", "multiedit", "write"};
    return tools;
}

std::optional<double> date(const SQLiteDB::Row& row, int column) {
    std::optional<int64_t> n = row.int_(column);
    if (!n || *n <= 0) return std::nullopt;
    return DateParse::epoch(*n);
}

// Builds one statement whose result has ten columns whatever the schema: the id, eight values for
// the key, and the title at index 9. Counts and latest times come from subqueries per session, so
// a session with no messages or files still returns a row.
std::vector<SQLiteSessionScan::Listed> list(SQLiteDB& db) {
    std::vector<SQLiteSessionScan::Listed> out;
    if (!db.tableExists("sessions")) return out;
    // Every column but the id is probed: a Crush version without one still lists its sessions.
    const std::set<std::string> s = db.columns("sessions");
    std::string sql = "SELECT s.id, " + column(s, "s.", "updated_at", "0") + ", " +
                      column(s, "s.", "message_count", "0") + ", " + column(s, "s.", "cost", "0") + ", ";
    if (db.tableExists("messages")) {
        const std::set<std::string> m = db.columns("messages");
        // COUNT(finished_at) skips NULLs, so the key changes when a message finishes even if the
        // number of messages stays the same.
        sql += "(SELECT COUNT(*) FROM messages m WHERE m.session_id = s.id), " +
               (m.count("updated_at") ? std::string("(SELECT MAX(updated_at) FROM messages m WHERE m.session_id = s.id)")
                                      : std::string("0")) +
               ", " +
               (m.count("finished_at")
                    ? std::string("(SELECT COUNT(finished_at) FROM messages m WHERE m.session_id = s.id)")
                    : std::string("0"));
    } else {
        // Three zeros stand in for the three message columns, as two do for the file columns
        // below. With fewer, the title would slide away from index 9.
        sql += "0, 0, 0";
    }
    sql += ", ";
    if (db.tableExists("files")) {
        const std::set<std::string> f = db.columns("files");
        sql += "(SELECT COUNT(*) FROM files f WHERE f.session_id = s.id), " +
               (f.count("updated_at") ? std::string("(SELECT MAX(updated_at) FROM files f WHERE f.session_id = s.id)")
                                      : std::string("0"));
    } else {
        sql += "0, 0";
    }
    sql += ", " + column(s, "s.", "title") + " FROM sessions s";
    db.each(sql, {}, [&](const SQLiteDB::Row& r) {
        std::optional<std::string> id = r.string(0);
        if (!id) return;
        std::string key;
        for (int c = 1; c <= 8; ++c) {
            // MAX over no rows is NULL and is written as "0", so a session without messages gets
            // the same value here whether the table is empty or absent. A key begins like
            // "1700000000|2|0.5|2|" for two messages at a cost of 0.5.
            key += r.string(c).value_or("0");
            key += '|';
        }
        // With the title in the key, a rename is noticed even when no count or timestamp moved.
        key += SQLiteSessionScan::stableHash(r.string(9).value_or(""));
        out.push_back({std::move(*id), std::move(key)});
    });
    return out;
}

// An id without a row is simply absent from the result, and build skips it. The columns are probed
// once, so every chunk runs the same SELECT text.
std::map<std::string, SessionRow> loadSessions(SQLiteDB& db, const std::vector<std::string>& ids) {
    std::map<std::string, SessionRow> out;
    const std::string select = sessionSelect(db.columns("sessions"));
    SQLiteSessionScan::chunked(ids, chunkSize, [&](const std::vector<std::string>& chunk, const std::string& marks) {
        db.each(select + " WHERE id IN (" + marks + ")", SQLiteSessionScan::params(chunk), [&](const SQLiteDB::Row& r) {
            // std::move is just a cast here: the map key is copied from s->id before the
            // assignment empties the row.
            if (std::optional<SessionRow> s = sessionFrom(r)) out[s->id] = std::move(*s);
        });
    });
    return out;
}

// The condition becomes part of the statement text, so values belong in params. The rowid breaks
// ties between equal creation times; summary relies on this order to pair calls with results and
// to tell who spoke last.
void loadMessages(SQLiteDB& db, const std::set<std::string>& cols, const std::string& where,
                  const SQLiteDB::Params& params,
                  const std::function<void(const std::string& sessionID, MessageRow&& message)>& body) {
    if (cols.empty()) return;
    // The parts are parsed here, once each, rather than by SQL's JSON functions, which parse a
    // part again for every field they take from it.
    const std::string sql =
        "SELECT m.session_id, m.id, m.role, " + column(cols, "m.", "model") + ", " + column(cols, "m.", "provider") +
        ", m.created_at, m.updated_at, " + column(cols, "m.", "finished_at") + ", " +
        column(cols, "m.", "is_summary_message") + ", m.parts FROM messages m WHERE " + where +
        " ORDER BY m.session_id, m.created_at, m.rowid";
    db.each(sql, params, [&](const SQLiteDB::Row& r) {
        std::optional<std::string> sid = r.string(0);
        std::optional<std::string> mid = r.string(1);
        // A message without a session has nowhere to go, and one without an id cannot be named, so
        // both are dropped.
        if (!sid || !mid) return;
        MessageRow message;
        message.id = std::move(*mid);
        message.role = r.string(2).value_or("");
        message.model = trimmedText(r, 3);
        message.provider = trimmedText(r, 4);
        message.created = date(r, 5);
        message.updated = date(r, 6);
        message.finished = date(r, 7);
        message.isSummary = r.int_(8).value_or(0) != 0;
        // The length is recorded before parsing, so a column that flattenParts refuses still
        // counts towards the session's size. A NULL column leaves zero bytes and no parts.
        if (std::optional<std::string_view> parts = r.bytesView(9)) {
            message.bytes = static_cast<int64_t>(parts->size());
            message.parts = flattenParts(*parts);
        }
        body(*sid, std::move(message));
    });
}

// The placeholders must hold one mark for each id. Rows are appended, so calls for successive
// chunks add to the same map. The query sorts across sessions, yet each session's own list still
// comes out in version order.
void loadFiles(SQLiteDB& db, const std::vector<std::string>& ids, const std::string& placeholders,
               std::map<std::string, std::vector<FileVersion>>& into) {
    if (!db.tableExists("files")) return;
    db.each("SELECT session_id, path, version, created_at FROM files WHERE session_id IN (" + placeholders +
                ") ORDER BY version, created_at",
            SQLiteSessionScan::params(ids), [&](const SQLiteDB::Row& r) {
                std::optional<std::string> sid = r.string(0);
                std::optional<std::string> path = r.string(1);
                if (!sid || !path) return;
                into[*sid].push_back({std::move(*path), r.int_(2).value_or(0), date(r, 3)});
            });
}

// Elements that are not objects are skipped, and the rest are copied out because the parsed value
// ends with this call. Text that stays unparsable after the repair gives an empty list.
std::vector<JSONObject> parseParts(std::string_view bytes) {
    std::vector<JSONObject> out;
    if (bytes.empty()) return out;
    std::optional<JSONValue> parsed = JSONText::parse(bytes);
    // One mangled character must not cost the message its parts (the scan read repairs it too).
    if (!parsed) parsed = JSONText::parse(JSONL::repairUTF8(bytes));
    if (!parsed || !parsed->array()) return out;
    for (const JSONValue& element : *parsed->array())
        if (const JSONObject* o = element.object()) out.push_back(*o);
    return out;
}

namespace {

// A field as json_extract hands it to the scan: a string itself, anything else but null its JSON
// text (true and false as "1" and "0").
std::optional<std::string> fieldText(const JSONView& v) {
    // A missing field and a JSON null are treated alike, so callers can use a fallback for both.
    if (!v || v.isNull()) return std::nullopt;
    if (std::optional<std::string_view> s = v.strView()) return std::string(*s);
    // Strings and null are already handled, so what is neither number, object nor array is a
    // boolean.
    if (!v.isNumber() && !v.isObject() && !v.isArray()) return v.flag() ? "1" : "0";
    std::optional<JSONValue> loose = v.loose();
    return loose ? std::optional<std::string>(JSONText::compact(*loose)) : std::nullopt;
}

// A flag as the database read it: true, a number whose whole part is 1, or a text spelling 1.
bool isOne(const JSONView& v) {
    if (!v || v.isNull()) return false;
    // The text " 1 " counts as set after trimming, while "true" as text does not.
    if (std::optional<std::string_view> s = v.strView()) return TextClean::trim(*s) == "1";
    if (v.isNumber()) {
        const double d = v.double_().value_or(0);
        // The range stands for truncation to a whole number: 1.9 counts as 1, but 0.9 and 2 do
        // not.
        return d >= 1 && d < 2;
    }
    if (v.isObject() || v.isArray()) return false;
    return v.flag();
}

// The first `count` Unicode scalars of UTF-8 text, as SQL's substr counts them.
std::string_view prefixScalars(std::string_view text, int64_t count) {
    size_t at = 0;
    for (int64_t seen = 0; at < text.size(); ++at) {
        // Bytes of the form 10xxxxxx continue a character and are not counted. The loop stops at
        // the first byte of the character after the limit, so the cut does not split one. For
        // "aéb" with a count of 2, the bytes are 61 C3 A9 62: it stops at index 3 and returns the
        // three bytes of "aé". Shorter text is returned whole.
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
        if (seen++ == count) break;
    }
    return text.substr(0, at);
}

// A tool call's input "file_path", else "path", when the input is JSON (an object, or text holding one).
std::optional<std::string> inputPath(const JSONView& input) {
    if (!input || input.isNull()) return std::nullopt;
    std::optional<JSONView> object;
    if (std::optional<std::string_view> text = input.strView()) object = JSONLine::parseNested(*text);
    else if (input.isObject()) object = input;
    if (!object) return std::nullopt;
    // The fallback to "path" applies when "file_path" is absent or null. A blank "file_path" is
    // present, so it ends as no path.
    std::optional<std::string> path = fieldText(object->find("file_path"));
    if (!path) path = fieldText(object->find("path"));
    return path ? trimmedNonEmpty(*path) : std::nullopt;
}

// The parts column read by the line parser, which takes objects: wrapped as the one member of an
// object. A column holding more than one JSON value gives a second member, or no object at all, and
// is refused as SQL's json_valid refuses it. Valid until the next line parse on this thread.
JSONView partsArray(std::string_view bytes) {
    // The returned view points into this buffer, so it must outlive the call. Each thread has its
    // own, and the next call on the same thread overwrites it.
    thread_local std::string wrapped;
    wrapped.assign("{\"p\":");
    wrapped.append(bytes);
    wrapped.append("\n}");
    // The size is taken before the zero padding is added: the parser is given the JSON text alone,
    // with the padding lying behind it in the same buffer.
    const size_t size = wrapped.size();
    wrapped.append(JSONText::kPadding, '\0');
    const std::optional<JSONView> object = JSONLine::parse(std::string_view(wrapped.data(), size), true);
    if (!object) return {};
    // A column holding [1],"q":2 would wrap into a valid object with two members, so the count is
    // what exposes it.
    size_t members = 0;
    object->eachMember([&](std::string_view, const JSONView&) { ++members; });
    return members == 1 ? object->arr("p") : JSONView();
}

}  // namespace

// The fields are copied into strings of their own, so the rows remain valid after the parse buffer
// is reused.
std::vector<PartRow> flattenParts(std::string_view bytes) {
    std::vector<PartRow> out;
    const JSONView parts = partsArray(bytes);
    if (!parts) return out;
    out.reserve(parts.size());
    parts.eachObject([&](const JSONView& element) {
        std::optional<std::string> type = fieldText(element.find("type"));
        // Later code decides by type what a part means, so an element without one is left out.
        if (!type) return;
        const JSONView data = element.find("data");
        PartRow part;
        part.type = std::move(*type);
        if (std::optional<std::string> text = fieldText(data.find("text")))
            part.text = std::string(prefixScalars(*text, partTextChars));
        part.hidden = isOne(data.find("hidden"));
        part.name = fieldText(data.find("name"));
        part.callID = fieldText(data.find("id"));
        part.resultFor = fieldText(data.find("tool_call_id"));
        part.isError = isOne(data.find("is_error"));
        part.finishReason = fieldText(data.find("reason"));
        // The input is examined for tool calls alone, which spares other parts a possible second
        // parse of nested JSON.
        if (part.type == "tool_call") part.filePath = inputPath(data.find("input"));
        out.push_back(std::move(part));
    });
    return out;
}

// The row check and the message read are independent: rowFound separates an unknown session from a
// known one without messages, and messages are returned even if their session row is gone.
Full loadFull(const std::string& dbPath, const std::string& sessionID) {
    SQLiteDB db = SQLiteDB::openForReading(dbPath);
    Full out;
    if (db.tableExists("sessions"))
        out.rowFound = db.scalarInt("SELECT COUNT(*) FROM sessions WHERE id = ?", {sessionID}).value_or(0) > 0;
    // The oldest stores keep only their session rows: such a session has no conversation.
    const std::set<std::string> cols = db.tableExists("messages") ? db.columns("messages") : std::set<std::string>();
    if (!cols.empty())
        db.each("SELECT id, role, " + column(cols, "", "model") + ", created_at, " +
                    column(cols, "", "is_summary_message") +
                    ", parts FROM messages WHERE session_id = ? ORDER BY created_at, rowid",
                {sessionID}, [&](const SQLiteDB::Row& r) {
                    std::optional<std::string> id = r.string(0);
                    if (!id) return;
                    FullMessage m;
                    m.id = std::move(*id);
                    m.role = r.string(1).value_or("");
                    m.model = trimmedText(r, 2);
                    m.created = date(r, 3);
                    m.isSummary = r.int_(4).value_or(0) != 0;
                    // A message whose parts are NULL or unreadable stays in the list with no
                    // parts, so its role and time are kept.
                    if (std::optional<std::string_view> parts = r.bytesView(5)) m.parts = parseParts(*parts);
                    out.messages.push_back(std::move(m));
                });
    // Every stored version is returned with its content, oldest version first, and NULL content
    // becomes empty text. That order lets a reader compare a file's first and last versions.
    if (db.tableExists("files"))
        db.each("SELECT path, version, content, created_at FROM files WHERE session_id = ? ORDER BY version, created_at",
                {sessionID}, [&](const SQLiteDB::Row& r) {
                    std::optional<std::string> path = r.string(0);
                    if (!path) return;
                    out.files.push_back({std::move(*path), r.int_(1).value_or(0), r.string(2).value_or(""), date(r, 3)});
                });
    return out;
}

}  // namespace ludrel::CrushStore

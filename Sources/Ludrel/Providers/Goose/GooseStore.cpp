/*
 * Reads Goose's SQLite database, both for scans and for opening one session. A scan begins with
 * list, which gives each session a change stamp; loadSessions, loadMessages and loadLedger fetch
 * the rows behind the sessions to be summarised. Columns that a table may lack are probed and
 * replaced by a literal in the SELECT, so result positions stay the same for different schemas.
 * Scanned and fully loaded messages both pass through fullMessage, which keeps their usage, model
 * and visibility in step. Stored token figures are split into plain input, cache and output by
 * tokens.
 */
#include "Ludrel/Providers/Goose/GooseStore.h"

#include <ctime>

#include "Ludrel/Providers/Goose/GooseRender.h"
#include "Ludrel/Providers/Kit/TokenCount.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::GooseStore {

namespace {

// NULL and blank text both give none, so fallbacks need a single test.
std::optional<std::string> trimmedText(const SQLiteDB::Row& row, int col) {
    std::optional<std::string> text = row.string(col);
    if (!text) return std::nullopt;
    return trimmedNonEmpty(*text);
}

int64_t atLeastZero(std::optional<int64_t> v) { return v && *v > 0 ? *v : 0; }

// "YYYY-MM-DD" alone, as midnight UTC.
std::optional<double> dayOnly(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    // Checking the digits first means num needs no error path, and four digits cannot overflow an
    // int.
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    auto num = [&](size_t at, size_t n) {
        int v = 0;
        for (size_t i = at; i < at + n; ++i) v = v * 10 + (text[i] - '0');
        return v;
    };
    struct tm tm {};
    tm.tm_year = num(0, 4) - 1900;
    tm.tm_mon = num(5, 2) - 1;
    tm.tm_mday = num(8, 2);
    // Tested before timegm, which would accept month 13 and turn it into January of the next year.
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31) return std::nullopt;
    // timegm corrects the struct in place, so the day asked for must be saved first: for
    // 2025-02-30 it leaves 2 March, and 2 differs from 30.
    const int wantedDay = tm.tm_mday;
    const time_t t = timegm(&tm);
    if (tm.tm_mday != wantedDay) return std::nullopt;  // 2025-02-30 rolled over
    return static_cast<double>(t);
}

// A probed column, or the literal that stands for it when the table lacks it.
std::string column(const std::set<std::string>& cols, const std::string& prefix, const std::string& name,
                   const char* absent = "NULL") {
    // With the prefix "s.", "name" gives "s.name", or the literal when the column is missing. The
    // name goes into the SQL as it is, so pass only names fixed in the code, never stored text.
    return cols.count(name) ? prefix + name : std::string(absent);
}

std::string jsonKey(const std::set<std::string>& cols, const std::string& name, const std::string& path) {
    if (!cols.count(name)) return "NULL";
    // json_extract raises an error on malformed JSON, which would end the whole query for one bad
    // row. The CASE has no ELSE, so such a row gives NULL. The path stands between single quotes
    // and must contain none.
    return "CASE WHEN json_valid(" + name + ") THEN json_extract(" + name + ", '" + path + "') END";
}

// The order here is a contract with sessionFrom, which reads by position, from 0 for the id to 22
// for total_tokens. Add a column at the end, or renumber the reads. The text stops after the table
// name so that each caller can append its own WHERE.
std::string sessionSelect(const std::set<std::string>& c) {
    return "SELECT id, " + column(c, "", "name") + ", " + column(c, "", "description") + ", " +
           column(c, "", "user_set_name") + ", " + column(c, "", "session_type") + ", " + column(c, "", "working_dir") +
           ", " + column(c, "", "created_at") + ", " + column(c, "", "updated_at") + ", " +
           column(c, "", "provider_name") + ", " + jsonKey(c, "model_config_json", "$.model_name") + ", " +
           column(c, "", "archived_at") + ", " + column(c, "", "parent_session_id") + ", " +
           column(c, "", "schedule_id") + ", " + jsonKey(c, "recipe_json", "$.title") + ", " +
           column(c, "", "accumulated_input_tokens") + ", " + column(c, "", "accumulated_output_tokens") + ", " +
           column(c, "", "accumulated_cache_read_tokens") + ", " + column(c, "", "accumulated_cache_write_tokens") +
           ", " + column(c, "", "accumulated_cost") + ", " + column(c, "", "input_tokens") + ", " +
           column(c, "", "output_tokens") + ", " + column(c, "", "accumulated_total_tokens") + ", " +
           column(c, "", "total_tokens") + " FROM sessions";
}

std::optional<Session> sessionFrom(const SQLiteDB::Row& r) {
    std::optional<std::string> id = r.string(0);
    // Sessions are looked up by id, so a row without one is dropped.
    if (!id) return std::nullopt;
    Session s;
    s.id = std::move(*id);
    s.name = trimmedText(r, 1);
    s.description = trimmedText(r, 2);
    s.userSetName = r.int_(3).value_or(0) != 0;
    // A missing or blank type leaves the default of Session in place.
    if (std::optional<std::string> type = trimmedText(r, 4)) s.type = std::move(*type);
    s.workingDir = trimmedText(r, 5);
    s.created = date(r, 6);
    s.updated = date(r, 7);
    s.provider = trimmedText(r, 8);
    s.model = trimmedText(r, 9);
    s.archived = date(r, 10);
    s.parentID = trimmedText(r, 11);
    s.scheduleID = trimmedText(r, 12);
    s.recipeTitle = trimmedText(r, 13);
    // Position 18 is skipped because the cost stands between the running totals and the session's
    // own counts. The split must be made first, as the next line completes it with the totals.
    s.accumulated = accumulatedOrPlain(r.int_(14), r.int_(15), r.int_(16), r.int_(17), r.int_(19), r.int_(20));
    s.accumulated = withTotal(s.accumulated, TokenCount::ofInteger(r.int_(21)), TokenCount::ofInteger(r.int_(22)));
    s.accumulatedCost = r.double_(18);
    return s;
}

// A usage document's count by the common rule: a text ("9999"), a fraction or a negative is none.
std::optional<int64_t> jsonCount(const JSONObject* o, std::string_view key) {
    return o ? TokenCount::member(*o, key) : std::nullopt;
}

}  // namespace

std::optional<TokenUsage> tokens(std::optional<int64_t> input, std::optional<int64_t> output,
                                 std::optional<int64_t> cacheRead, std::optional<int64_t> cacheWrite) {
    // Tested on the raw figures, before unusable ones are dropped: an input of -1 alone gives a
    // usage of zeros, while no input and no output give none, even if cache figures are there.
    if (!input && !output) return std::nullopt;
    input = TokenCount::ofInteger(input);
    output = TokenCount::ofInteger(output);
    cacheRead = TokenCount::ofInteger(cacheRead);
    cacheWrite = TokenCount::ofInteger(cacheWrite);
    TokenUsage u;
    u.cacheRead = atLeastZero(cacheRead);
    u.cacheWrite = atLeastZero(cacheWrite);
    // The stored input includes the cached tokens, which are taken out so that none is counted
    // twice: input 1000, cache read 600 and cache write 100 leave 300. If the cache figures exceed
    // the input, the result stops at 0.
    u.input = std::max<int64_t>(saturatingSub(saturatingSub(input.value_or(0), u.cacheRead), u.cacheWrite), 0);
    u.output = atLeastZero(output);
    return u;
}

// When neither running total counts, the session's own pair is used without cache figures: those
// belong to the running totals and would be subtracted from an input that does not include them.
std::optional<TokenUsage> accumulatedOrPlain(std::optional<int64_t> input, std::optional<int64_t> output,
                                             std::optional<int64_t> cacheRead, std::optional<int64_t> cacheWrite,
                                             std::optional<int64_t> plainInput, std::optional<int64_t> plainOutput) {
    // A figure past the counting bound (a sentinel, a wrapped sum) is no count either.
    auto counted = [](std::optional<int64_t> v) { return TokenCount::ofInteger(v).has_value(); };
    // Goose leaves a running total unset (or -1) where it kept only the session's own figure: each
    // such total is no count, and the session's own count stands in for it.
    if (!counted(input) && !counted(output) && (plainInput || plainOutput))
        return tokens(plainInput, plainOutput, std::nullopt, std::nullopt);
    // Only the side that is missing is filled: a running input of 5000 with output -1 and an own
    // output of 200 gives 5000 and 200. The cache figures stay, as they go with the side that was
    // kept or filled.
    if (counted(input) != counted(output)) {
        if (!counted(input) && plainInput) input = plainInput;
        if (!counted(output) && plainOutput) output = plainOutput;
    }
    return tokens(input, output, cacheRead, cacheWrite);
}

std::optional<TokenUsage> withTotal(const std::optional<TokenUsage>& split, std::optional<int64_t> accumulatedTotal,
                                    std::optional<int64_t> plainTotal) {
    // A running total of 0 or -1 counts as unset: with -1 and an own total of 900, 900 is used.
    const std::optional<int64_t> total = accumulatedTotal && *accumulatedTotal > 0 ? accumulatedTotal : plainTotal;
    const TokenUsage u = TokenCount::withUnsplitTotal(split.value_or(TokenUsage{}), total);
    // Keeps "no figures" apart from "counted zero": a split of zeros stays a usage, while no split
    // and no total give none.
    return split || !u.isZero() ? std::optional<TokenUsage>(u) : std::nullopt;
}

// Accepts the forms a time may be stored in: a full date and time as text, a day alone, or a
// number. The text forms are tried first, because SQLite's own conversion would read "2025-03-09"
// as the number 2025.
std::optional<double> date(const SQLiteDB::Row& row, int column) {
    if (row.isNull(column)) return std::nullopt;
    if (std::optional<std::string> text = row.string(column)) {
        // "2025-03-09 12:30:00" has exactly 19 characters. Longer text with a dash is settled here
        // as well: if it does not parse, the result is none and the number is not tried.
        if (text->size() >= 19 && text->find('-') != std::string::npos) return DateParse::iso(std::string_view(*text));
        if (std::optional<double> day = dayOnly(*text)) return day;
    }
    // An epoch stamp such as 1741523400 has no dashes, so both text forms let it through to here.
    // Zero and negative numbers mean no date.
    std::optional<int64_t> n = row.int_(column);
    if (!n || *n <= 0) return std::nullopt;
    return DateParse::epoch(*n);
}

// A parent outranks a schedule, and both outrank the stored type, so a sub-agent's session that
// also has a schedule reads "Subagent". A type not in the table reads "Goose".
std::string sourceLabel(const Session& s) {
    if (s.parentID) return "Subagent";
    if (s.scheduleID) return "Scheduled";
    static const std::map<std::string, std::string, std::less<>> labels = {
        {"sub_agent", "Subagent"}, {"scheduled", "Scheduled"}, {"terminal", "Terminal"},
        {"gateway", "Gateway"},    {"acp", "ACP"},             {"hidden", "Hidden"}};
    auto it = labels.find(s.type);
    return it == labels.end() ? "Goose" : it->second;
}

// A hundred sessions' stamps cost about a millisecond.
constexpr SQLiteSessionScan::SpanPlan kSessionSpans{.rowsPerSpan = 100, .leastToSplit = 400};

// Gives the id and change stamp of each session without reading any message content. A database
// with no sessions table gives an empty list, not an error.
std::vector<SQLiteSessionScan::Listed> list(SQLiteDB& db) {
    std::vector<SQLiteSessionScan::Listed> out;
    if (!db.tableExists("sessions")) return out;
    const std::set<std::string> cols = db.columns("sessions");
    // A subquery on a missing table would fail the whole statement, so both tables are checked and
    // zeros stand in for their figures.
    const bool messages = db.tableExists("messages");
    const bool ledger = db.tableExists("usage_ledger");
    // There are eight columns in every variant, which the reading below relies on. Count and
    // highest id are both needed: with messages 1, 2 and 3, deleting 2 and adding 4 leaves the
    // count at 3 but moves the highest id to 4. The text ends in WHERE, so a condition must
    // follow.
    const std::string sql =
        "SELECT s.id, s.updated_at, " + column(cols, "s.", "name", "0") + ", " +
        (messages ? "(SELECT COUNT(*) FROM messages WHERE session_id = s.id), "
                    "(SELECT MAX(id) FROM messages WHERE session_id = s.id), "
                  : "0, 0, ") +
        (ledger ? "(SELECT COUNT(*) FROM usage_ledger WHERE session_id = s.id), " : "0, ") +
        column(cols, "s.", "accumulated_total_tokens", "0") + ", " + column(cols, "s.", "archived_at", "0") +
        " FROM sessions s WHERE ";
    // The columns are read as SQLite's text in place: a changed store lists every session again.
    const auto read = [&](SQLiteDB& connection, const std::string& condition, const SQLiteDB::Params& params,
                          std::vector<SQLiteSessionScan::Listed>& into) {
        connection.each(sql + condition, params, [&](const SQLiteDB::Row& r) {
            std::optional<std::string> id = r.string(0);
            if (!id) return;
            // Joins the update time, the hashed name, the message count, the highest message id,
            // the ledger count, the token total and the archive time, with "|" between them.
            // Changing the parts or their order changes the stamps, and sessions already cached
            // are then read again.
            std::string stamp;
            stamp.reserve(96);
            stamp += r.textView(1).value_or("");
            stamp += '|';
            // The name is part of the stamp so that a rename shows up even if nothing else has
            // changed.
            stamp += SQLiteSessionScan::stableHash(r.textView(2).value_or(""));
            for (int c = 3; c <= 7; ++c) {
                stamp += '|';
                stamp += r.textView(c).value_or("0");
            }
            into.push_back({std::move(*id), std::move(stamp)});
        });
    };
    // Counting each session's messages is most of a rescan: a long list is read in spans of rows
    // side by side.
    std::vector<std::vector<SQLiteSessionScan::Listed>> spans;
    // Each span fills only its own vector, so the readers share no list and need no lock. The
    // vectors must be sized before any span is read, as resizing would move them.
    if (SQLiteSessionScan::readSideBySide(
            db, "sessions", kSessionSpans, [&](size_t n) { spans.resize(n); },
            [&](SQLiteDB& connection, size_t span, const std::string& condition, const SQLiteDB::Params& params) {
                read(connection, condition, params, spans[span]);
            })) {
        // Joined in span order, whichever span finished first.
        for (auto& span : spans)
            for (auto& listed : span) out.push_back(std::move(listed));
        return out;
    }
    // Reached when the list was not read in spans; the condition "1" holds for each row, so this
    // one connection reads them all.
    read(db, "1", {}, out);
    return out;
}

// Ids are bound in chunks because SQLite limits the number of parameters in a statement. An id
// with no row is simply absent from the result, so callers must look it up and not assume it.
std::map<std::string, Session> loadSessions(SQLiteDB& db, const std::vector<std::string>& ids) {
    std::map<std::string, Session> out;
    const std::string select = sessionSelect(db.columns("sessions"));
    SQLiteSessionScan::chunked(ids, chunkSize, [&](const std::vector<std::string>& chunk, const std::string& marks) {
        db.each(select + " WHERE id IN (" + marks + ")", SQLiteSessionScan::params(chunk), [&](const SQLiteDB::Row& r) {
            // The session is moved only when the assignment runs, after out[s->id] has copied the
            // key, so the id is still whole when it is used.
            if (std::optional<Session> s = sessionFrom(r)) out[s->id] = std::move(*s);
        });
    });
    return out;
}

// Hands messages over one at a time, so the caller decides how many are held in memory. The
// condition must use the alias "m", with its values in params.
void readMessages(SQLiteDB& db, const std::set<std::string>& cols, const std::string& where,
                  const SQLiteDB::Params& params,
                  const std::function<void(const std::string& sessionID, StoredMessage&& message)>& emit) {
    // Sorting by session first keeps a session's messages together; within it they go by time, and
    // the id settles equal times.
    const std::string sql = std::string("SELECT m.session_id, m.role, m.created_timestamp, ") +
                            (cols.count("metadata_json") ? "m.metadata_json" : "NULL") +
                            ", m.content_json FROM messages m WHERE " + where +
                            " ORDER BY m.session_id, m.created_timestamp, m.id";
    db.each(sql, params, [&](const SQLiteDB::Row& r) {
        std::optional<std::string> sid = r.string(0);
        if (!sid) return;
        StoredMessage m;
        m.role = r.string(1).value_or("");
        m.created = date(r, 2);
        // The views point into the current row and end with it, so the bytes are copied. They are
        // left unparsed here, for flatten to deal with.
        if (std::optional<std::string_view> meta = r.bytesView(3)) m.meta = std::string(*meta);
        if (std::optional<std::string_view> content = r.bytesView(4)) m.content = std::string(*content);
        emit(*sid, std::move(m));
    });
}

Message flatten(const StoredMessage& stored) {
    // The documents are parsed here rather than taken apart by SQL: one parse of each instead of a
    // dozen json_extract calls per element, and the same flattening as the older logs.
    const std::optional<JSONObject> meta =
        stored.meta && !stored.meta->empty() ? JSONText::parseObject(*stored.meta) : std::nullopt;
    // Goes by way of the full message, so a summary applies the same rules as the transcript. The
    // metadata is lent only for this call.
    Message m = GooseRender::lightweight(
        fullMessage(stored.role, stored.created,
                    stored.content && !stored.content->empty() ? JSONText::parse(*stored.content) : std::nullopt,
                    meta ? &*meta : nullptr));
    // The cost is read here because the full message does not carry it.
    if (meta)
        if (const JSONObject* usage = meta->dict("usage")) m.cost = usage->double_("cost");
    // The size of the JSON as stored, not of the shortened texts kept in the items.
    m.bytes = stored.content ? static_cast<int64_t>(stored.content->size()) : 0;
    return m;
}

void loadMessages(SQLiteDB& db, const std::set<std::string>& cols, const std::string& where,
                  const SQLiteDB::Params& params,
                  const std::function<void(const std::string& sessionID, Message&& message)>& emit) {
    readMessages(db, cols, where, params,
                 [&](const std::string& sid, StoredMessage&& stored) { emit(sid, flatten(stored)); });
}

// Does not probe for usage_ledger, so the caller must know that the table exists. The placeholders
// must match the ids in number. Rows are appended to the map, which lets chunks add up, but
// loading the same id twice would double its rows.
void loadLedger(SQLiteDB& db, const std::vector<std::string>& ids, const std::string& placeholders,
                std::map<std::string, std::vector<LedgerRow>>& into) {
    const std::string sql =
        "SELECT session_id, created_timestamp, model, input_tokens, output_tokens, cache_read_tokens, "
        "cache_write_tokens, cost FROM usage_ledger WHERE session_id IN (" +
        placeholders + ") ORDER BY id";
    db.each(sql, SQLiteSessionScan::params(ids), [&](const SQLiteDB::Row& r) {
        std::optional<std::string> sid = r.string(0);
        if (!sid) return;
        LedgerRow row;
        row.at = date(r, 1);
        row.model = trimmedText(r, 2);
        // A row without token counts is kept with zeros, since it may still carry a cost.
        row.tokens = tokens(r.int_(3), r.int_(4), r.int_(5), r.int_(6)).value_or(TokenUsage{});
        row.cost = r.double_(7);
        into[*sid].push_back(std::move(row));
    });
}

// Opens its own connection, so it depends on no scan. An unknown id leaves the session empty and
// does not throw.
std::pair<std::optional<Session>, std::vector<FullMessage>> loadFull(const std::string& dbPath,
                                                                     const std::string& sessionID) {
    SQLiteDB db = SQLiteDB::openForReading(dbPath);
    std::pair<std::optional<Session>, std::vector<FullMessage>> out;
    db.each(sessionSelect(db.columns("sessions")) + " WHERE id = ?", {sessionID},
            [&](const SQLiteDB::Row& r) { out.first = sessionFrom(r); });
    const bool meta = db.columns("messages").count("metadata_json") > 0;
    // Same order within a session as in readMessages, so the transcript and the summary see the
    // messages alike. The positions differ, though: here the content is 2 and the metadata 3.
    db.each(std::string("SELECT role, created_timestamp, content_json, ") + (meta ? "metadata_json" : "NULL") +
                " FROM messages WHERE session_id = ? ORDER BY created_timestamp, id",
            {sessionID}, [&](const SQLiteDB::Row& r) {
                std::optional<JSONObject> metadata = r.jsonObject(3);
                out.second.push_back(fullMessage(r.string(0).value_or(""), date(r, 1), r.json(2),
                                                 metadata ? &*metadata : nullptr));
            });
    return out;
}

// The common form for scanned and fully loaded messages. Without metadata the message keeps its
// default visibility and has no model or usage.
FullMessage fullMessage(std::string role, std::optional<double> created, std::optional<JSONValue> content,
                        const JSONObject* meta) {
    FullMessage m;
    m.role = std::move(role);
    m.created = created;
    if (meta) {
        // A value of another type, such as text or null, leaves the default visibility as it is.
        if (const JSONValue* v = meta->find("userVisible"); v && (v->isBool() || v->isNumber()))
            m.visible = v->bool_().value_or(true);
        if (const JSONObject* inference = meta->dict("inference")) {
            m.model = inference->nonEmpty("resolvedModel");
            // The requested model stands in only where no resolved one is recorded.
            if (!m.model) m.model = inference->nonEmpty("requestedModel");
        }
        // An inputTokens of 1200 with cacheReadTokens of 1000 becomes 200 plain input and 1000
        // cache read. There is no second total to fall back on, so a total of zero or less adds
        // nothing.
        if (const JSONObject* usage = meta->dict("usage"))
            m.usage = withTotal(tokens(jsonCount(usage, "inputTokens"), jsonCount(usage, "outputTokens"),
                                       jsonCount(usage, "cacheReadTokens"), jsonCount(usage, "cacheWriteTokens")),
                                TokenCount::total(*usage), std::nullopt);
    }
    // The content was passed by value, so its objects can be moved out instead of copied. Elements
    // that are not objects are left out, and content that is not a list gives a message with no
    // elements.
    if (content && content->array())
        for (JSONValue& element : *content->array())
            if (JSONObject* o = element.object()) m.content.push_back(std::move(*o));
    return m;
}

}  // namespace ludrel::GooseStore

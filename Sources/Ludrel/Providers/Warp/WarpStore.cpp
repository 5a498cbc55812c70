#include "Ludrel/Providers/Warp/WarpStore.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <sqlite3.h>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Index/WorkerPool.h"
#include "Ludrel/Providers/Kit/SQLiteOrderedRows.h"
#include "Ludrel/Providers/Warp/WarpListLeaves.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::WarpStore {

namespace {

std::string column(const std::set<std::string>& columns, const std::string& name, const char* absent) {
    return columns.count(name) ? name : std::string(absent);
}

std::optional<std::string> trimmed(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return trimmedNonEmpty(*text);
}

// Removes terminal escape sequences: ESC "[" params intermediates final, and ESC "]" ... BEL.
std::string stripEscapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '\x1b' || i + 1 >= text.size()) {
            out.push_back(text[i++]);
            continue;
        }
        size_t j = i + 2;
        bool matched = false;
        if (text[i + 1] == '[') {
            while (j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == ';' || text[j] == '?')) ++j;
            while (j < text.size() && text[j] >= ' ' && text[j] <= '/') ++j;
            matched = j < text.size() && text[j] >= '@' && text[j] <= '~';
        } else if (text[i + 1] == ']') {
            // An operating-system command ends with BEL or with ESC "\\".
            while (j < text.size() && text[j] != '\x07' && !(text[j] == '\x1b' && j + 1 < text.size() && text[j + 1] == '\\')) ++j;
            matched = j < text.size();
            if (matched && text[j] == '\x1b') ++j;
        } else {
            // The short escapes: intermediate bytes, then one final byte ("ESC ( B", which tput's sgr0
            // writes, "ESC 7", "ESC =").
            j = i + 1;
            while (j < text.size() && text[j] >= ' ' && text[j] <= '/') ++j;
            matched = j < text.size() && text[j] >= '0' && text[j] <= '~';
        }
        if (matched) {
            i = j + 1;
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> modelName(std::optional<std::string_view> value) {
    if (!value) return std::nullopt;
    std::string_view t = TextClean::trim(*value);
    if (size_t paren = t.find(" ("); paren != std::string_view::npos) t = t.substr(0, paren);
    std::string out(t);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == ' ') c = '-';
    }
    if (out.empty()) return std::nullopt;
    return out;
}

std::optional<std::string> queryText(const std::optional<std::string>& input) {
    if (!input) return std::nullopt;
    const std::optional<JSONValue> parsed = JSONText::parse(*input);
    const JSONArray* items = parsed ? parsed->array() : nullptr;
    if (!items) return std::nullopt;
    for (const JSONValue& item : *items) {
        const JSONObject* o = item.object();
        const JSONObject* query = o ? o->dict("Query") : nullptr;
        if (!query) continue;
        if (std::optional<std::string_view> text = query->strView("text"))
            if (std::optional<std::string> t = trimmedNonEmpty(*text)) return t;
    }
    return std::nullopt;
}

std::string status(const std::optional<std::string>& stored) {
    if (!stored) return {};
    if (const std::optional<JSONValue> parsed = JSONText::parse(*stored))
        if (const std::string* s = parsed->string()) return *s;
    return *stored;
}

std::optional<std::string> plain(std::optional<std::string_view> bytes) {
    if (!bytes || bytes->empty()) return std::nullopt;
    const std::string text = stripEscapes(JSONL::repairUTF8(*bytes));
    return trimmedNonEmpty(text);
}

namespace {

// Whether SQLite's LIKE '%Completed%' holds: "completed" anywhere, ASCII letters in either case.
bool mentionsCompleted(std::string_view text) {
    constexpr std::string_view word = "completed";
    for (size_t i = 0; i + word.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < word.size() && (text[i + k] | 0x20) == word[k]) ++k;
        if (k == word.size()) return true;
    }
    return false;
}

// Whether `status LIKE '%Completed%'` holds as the SQLite linked in decides it: never for NULL, nor
// for a blob where SQLite is built to match no blob (otherwise a blob reads as text), and over the
// text up to its first NUL, as LIKE reads it.
bool likeCompleted(sqlite3_value* status) {
    static const bool blobsNeverMatch = sqlite3_compileoption_used("LIKE_DOESNT_MATCH_BLOBS") != 0;
    const int type = sqlite3_value_type(status);
    if (type == SQLITE_NULL || (type == SQLITE_BLOB && blobsNeverMatch)) return false;
    const unsigned char* text = sqlite3_value_text(status);
    return text && mentionsCompleted(reinterpret_cast<const char*>(text));
}

void noteLatest(QueryTally& t, int cls, double number, std::string_view text) {
    const bool later = cls != t.latestClass ? cls > t.latestClass : cls == 1 ? number > t.latestNumber : text > t.latest;
    if (!later) return;
    t.latestClass = cls;
    t.latestNumber = number;
    t.latest.assign(text);
}

bool isUTF8(SQLiteDB& db) { return db.scalarString("PRAGMA encoding") == "UTF-8"; }

}  // namespace

// What the statement being run adds to.
struct StretchTally::Reading {
    std::vector<std::vector<Stretch>> parts;
    const std::vector<int64_t>* starts = nullptr;
    size_t part = 0;
};

namespace {

// The aggregate over a statement's queries (conversation_id, start_ts, output_status, rowid).
void stretchStep(sqlite3_context* context, int, sqlite3_value** args) {
    StretchTally::Reading& read = *static_cast<StretchTally::Reading*>(sqlite3_user_data(context));
    try {
        const std::optional<std::string_view> id = SQLiteDB::valueBytes(args[0]);
        if (!id) return;
        const int64_t rowid = sqlite3_value_int64(args[3]);
        const std::vector<int64_t>& starts = *read.starts;
        while (read.part + 1 < starts.size() && rowid >= starts[read.part + 1]) ++read.part;
        std::vector<Stretch>& out = read.parts[read.part];
        if (out.empty() || out.back().id != *id) out.push_back({std::string(*id), QueryTally{.runs = {{rowid, rowid}}}});
        QueryTally& t = out.back().tally;
        ++t.count;
        t.runs.back().second = rowid;
        if (likeCompleted(args[2])) ++t.completed;
        const int type = sqlite3_value_type(args[1]);
        if (type == SQLITE_NULL) return;
        const int cls = type == SQLITE_INTEGER || type == SQLITE_FLOAT ? 1 : type == SQLITE_TEXT ? 2 : 3;
        const double number = cls == 1 ? sqlite3_value_double(args[1]) : 0;
        // Kept as MAX(start_ts) read as text gives it, which is what the stamp holds: a number as SQLite
        // prints it, a blob's bytes as text of the store's encoding.
        const unsigned char* text = sqlite3_value_text(args[1]);
        const int n = sqlite3_value_bytes(args[1]);
        noteLatest(t, cls, number, text && n > 0 ? std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(n)) : std::string_view());
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
    }
}

void stretchesFinal(sqlite3_context* context) { sqlite3_result_null(context); }

constexpr const char* kStretchesName = "ludrel_warp_stretches";

}  // namespace

StretchTally::StretchTally(SQLiteDB& db) : db_(db), reading_(std::make_unique<Reading>()) {
    // Direct calls only, so that nothing the store's schema holds can call it.
    if (const int rc = sqlite3_create_function_v2(db.handle(), kStretchesName, 4, SQLITE_UTF8 | SQLITE_DIRECTONLY, reading_.get(), nullptr,
                                                  stretchStep, stretchesFinal, nullptr);
        rc != SQLITE_OK)
        throw SQLiteError(rc, "the tally of the queries could not be made");
}

StretchTally::~StretchTally() {
    // It names this tally's state, which goes with it.
    sqlite3_create_function_v2(db_.handle(), kStretchesName, 4, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// SQLite reads a table in rowid order.
std::vector<std::vector<Stretch>> StretchTally::read(const std::string& condition, const SQLiteDB::Params& params,
                                                     const std::vector<int64_t>& starts) {
    *reading_ = Reading{.parts = std::vector<std::vector<Stretch>>(std::max<size_t>(starts.size(), 1)), .starts = &starts};
    db_.each(std::string("SELECT ") + kStretchesName + "(conversation_id, start_ts, output_status, rowid) FROM ai_queries WHERE " + condition,
             params, [](const SQLiteDB::Row&) {});
    reading_->starts = nullptr;
    return std::move(reading_->parts);
}

void addLater(QueryTally& t, const QueryTally& after, bool follows) {
    t.count += after.count;
    t.completed += after.completed;
    noteLatest(t, after.latestClass, after.latestNumber, after.latest);
    auto from = after.runs.begin();
    if (follows && !t.runs.empty() && from != after.runs.end()) t.runs.back().second = (from++)->second;
    t.runs.insert(t.runs.end(), from, after.runs.end());
}

QueryRows tallied(const std::vector<const std::vector<Stretch>*>& parts) {
    QueryRows out;
    const std::string* previous = nullptr;
    for (const std::vector<Stretch>* part : parts)
        for (const Stretch& s : *part) {
            auto [it, fresh] = out.try_emplace(s.id);
            if (fresh) it->second = s.tally;
            else addLater(it->second, s.tally, previous && *previous == s.id);
            previous = &s.id;
        }
    return out;
}

namespace {

// Stretches in rowid order, part after part, tallied by conversation; the parts are used up.
QueryRows tallied(std::vector<std::vector<Stretch>>& parts) {
    std::vector<const std::vector<Stretch>*> all;
    all.reserve(parts.size());
    for (const std::vector<Stretch>& part : parts) all.push_back(&part);
    return tallied(all);
}

}  // namespace

std::vector<std::vector<ConversationRow>> conversationRows(SQLiteDB& db, const std::string& condition, const SQLiteDB::Params& params,
                                                           const std::vector<int64_t>& starts) {
    std::vector<std::vector<ConversationRow>> out(std::max<size_t>(starts.size(), 1));
    size_t part = 0;
    // A table without rowids is read whole, never cut.
    db.each(std::string("SELECT conversation_id, last_modified_at, length(CAST(conversation_data AS BLOB)), ") + (starts.empty() ? "0" : "rowid") +
                " FROM agent_conversations WHERE " + condition,
            params, [&](const SQLiteDB::Row& r) {
                const int64_t rowid = r.int_(3).value_or(0);
                while (part + 1 < starts.size() && rowid >= starts[part + 1]) ++part;
                std::optional<std::string> id = r.string(0);
                if (id) out[part].push_back({std::move(*id), r.string(1).value_or(""), r.int_(2).value_or(0)});
            });
    return out;
}

namespace {

std::vector<ConversationRow> allConversations(SQLiteDB& db) { return std::move(conversationRows(db, "1", {}).front()); }

// A pass over tens of thousands of queries is most of a rescan, and the table is not indexed by
// conversation: a large one is read in spans of rowids side by side.
constexpr SQLiteSessionScan::SpanPlan kQuerySpans{.rowsPerSpan = 2000, .leastToSplit = 24000};

// The conversations through the scan's connection and, beside them, the queries; false, with
// nothing read, where they must be read through the scan's connection alone.
bool readSideBySide(SQLiteDB& db, std::vector<ConversationRow>& conversations, QueryRows& queries) {
    std::vector<std::vector<Stretch>> got;
    // Each connection's tally, made once for all the spans it reads.
    std::mutex lock;
    std::unordered_map<const SQLiteDB*, StretchTally*> tallies;
    const bool read = SQLiteSessionScan::readSideBySide(
        db, "ai_queries", kQuerySpans, [&](size_t spans) { got.resize(spans); },
        [&](SQLiteDB& connection, size_t span, const std::string& condition, const SQLiteDB::Params& params) {
            StretchTally* tally = nullptr;
            {
                std::lock_guard<std::mutex> hold(lock);
                tally = tallies.at(&connection);
            }
            got[span] = std::move(tally->read(condition, params).front());
        },
        [&](SQLiteDB& scan) { conversations = allConversations(scan); },
        [&](SQLiteDB& connection, const std::function<void()>& readSpans) {
            StretchTally tally(connection);
            {
                std::lock_guard<std::mutex> hold(lock);
                tallies[&connection] = &tally;
            }
            struct Forget {
                std::mutex& lock;
                std::unordered_map<const SQLiteDB*, StretchTally*>& tallies;
                const SQLiteDB* connection;
                ~Forget() {
                    std::lock_guard<std::mutex> hold(lock);
                    tallies.erase(connection);
                }
            } forget{lock, tallies, &connection};
            readSpans();
        });
    if (!read) {
        conversations.clear();
        return false;
    }
    queries = tallied(got);
    return true;
}

}  // namespace

std::vector<SQLiteSessionScan::Listed> list(SQLiteDB& db, QueryRows* rows, ListLeaves* kept) {
    if (!db.tableExists("agent_conversations") || !db.tableExists("ai_queries")) return {};
    // The queries are tallied here rather than by a GROUP BY, which made SQLite sort every query of
    // the table on each rescan; the tally gives the same stamps (count, MAX(start_ts) as SQLite
    // orders and prints it, the count of statuses LIKE '%Completed%').
    std::vector<SQLiteSessionScan::Listed> out;
    const auto stamp = [&](const QueryRows& queries, const ConversationRow& c) {
        // Written into one string: a rescan makes one for every conversation.
        std::string stamp;
        auto found = queries.find(c.id);
        stamp.reserve(c.modified.size() + 48 + (found == queries.end() ? 0 : found->second.latest.size()));
        stamp.append(c.modified).append("|").append(std::to_string(c.bytes)).append("|");
        if (found == queries.end()) {
            stamp += "-";
        } else {
            const QueryTally& t = found->second;
            stamp.append(std::to_string(t.count)).append("|").append(t.latest).append("|").append(std::to_string(t.completed));
        }
        out.push_back({c.id, std::move(stamp)});
    };
    if (kept) {
        // The tables' leaves and the rows read again in one read, which the transaction holds still.
        SQLiteDB::ReadTransaction reading(db);
        if (kept->refresh(db)) {
            for (const std::vector<ConversationRow>* leaf : kept->conversations())
                for (const ConversationRow& c : *leaf) stamp(kept->queries(), c);
            if (rows) rows->clear();
            return out;
        }
    }
    std::vector<ConversationRow> conversations;
    QueryRows queries;
    if (!readSideBySide(db, conversations, queries)) {
        std::vector<std::vector<Stretch>> all(1);
        all[0] = std::move(StretchTally(db).read("1", {}).front());
        queries = tallied(all);
        conversations = allConversations(db);
    }
    out.reserve(conversations.size());
    for (const ConversationRow& c : conversations) stamp(queries, c);
    if (rows) *rows = std::move(queries);
    return out;
}

namespace {

// "1,2,3": rowids written into a statement (integers only, so nothing outside can change it).
std::string rowidList(const std::vector<int64_t>& rowids) {
    std::string out;
    out.reserve(rowids.size() * 8);
    for (int64_t r : rowids) {
        if (!out.empty()) out += ',';
        out += std::to_string(r);
    }
    return out;
}

// "\n  AND (rowid BETWEEN 1 AND 9 OR ...)": the spans of rowids in which the queries of these
// conversations lie, neighbours joined; empty when none of them has queries. Past a few dozen
// spans, the one from the first to the last.
std::string rowSpans(const QueryRows& queries, const std::vector<std::string>& ids) {
    std::vector<std::pair<int64_t, int64_t>> spans;
    for (const std::string& id : ids)
        if (auto found = queries.find(id); found != queries.end())
            spans.insert(spans.end(), found->second.runs.begin(), found->second.runs.end());
    if (spans.empty()) return {};
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<int64_t, int64_t>> joined{spans.front()};
    for (const auto& [first, last] : spans) {
        if (joined.back().second == INT64_MAX || first <= joined.back().second + 1) joined.back().second = std::max(joined.back().second, last);
        else joined.emplace_back(first, last);
    }
    constexpr size_t kMostSpans = 64;
    if (joined.size() > kMostSpans) joined = {{joined.front().first, joined.back().second}};
    std::string out = "\n  AND (";
    for (size_t i = 0; i < joined.size(); ++i)
        out += (i ? " OR rowid BETWEEN " : "rowid BETWEEN ") + std::to_string(joined[i].first) + " AND " + std::to_string(joined[i].second);
    return out + ")";
}

// The blocks table's AUTOINCREMENT sequence, or -1 when it has none (rowids may then be reused).
int64_t blocksSequence(SQLiteDB& db) {
    if (!db.tableExists("sqlite_sequence")) return -1;
    int64_t out = -1;
    db.each("SELECT seq FROM sqlite_sequence WHERE name = 'blocks'", {}, [&](const SQLiteDB::Row& r) {
        if (sqlite3_column_type(r.stmt(), 0) == SQLITE_INTEGER) out = std::max<int64_t>(out, sqlite3_column_int64(r.stmt(), 0));
    });
    return out;
}

// One query row as the load reads it: conversation_id, exchange_id, start_ts, input, the three model
// columns, working_directory, output_status.
Exchange exchangeFrom(const SQLiteDB::Row& r) {
    Exchange e;
    e.id = r.string(1).value_or("");
    e.at = DateParse::iso(r.string(2));
    e.query = queryText(r.string(3));
    for (int col : {4, 5, 6})
        if (!e.model) e.model = modelName(r.string(col));
    e.cwd = trimmed(r.string(7));
    e.status = status(r.string(8));
    return e;
}

// One block row as the load reads it (conversation, start, end, command, output, exit code, pwd,
// rowid); absent for a block whose command is blank.
std::optional<Command> commandFrom(const SQLiteDB::Row& r) {
    std::optional<std::string> command = plain(r.bytesView(3));
    if (!command) return std::nullopt;
    Command c;
    c.at = DateParse::iso(r.string(1));
    c.end = DateParse::iso(r.string(2));
    c.command = std::move(*command);
    if (std::optional<std::string> text = plain(r.bytesView(4))) c.output = std::string(TextClean::prefixCharacters(*text, outputCap));
    c.exitCode = r.int_(5);
    c.cwd = trimmed(r.string(6));
    return c;
}

// Many conversations' queries or blocks are read in spans of rowids side by side, each row made a
// record where it was read, rather than through the scan's connection alone: a cold scan's load is
// otherwise one thread's pass over both tables.
constexpr SQLiteSessionScan::SpanPlan kLoadSpans{.rowsPerSpan = 4000, .leastToSplit = 24000};
constexpr size_t kSpanQueriesFrom = 200;

}  // namespace

std::map<std::string, Loaded> load(SQLiteDB& db, const std::vector<std::string>& ids, bool withOutput, const Known& known) {
    const std::set<std::string> q = db.columns("ai_queries");
    const std::set<std::string> b = db.tableExists("blocks") ? db.columns("blocks") : std::set<std::string>{};
    const bool commands = b.count("ai_metadata") && b.count("stylized_command");
    const std::string queriesColumns =
        "SELECT conversation_id, exchange_id, start_ts, input, " + column(q, "model_id", "''") + ", " +
        column(q, "coding_model_id", "''") + ", " + column(q, "planning_model_id", "''") + ",\n       " +
        column(q, "working_directory", "''") + ", " + column(q, "output_status", "''");
    const std::string queriesSelect = queriesColumns + "\nFROM ai_queries WHERE conversation_id IN (";
    const std::string output = withOutput && b.count("stylized_output") ? "CAST(stylized_output AS BLOB)" : "NULL";
    const std::string blocksFrom =
        "SELECT json_extract(ai_metadata, '$.conversation_id'), " + column(b, "start_ts", "NULL") + ", " +
        column(b, "completed_ts", "NULL") + ",\n       CAST(stylized_command AS BLOB), " + output + ", " +
        column(b, "exit_code", "NULL") + ", " + column(b, "pwd", "NULL") +
        ", rowid\nFROM blocks\nWHERE ai_metadata IS NOT NULL AND ai_metadata <> '' AND json_valid(ai_metadata)\n";
    const std::string blocksSelect = blocksFrom + "  AND json_extract(ai_metadata, '$.conversation_id') IN (";

    // Remembered blocks stand for a conversation's blocks only while rowids are not reused: the
    // sequence must exist and not have gone back (a database made anew starts it again).
    const int64_t sequence = commands ? blocksSequence(db) : -1;
    const bool resumed = sequence >= 0 && known.blocks && !ids.empty() && std::all_of(ids.begin(), ids.end(), [&](const std::string& id) {
        auto found = known.blocks->find(id);
        return found != known.blocks->end() && found->second.sequence >= 0 && found->second.sequence <= sequence;
    });

    std::map<std::string, Loaded> out;
    // Neither queries nor blocks are indexed by conversation: without remembered rows each chunk costs
    // a pass over both tables (and a JSON read of every block's metadata), so the chunks are as large
    // as SQLite allows.
    const int64_t perStatement = sqlite3_limit(db.handle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1);
    // Each id once: the chunks' passes below are made table by table.
    std::vector<std::string> distinct;
    distinct.reserve(ids.size());
    {
        std::unordered_set<std::string_view> seen;
        for (const std::string& id : ids)
            if (seen.insert(id).second) distinct.push_back(id);
    }
    SQLiteSessionScan::chunked(distinct, perStatement, [&](const std::vector<std::string>& chunk, const std::string& marks) {
        db.each("SELECT conversation_id, conversation_data, last_modified_at, length(CAST(conversation_data AS BLOB)) "
                "FROM agent_conversations WHERE conversation_id IN (" + marks + ")",
                SQLiteSessionScan::params(chunk), [&](const SQLiteDB::Row& r) {
                    std::optional<std::string> id = r.string(0);
                    if (!id) return;
                    Loaded c;
                    c.id = *id;
                    if (std::optional<std::string_view> bytes = r.bytesView(1); bytes && !bytes->empty())
                        c.data = JSONText::parseObject(*bytes);
                    c.lastModified = DateParse::iso(r.string(2));
                    c.bytes = r.int_(3).value_or(0);
                    out.insert_or_assign(*id, std::move(c));
                });
    });

    // The conversations found, by id, for rows read side by side.
    std::vector<Loaded*> found;
    std::unordered_map<std::string_view, size_t> wanted;
    const bool sideBySide = known.sideBySide && !out.empty() && isUTF8(db);
    if (sideBySide) {
        found.reserve(out.size());
        wanted.reserve(out.size());
        for (auto& [id, c] : out) {
            wanted.emplace(id, found.size());
            found.push_back(&c);
        }
    }

    const bool queriesSpanned =
        sideBySide && distinct.size() >= kSpanQueriesFrom && SQLiteOrderedRows::plainColumn(db, "ai_queries", "conversation_id", true) &&
        SQLiteOrderedRows::plainColumn(db, "ai_queries", "start_ts", false) &&
        SQLiteOrderedRows::read<Exchange>(
            db, "ai_queries", kLoadSpans, queriesColumns + ", rowid\nFROM ai_queries WHERE ", 2, 9,
            wanted, exchangeFrom, [&](size_t c, int64_t, Exchange&& e) { found[c]->exchanges.push_back(std::move(e)); });
    if (!queriesSpanned)
        SQLiteSessionScan::chunked(distinct, perStatement, [&](const std::vector<std::string>& chunk, const std::string& marks) {
            // Where the list step saw the chunk's queries, so that SQLite reads those rows alone.
            std::string spans;
            if (known.queries) {
                spans = rowSpans(*known.queries, chunk);
                if (spans.empty()) return;
            }
            db.each(queriesSelect + marks + ")" + spans + " ORDER BY start_ts, rowid", SQLiteSessionScan::params(chunk),
                    [&](const SQLiteDB::Row& r) {
                        std::optional<std::string> id = r.string(0);
                        auto at = id ? out.find(*id) : out.end();
                        if (at != out.end()) at->second.exchanges.push_back(exchangeFrom(r));
                    });
        });

    // Blocks found by a whole pass may be read side by side; remembered ones, and output, are read by
    // rowid through the scan's connection.
    const bool blocksSpanned =
        commands && sideBySide && !resumed && !withOutput &&
        (!b.count("start_ts") || SQLiteOrderedRows::plainColumn(db, "blocks", "start_ts", false)) &&
        SQLiteOrderedRows::read<std::optional<Command>>(
            db, "blocks", kLoadSpans, blocksFrom + "  AND ", 1, 7, wanted, commandFrom,
            [&](size_t c, int64_t rowid, std::optional<Command>&& command) {
                found[c]->blockRows.rowids.push_back(rowid);
                if (command) found[c]->commands.push_back(std::move(*command));
            });
    if (commands && !blocksSpanned) {
        SQLiteSessionScan::chunked(distinct, perStatement, [&](const std::vector<std::string>& chunk, const std::string& marks) {
            std::string narrowed;
            if (resumed) {
                // The remembered blocks and those added since the earliest build among the chunk's; each
                // conversation keeps only its own remembered ones and those added since its own build.
                std::vector<int64_t> rows;
                int64_t after = sequence;
                for (const std::string& id : chunk) {
                    const BlockRows& kept = known.blocks->at(id);
                    rows.insert(rows.end(), kept.rowids.begin(), kept.rowids.end());
                    after = std::min(after, kept.sequence);
                }
                narrowed = "\n  AND (rowid > " + std::to_string(after) + (rows.empty() ? "" : " OR rowid IN (" + rowidList(rows) + ")") + ")";
            }
            db.each(blocksSelect + marks + ")" + narrowed + "\nORDER BY " + column(b, "start_ts", "NULL") + ", rowid",
                    SQLiteSessionScan::params(chunk), [&](const SQLiteDB::Row& r) {
                        std::optional<std::string> id = r.string(0);
                        auto at = id ? out.find(*id) : out.end();
                        if (at == out.end()) return;
                        const int64_t rowid = sqlite3_column_int64(r.stmt(), 7);
                        if (resumed) {
                            const BlockRows& kept = known.blocks->at(at->first);
                            if (rowid <= kept.sequence && !std::binary_search(kept.rowids.begin(), kept.rowids.end(), rowid)) return;
                        }
                        at->second.blockRows.rowids.push_back(rowid);
                        if (std::optional<Command> command = commandFrom(r)) at->second.commands.push_back(std::move(*command));
                    });
        });
    }
    for (auto& [id, c] : out) {
        c.blockRows.sequence = sequence;
        std::sort(c.blockRows.rowids.begin(), c.blockRows.rowids.end());
    }
    return out;
}

std::map<std::string, SQLiteSessionScan::Built> build(SQLiteDB& db, const std::string& dbPath, const std::string& source,
                                                      const std::vector<SQLiteSessionScan::Listed>& listed,
                                                      const SQLiteSessionScan::Cache& previous, const QueryRows* queries,
                                                      int64_t* uncounted) {
    if (uncounted) *uncounted = 0;
    std::vector<std::string> ids;
    ids.reserve(listed.size());
    for (const SQLiteSessionScan::Listed& l : listed) ids.push_back(l.id);
    std::map<std::string, BlockRows> blocks;
    for (const auto& [id, cached] : previous)
        if (std::optional<BlockRows> kept = ResumeCodec::decode<BlockRows>(cached.resume)) blocks.emplace(id, std::move(*kept));
    std::map<std::string, Loaded> loaded = load(db, ids, false, Known{queries, &blocks});
    // The conversations are summarised on the workers: each stands alone.
    std::vector<Loaded*> conversations;
    conversations.reserve(loaded.size());
    for (auto& [id, conversation] : loaded) conversations.push_back(&conversation);
    std::vector<SQLiteSessionScan::Built> made(conversations.size());
    std::vector<int64_t> skipped(conversations.size(), 0);
    WorkerPool::forEachIndex(conversations.size(), 16, [&](size_t i) {
        const Loaded& conversation = *conversations[i];
        made[i].summary = summary(conversation, dbPath, source);
        skipped[i] = usage(conversation.data).uncounted;
        if (conversation.blockRows.sequence >= 0) made[i].resume = ResumeCodec::encode(conversation.blockRows);
    });
    std::map<std::string, SQLiteSessionScan::Built> out;
    for (size_t i = 0; i < conversations.size(); ++i) {
        if (uncounted) *uncounted += skipped[i];
        out.insert_or_assign(conversations[i]->id, std::move(made[i]));
    }
    return out;
}

}  // namespace ludrel::WarpStore

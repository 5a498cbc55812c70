// The conversation database "data.sqlite3" of the Kiro and Amazon Q command-line tools.
#include <algorithm>
#include <map>
#include <set>

#include "Ludrel/Index/WorkerPool.h"
#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/Kiro/KiroCLI.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Providers/Kit/TesselSummaryBuilder.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/JSONDates.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::KiroCLI {

namespace {

// The row keys of the older table (see isFolderRow).
constexpr std::string_view kOlder = "k:";

// A column that yields no integer gives no date instead of a date at the epoch.
std::optional<double> rowDate(const SQLiteDB::Row& r, int col) {
    const std::optional<int64_t> v = r.int_(col);
    if (!v) return std::nullopt;
    return DateParse::epoch(DateParse::Value(*v));
}

std::optional<JSONObject> document(const SQLiteDB::Row& r, int col) {
    const std::optional<std::string_view> bytes = r.bytesView(col);
    if (!bytes || bytes->empty()) return std::nullopt;
    // A byte that is not UTF-8 is read as U+FFFD, so one mangled character does not cost the conversation.
    return JSONL::object(*bytes);
}

// Widens the range to take in one more time, in whatever order the times come: 50, 30, 70 leave
// first at 30 and last at 70. A missing time changes nothing.
void stamp(std::optional<double>& first, std::optional<double>& last, std::optional<double> at) {
    if (!at) return;
    if (!first || *at < *first) first = at;
    if (!last || *at > *last) last = at;
}

// Follows nested objects by key. A null start, a missing key or a value that is no object ends in
// null, so callers test once, at the end.
const JSONObject* path(const JSONObject* o, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) {
        if (!o) return nullptr;
        o = o->dict(key);
    }
    return o;
}

}  // namespace

// Turns one stored document into events, for both tables. Each turn holds a user part and an
// assistant part, and the user part may carry the results of tools called in an earlier turn, so
// results are matched to calls across turns by id. Along the way it tracks the latest model and
// the range of times.
Conversation conversation(const JSONObject& json, const std::optional<std::string>& cwdKey, int64_t bytes) {
    Conversation c;
    c.bytes = bytes;
    // The row's key is the working folder. The environment recorded in the turns is consulted only
    // when there is no key.
    c.cwd = cwdKey;
    if (const JSONObject* info = json.dict("model_info")) c.model = info->nonEmpty("model_id");
    if (!c.model) c.model = json.nonEmpty("model");
    // Tool call id to position in c.events. It holds only while events are appended at the end,
    // which is why the compaction notice is put in front after the loop.
    std::map<std::string, size_t> calls;
    if (const JSONArray* history = json.arr("history")) {
        c.events.reserve(tesselEventsToReserve(history->size(), 3));
        for (const JSONValue& value : *history) {
            const JSONObject* turn = value.object();
            if (!turn) continue;
            const JSONObject* meta = turn->dict("request_metadata");
            const std::optional<double> start = meta ? DateParse::epoch(DateParse::value(meta->find("request_start_timestamp_ms"))) : std::nullopt;
            const std::optional<double> end = meta ? DateParse::epoch(DateParse::value(meta->find("stream_end_timestamp_ms"))) : std::nullopt;
            const JSONObject* user = turn->dict("user");
            std::optional<double> userAt = user ? DateParse::any(DateParse::value(user->find("timestamp"))) : std::nullopt;
            // A prompt without its own time takes the start of its request.
            if (!userAt) userAt = start;
            if (meta)
                if (std::optional<std::string> model = meta->nonEmpty("model_id")) c.model = model;
            if (!c.cwd)
                if (const JSONObject* env = path(user, {"env_context", "env_state"}))
                    c.cwd = env->nonEmpty("current_working_directory");
            if (const JSONObject* content = user ? user->dict("content") : nullptr) {
                std::optional<std::string> prompt;
                if (const JSONObject* p = content->dict("Prompt")) prompt = p->str("prompt");
                const JSONObject* resultsHolder = content->dict("ToolUseResults");
                const JSONObject* cancelled = content->dict("CancelledToolUses");
                // A cancelled turn keeps its prompt and its results in one object, which replaces
                // whatever the two other keys gave.
                if (cancelled) {
                    prompt = cancelled->str("prompt");
                    resultsHolder = cancelled;
                }
                if (resultsHolder)
                    for (const JSONObject* result : resultsHolder->dicts("tool_use_results")) {
                        std::string status = result->str("status").value_or("");
                        for (char& ch : status) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                        // Results under a cancelled turn count as failed whatever status they
                        // carry.
                        const bool failed = status == "error" || cancelled;
                        const std::optional<std::string> id = result->str("tool_use_id");
                        if (!id) continue;
                        auto known = calls.find(*id);
                        // A result whose call was not seen before it is skipped; nothing is added
                        // for it.
                        if (known == calls.end() || known->second >= c.events.size()) continue;
                        TesselEvent& e = c.events[known->second];
                        e.toolResult = resultText(result->find("content"));
                        e.toolStatus = failed ? TesselEvent::ToolStatus::error : TesselEvent::ToolStatus::done;
                        // A failed or cancelled write did not take effect, so the event stops
                        // naming its file. A read keeps it.
                        if (failed && e.file && e.file->op != TesselFileOp::Op::read) e.file.reset();
                    }
                const JSONArray* images = user->arr("images");
                const int64_t imageCount = images ? static_cast<int64_t>(images->size()) : 0;
                std::string text = prompt ? std::string(TextClean::trim(*prompt)) : std::string();
                // A user part that only brings tool results makes no event and leaves the range of
                // times alone.
                if (!text.empty() || imageCount > 0) {
                    TesselEvent e{.kind = TesselEvent::Kind::user, .text = std::move(text), .at = userAt};
                    e.images = imageCount;
                    c.events.push_back(std::move(e));
                    stamp(c.firstAt, c.lastAt, userAt);
                }
            }
            // The end of the stream is the best time for an answer; then the start of the request,
            // then the user's time. The answer's text and its calls all share it.
            std::optional<double> answerAt = end ? end : (start ? start : userAt);
            if (const JSONObject* assistant = turn->dict("assistant")) {
                // An answer is stored as "Response" or, when it calls tools, as "ToolUse". Both
                // hold text under "content", which comes before the calls in the events.
                const JSONObject* body = assistant->dict("Response");
                if (!body) body = assistant->dict("ToolUse");
                if (body)
                    if (std::optional<std::string> said = trimmedNonEmpty(body->str("content")))
                        c.events.push_back(TesselEvent{.kind = TesselEvent::Kind::assistant, .text = std::move(*said), .at = answerAt, .model = c.model});
                if (const JSONObject* uses = assistant->dict("ToolUse"))
                    for (const JSONObject* call : uses->dicts("tool_uses")) {
                        std::string name = call->nonEmpty("name").value_or(call->nonEmpty("orig_name").value_or("tool"));
                        // "args" wins whenever the key is present, even if its value is null;
                        // "orig_args" is read only when the key is absent.
                        const JSONValue* args = call->contains("args") ? call->find("args") : call->find("orig_args");
                        JSONObject arguments;
                        // Arguments may be an object or a JSON text of one. Anything else, a text
                        // that does not parse included, leaves them empty, while toolInput still
                        // shows the value as stored.
                        if (args && args->isObject()) arguments = *args->object();
                        else if (args && args->isString()) arguments = JSONText::parseObject(*args->string()).value_or(JSONObject{});
                        TesselEvent e{.kind = TesselEvent::Kind::tool, .at = answerAt, .model = c.model};
                        e.toolName = name;
                        e.toolID = call->str("id");
                        e.toolInput = TesselRender::pretty(args, TesselRender::argumentClip);
                        // Read before summaryArgs, which is given the arguments by move.
                        e.file = fileOp(name, arguments, c.cwd);
                        e.toolArgs = summaryArgs(name, std::move(arguments));
                        // A call without an id can never be paired with its result: it is not left waiting.
                        e.toolStatus = e.toolID ? TesselEvent::ToolStatus::pending : TesselEvent::ToolStatus::done;
                        // The size before the push is the position this event gets. A repeated id
                        // points to the newest call from here on.
                        if (e.toolID) calls[*e.toolID] = c.events.size();
                        c.events.push_back(std::move(e));
                    }
                stamp(c.firstAt, c.lastAt, answerAt);
            }
        }
    }
    // Done last for two reasons: c.firstAt is final only after the loop, and inserting in front
    // moves every event by one, which would make the positions in calls wrong.
    if (const JSONValue* summary = json.find("latest_summary"); summary && !summary->isNull()) {
        c.compacted = true;
        c.events.insert(c.events.begin(), TesselEvent{.kind = TesselEvent::Kind::system,
                                                      .text = "Conversation compacted (/compact) — earlier history summarised",
                                                      .at = c.firstAt});
    }
    // Left empty when the document has none. build goes by the row's id for the newer table, but
    // needs this one for the older.
    c.id = json.nonEmpty("conversation_id").value_or("");
    return c;
}

// Makes the list entry of one conversation, or none if it has no prompt, answer or tool call; a
// compaction notice alone is not enough. The row key goes into the storage reference, and its
// prefix tells which table the row came from.
std::optional<SessionSummary> summary(const Conversation& c, const std::string& id, const std::string& dbPath,
                                      const std::string& rowKey, const std::string& source, std::optional<double> created,
                                      std::optional<double> updated) {
    const bool spoken = std::any_of(c.events.begin(), c.events.end(), [](const TesselEvent& e) {
        return e.kind == TesselEvent::Kind::user || e.kind == TesselEvent::Kind::assistant || e.kind == TesselEvent::Kind::tool;
    });
    if (!spoken) return std::nullopt;
    SessionSummary s(AgentID::kiro, id, StorageRef{StorageRef::Kind::sqliteRow, dbPath, {}, rowKey});
    TesselSummaryBuilder b(c.model);
    for (const TesselEvent& e : c.events) b.ingest(e);
    b.apply(s);
    s.source = source;
    if (c.cwd) s.cwd = *c.cwd;
    // The row's dates can only widen what the events show: events from 20 to 80 in a row created
    // at 10 and updated at 60 give 10 to 80. If one side is missing the other is taken, and both
    // may be.
    s.createdAt = c.firstAt && created ? std::min(*c.firstAt, *created) : (c.firstAt ? c.firstAt : created);
    s.updatedAt = c.lastAt && updated ? std::max(*c.lastAt, *updated) : (c.lastAt ? c.lastAt : updated);
    // With no later time known, the session counts as updated when it was created.
    if (!s.updatedAt) s.updatedAt = s.createdAt;
    s.activeMs = b.activity.totalActiveMs(s.spanMs());
    s.sizeBytes = c.bytes;
    if (c.compacted) s.extras["Compacted"] = "Yes (/compact)";
    if (rowKey.starts_with(kOlder)) s.extras["Store"] = "conversations (latest per directory)";
    SearchCorpus corpus = b.corpus;
    corpus.add(c.cwd);
    corpus.add(id);
    s.searchText = corpus.text();
    s.resolveTitle();
    return s;
}

namespace {

// One row of the newer table as the list reads it.
struct ListedRow {
    std::string id;
    int64_t updated = 0;
    std::string keyHash;
};

// The rows meeting `condition` (on their rowids, its values in `params`), in row order.
std::vector<ListedRow> listedRows(SQLiteDB& db, const std::string& condition, const SQLiteDB::Params& params) {
    std::vector<ListedRow> out;
    // The condition becomes part of the SQL text, so it has to be SQL made by the program; values
    // belong in the parameters, which are bound.
    db.each("SELECT conversation_id, key, updated_at FROM conversations_v2 WHERE " + condition + " ORDER BY rowid", params,
            [&](const SQLiteDB::Row& r) {
                std::optional<std::string> id = r.string(0);
                // A row without an id cannot be listed or asked for by id, so it is left out.
                if (!id || id->empty()) return;
                // A missing time counts as 0, so such a row loses to one of the same id with a
                // positive time.
                out.push_back({std::move(*id), r.int_(2).value_or(0), SQLiteSessionScan::stableHash(r.textView(1).value_or(""))});
            });
    return out;
}

// A row's time lies after its document: reading it means passing over all of the document's pages,
// which makes a long list costly. One is read in spans of rows side by side.
constexpr SQLiteSessionScan::SpanPlan kRowSpans{.rowsPerSpan = 100, .leastToSplit = 400};

}  // namespace

// Gives one entry per conversation of the newer table and one per row of the older, each with a
// stamp that changes when the data it is taken from does. No document is parsed here; that is left
// to build.
std::vector<SQLiteSessionScan::Listed> list(SQLiteDB& db) {
    // Entry id to its stamp and update time; the time only serves to choose among rows of the same
    // id. Being a map, it also makes the result come out ordered by id.
    std::map<std::string, std::pair<std::string, int64_t>> entries;
    if (db.tableExists("conversations_v2")) {
        // Read in row order, so a rewrite of the file that keeps the rows (a VACUUM) keeps the stamps.
        std::vector<std::vector<ListedRow>> spans;
        // Each span writes to its own slot, sized beforehand, so the readers share nothing they
        // change and the slots keep row order. If the split reading reports false, the slots are
        // replaced by one reading of the whole table, "1" being a condition every row meets.
        if (!SQLiteSessionScan::readSideBySide(
                db, "conversations_v2", kRowSpans, [&](size_t n) { spans.resize(n); },
                [&](SQLiteDB& connection, size_t span, const std::string& condition, const SQLiteDB::Params& params) {
                    spans[span] = listedRows(connection, condition, params);
                }))
            spans = {listedRows(db, "1", {})};
        for (std::vector<ListedRow>& rows : spans)
            for (ListedRow& row : rows) {
                auto found = entries.find(row.id);
                // The latest update wins, and on a tie the row met first stays: times 5, 9, 9 keep
                // the second row.
                if (found != entries.end() && found->second.second >= row.updated) continue;
                // The stamp is the time and the hash of the key, so a conversation filed under
                // another folder is seen as changed even at the same time.
                entries[row.id] = {std::to_string(row.updated) + "|" + row.keyHash, row.updated};
            }
    }
    if (db.tableExists("conversations"))
        // The older table is rewritten in place: its head joins its size and tail, so a rewrite of the
        // same size is still seen.
        db.each("SELECT key, length(CAST(value AS BLOB)), hex(substr(CAST(value AS BLOB), -24)), "
                "hex(substr(CAST(value AS BLOB), 1, 64)) FROM conversations",
                {}, [&](const SQLiteDB::Row& r) {
                    std::optional<std::string> key = r.string(0);
                    if (!key) return;
                    // The prefix keeps a folder key apart from a conversation id in the shared
                    // map, and lets build tell the tables apart again.
                    entries[std::string(kOlder) + *key] = {std::to_string(r.int_(1).value_or(0)) + "|" +
                                                               r.string(2).value_or("") + "|" + r.string(3).value_or(""),
                                                           0};
                });
    std::vector<SQLiteSessionScan::Listed> out;
    out.reserve(entries.size());
    for (auto& [id, entry] : entries) out.push_back({id, std::move(entry.first)});
    return out;
}

// Makes the summaries of the given entries. The result is keyed as in list: by conversation id for
// the newer table, by prefixed key for the older. An entry that gives no session is simply absent.
std::map<std::string, SessionSummary> build(SQLiteDB& db, const std::string& dbPath, const std::string& source,
                                            const std::vector<SQLiteSessionScan::Listed>& changed) {
    std::vector<std::string> ids, older;
    for (const SQLiteSessionScan::Listed& l : changed) {
        // The prefix is cut off to get back the key as the table stores it: "k:/work" becomes
        // "/work".
        if (l.id.starts_with(kOlder)) older.push_back(l.id.substr(kOlder.size()));
        else ids.push_back(l.id);
    }
    std::map<std::string, SessionSummary> out;
    // The connection reads the rows; parsing their documents, most of the work, is spread over the
    // worker pool a chunk at a time. A conversation's newest row that gives a session wins.
    struct Stored {
        // Owns copies of the row's data, because SQLite's column memory is good only until the
        // next step, while the documents are parsed after the query is done.
        std::string id, value;
        std::optional<std::string> key;
        std::optional<double> created, updated;
        int64_t bytes = 0;
    };
    SQLiteSessionScan::chunked(ids, 400, [&](const std::vector<std::string>& chunk, const std::string& marks) {
        std::vector<Stored> rows;
        // The rows are found through the (key, conversation_id) index, which holds their ids: a scan
        // of the table itself would pass over every conversation's pages to match the id.
        db.each("SELECT conversation_id, key, value, created_at, updated_at, length(CAST(value AS BLOB)) FROM conversations_v2\n"
                "WHERE rowid IN (SELECT rowid FROM conversations_v2 WHERE conversation_id IN (" + marks + "))\n"
                "ORDER BY updated_at DESC, created_at DESC",
                SQLiteSessionScan::params(chunk), [&](const SQLiteDB::Row& r) {
                    std::optional<std::string> id = r.string(0);
                    if (!id) return;
                    const std::optional<std::string_view> value = r.bytesView(2);
                    if (!value || value->empty()) return;
                    rows.push_back(Stored{std::move(*id), std::string(*value), r.string(1), rowDate(r, 3), rowDate(r, 4),
                                          r.int_(5).value_or(0)});
                });
        // One slot per row, sized before the work starts. Each worker writes only the slots of its
        // own part, so no lock is needed.
        std::vector<std::optional<SessionSummary>> built(rows.size());
        // Never more parts than rows, so no part is empty. With no rows there are no parts, and
        // the division below is not reached.
        const size_t parts = std::min<size_t>(rows.size(), 32);
        WorkerPool::forEachChunk(parts, [&](size_t part) {
            // Neighbouring parts share a boundary, so each row is taken exactly once. With 100
            // rows in 32 parts, part 0 takes rows 0 to 2, part 1 rows 3 to 5, and part 31 rows 96
            // to 99.
            for (size_t i = part * rows.size() / parts; i < (part + 1) * rows.size() / parts; ++i) {
                const Stored& row = rows[i];
                // A byte that is not UTF-8 is read as U+FFFD, so one mangled character does not cost the conversation.
                const std::optional<JSONObject> json = JSONL::object(row.value);
                // The slot stays empty, which lets an older row of the same conversation take its
                // place below.
                if (!json) continue;
                const Conversation c = conversation(*json, row.key, row.bytes);
                built[i] = summary(c, row.id, dbPath, row.id, source, row.created, row.updated);
            }
        });
        // The rows are ordered newest first and the slots follow them, so the first filled slot of
        // an id is its newest usable row; later ones are ignored. This loop runs after the workers
        // are done, as out is not shared with them.
        for (size_t i = 0; i < rows.size(); ++i)
            if (built[i] && !out.count(rows[i].id)) out.emplace(rows[i].id, std::move(*built[i]));
    });
    // Spares reading all ids of the newer table when no older row is asked for.
    if (older.empty()) return out;
    // Every id in the newer table, not just those in changed: an older row may repeat a
    // conversation whose newer row did not change, and it must still be left out.
    std::set<std::string> inNewer;
    if (db.tableExists("conversations_v2"))
        db.each("SELECT DISTINCT conversation_id FROM conversations_v2", {}, [&](const SQLiteDB::Row& r) {
            if (std::optional<std::string> id = r.string(0)) inNewer.insert(std::move(*id));
        });
    SQLiteSessionScan::chunked(older, 400, [&](const std::vector<std::string>& chunk, const std::string& marks) {
        db.each("SELECT key, value, length(CAST(value AS BLOB)) FROM conversations WHERE key IN (" + marks + ")",
                SQLiteSessionScan::params(chunk), [&](const SQLiteDB::Row& r) {
                    std::optional<std::string> key = r.string(0);
                    if (!key) return;
                    const std::optional<JSONObject> json = document(r, 1);
                    if (!json) return;
                    // The older table's key is the folder, so it is passed as the working folder;
                    // the conversation's id has to come from the document.
                    const Conversation c = conversation(*json, key, r.int_(2).value_or(0));
                    // Drops a conversation that the newer table also holds, so it is not shown
                    // twice. Without an id that cannot be checked, and the row is dropped as well.
                    if (c.id.empty() || inNewer.count(c.id)) return;
                    const std::string rowKey = std::string(kOlder) + *key;
                    // This query brings no dates, so the times come from the events alone.
                    if (auto s = summary(c, c.id, dbPath, rowKey, source, std::nullopt, std::nullopt))
                        out.insert_or_assign(rowKey, std::move(*s));
                });
    });
    return out;
}

// Reads one conversation in full through a connection of its own. The row key is the one summary
// stored, and its prefix selects the table. For the newer table, where an id may have several
// rows, the latest is taken.
Conversation loadConversation(const std::string& dbPath, const std::string& rowKey) {
    SQLiteDB db = SQLiteDB::openForReading(dbPath);
    std::optional<Conversation> found;
    auto take = [&](const SQLiteDB::Row& r) {
        // An empty or unparsable document leaves found unset, so it ends in the same error as a
        // row that is gone.
        if (std::optional<JSONObject> json = document(r, 1)) found = conversation(*json, r.string(0), r.int_(2).value_or(0));
        return false;
    };
    if (rowKey.starts_with(kOlder))
        db.query("SELECT key, value, length(CAST(value AS BLOB)) FROM conversations WHERE key = ?",
                 {rowKey.substr(kOlder.size())}, take);
    else
        db.query("SELECT key, value, length(CAST(value AS BLOB)) FROM conversations_v2 WHERE conversation_id = ? "
                 "ORDER BY updated_at DESC, created_at DESC LIMIT 1",
                 {rowKey}, take);
    if (!found) throw ProviderError::notFound("This Kiro conversation is no longer in " + PathDisplay::abbreviate(dbPath) + ".");
    // The move avoids copying all the events out of the optional.
    return std::move(*found);
}

}  // namespace ludrel::KiroCLI

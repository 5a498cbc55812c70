/*
 * Turns rows of the "threads" table into session summaries and event lists. A scan takes two
 * steps: list gives each row a stamp, and build reads the rows it is handed, then decompresses,
 * decodes and summarises them on the worker pool. A request for one thread goes through load,
 * which opens its own connection and decompresses while reading. Both routes meet in decode and
 * thread, where addUser and addAgent append to one Thread in document order. A row whose document
 * fails keeps its other fields, so callers can still show the title and the reason.
 */
#include "Ludrel/Providers/Zed/ZedThreads.h"

#include <algorithm>
#include <charconv>
#include <variant>

#include "Ludrel/Index/WorkerPool.h"
#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/Kit/SearchCorpus.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Providers/Kit/TesselSummaryBuilder.h"
#include "Ludrel/Providers/Kit/TokenCount.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/Text.h"
#include "Ludrel/Util/Zstd.h"

namespace ludrel::ZedThreads {

namespace {

// Both list and readRows check these before naming them in SQL. A column that may be missing
// belongs in columnOr instead, or databases without it would be refused.
const std::vector<std::string>& requiredColumns() {
    static const std::vector<std::string> columns{"id", "summary", "updated_at", "data_type", "data"};
    return columns;
}

// The column's name when the table has it, else `absent` in its place.
std::string columnOr(const std::set<std::string>& columns, const std::string& name, const std::string& absent) {
    return columns.count(name) ? name : absent;
}

bool blank(std::string_view text) { return TextClean::trim(text).empty(); }

std::string trimmedText(std::string_view text) { return std::string(TextClean::trim(text)); }

// "/src/app/" gives "app", since trailing slashes go first; "/" alone gives an empty string.
std::string lastComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// "/src/app/" gives "/src", "/app" gives "/", and a bare "app" gives ".".
std::string parentOf(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::string join(const std::string& folder, std::string_view relative) {
    // Keeps the root folder from giving a double slash: "/" and "a" make "/a".
    if (folder.ends_with('/')) return folder + std::string(relative);
    return folder + "/" + std::string(relative);
}

// A decimal integer, the whole text.
std::optional<int64_t> integer(std::string_view text) {
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Both tests are needed: "12x" parses as 12 but stops early, while an empty or overflowing
    // text sets the error code.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// The stored document of a "zstd" row, decompressed in place (or said unreadable).
void inflate(Row& row, int64_t cap) {
    // Run this once per row. The type stays "zstd" after success, so a second call would try to
    // decompress text that is already plain.
    if (!row.compressed() || !row.data) return;
    auto out = Zstd::decompress(*row.data, cap);
    // Dropped before the outcome is known, so that after a failure no compressed bytes are left
    // for decode to parse; the reason goes into `unreadable` instead.
    row.data.reset();
    if (std::string* text = std::get_if<std::string>(&out)) row.data = std::move(*text);
    else row.unreadable = Zstd::describe(std::get<Zstd::Failure>(out), cap);
}

// A row as stored; a compressed document is left for `inflate` when `packed`.
Row rowFrom(const SQLiteDB::Row& r, int64_t cap, bool packed = false) {
    // The indexes follow the SELECT in readRows, where 4 is the document, 8 the creation time and
    // 9 the stored length. Change the two together.
    Row row;
    // Read without a check: readRows skips rows with a NULL id before calling this.
    row.id = *r.string(0);
    row.summary = r.string(1).value_or("");
    row.updated = DateParse::iso(r.string(2));
    std::string type = r.string(3).value_or("");
    // The cast to unsigned char matters, as tolower is undefined for negative values. Lower-casing
    // lets "ZSTD" pass the test in compressed().
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    row.dataType = std::move(type);
    // Taken from length(data) in the query, so it is the size before decompression and is known
    // even when the document itself is not selected.
    row.storedBytes = r.int_(9).value_or(0);
    if (std::optional<std::string_view> bytes = r.bytesView(4)) {
        // Copied because SQLite's column memory lasts only until the statement moves on, and the
        // row outlives that.
        row.data = std::string(*bytes);
        if (!packed) inflate(row, cap);
    }
    if (std::optional<std::string> parent = r.string(5)) row.parentID = trimmedNonEmpty(*parent);
    row.folders = folders(r.string(6), r.string(7));
    row.created = DateParse::iso(r.string(8));
    return row;
}

// A missing usage object, a missing key and a value that gives no count come out as 0.
int64_t count(const JSONObject* usage, std::string_view key) {
    return usage ? TokenCount::looseMember(*usage, key).value_or(0) : 0;
}

void addUser(const JSONObject& message, Thread& out, bool& first, std::optional<double> created) {
    const JSONValue* content = message.find("content");
    const JSONArray* parts = content ? content->array() : nullptr;
    // Only "Text" parts and plain strings add words here; images and mentions are gathered
    // separately below.
    std::string said = parts ? trimmedText(text(content)) : std::string();
    int64_t images = 0;
    std::vector<std::string> mentions;
    if (parts)
        for (const JSONValue& part : *parts)
            if (const JSONObject* o = part.object()) {
                if (o->contains("Image")) ++images;
                if (const JSONObject* mention = o->dict("Mention"))
                    if (std::optional<std::string> uri = mention->str("uri")) mentions.push_back(*uri);
            }
    // Mentions stand in for the prompt only when there is no typed text. Two mentions "a" and "b"
    // then give two lines, while "fix this" with the same mentions stays "fix this".
    if (said.empty()) {
        for (const std::string& uri : mentions) {
            if (!said.empty()) said += '\n';
            said += uri;
        }
    }
    // A message with only images is still a prompt; one with no text, mention or image is dropped.
    if (said.empty() && images == 0) return;
    TesselEvent e{.kind = TesselEvent::Kind::user, .text = std::move(said)};
    e.images = images;
    // `first` is cleared only after the early return above, so a dropped message does not use up
    // the creation time and the first event kept receives it.
    if (first) e.at = created;
    first = false;
    out.events.push_back(std::move(e));
}

void addAgent(const JSONObject& message, Thread& out, const std::vector<std::string>& folders, TesselDetail detail) {
    const JSONArray* parts = message.arr("content");
    if (!parts) return;
    // Results sit beside the parts, in an object keyed by tool call id, and are matched to their
    // calls below.
    const JSONObject* results = message.dict("tool_results");
    for (const JSONValue& value : *parts) {
        const JSONObject* part = value.object();
        if (!part) continue;
        if (std::optional<std::string_view> said = part->strView("Text"); said && !blank(*said)) {
            out.events.push_back(TesselEvent{.kind = TesselEvent::Kind::assistant, .text = trimmedText(*said), .model = out.model});
        } else if (const JSONObject* thinking = part->dict("Thinking")) {
            if (std::optional<std::string_view> thought = thinking->strView("text"); thought && !blank(*thought))
                out.events.push_back(TesselEvent{.kind = TesselEvent::Kind::thinking, .text = trimmedText(*thought)});
        } else if (part->contains("RedactedThinking")) {
            out.events.push_back(TesselEvent{.kind = TesselEvent::Kind::thinking, .text = "(Thinking redacted by the model)"});
        } else if (const JSONObject* use = part->dict("ToolUse")) {
            TesselEvent e{.kind = TesselEvent::Kind::tool, .model = out.model};
            e.toolName = use->nonEmpty("name").value_or("tool");
            JSONObject input;
            // An object under "input" wins. Otherwise the text in "raw_input" is parsed, and text
            // that does not parse leaves an empty input, so the call is still listed but names no
            // file.
            if (const JSONObject* given = use->dict("input")) input = *given;
            else if (std::optional<std::string_view> raw = use->strView("raw_input"))
                input = JSONText::parseObject(*raw).value_or(JSONObject{});
            // Worked out at both detail levels, unlike the input and result texts, so summaries
            // also learn which files were touched.
            e.file = fileOp(e.toolName, input, folders);
            if (detail == TesselDetail::full) e.toolInput = TesselRender::pretty(input, TesselRender::argumentClip);
            e.toolID = use->str("id");
            // Stays pending when the call has no id or no result is stored under it.
            e.toolStatus = TesselEvent::ToolStatus::pending;
            if (e.toolID && results)
                if (const JSONObject* result = results->dict(*e.toolID)) {
                    if (detail == TesselDetail::full) e.toolResult = resultText(*result);
                    const JSONValue* error = result->find("is_error");
                    // The flag may be a boolean or a number: true and 1 mean failure, while false,
                    // 0, another type or no flag mean done.
                    bool failed = false;
                    if (error && error->isBool()) failed = *error->bool_();
                    else if (error && error->isNumber()) failed = error->double_().value_or(0) != 0;
                    e.toolStatus = failed ? TesselEvent::ToolStatus::error : TesselEvent::ToolStatus::done;
                    // A failed change is not reported as a file written, edited or deleted. A
                    // failed read keeps its file.
                    if (failed && e.file && e.file->op != TesselFileOp::Op::read) e.file.reset();
                }
            // Moved last because the file operation and the printed input above still read from
            // it.
            if (detail == TesselDetail::full) e.toolArgs = std::move(input);
            out.events.push_back(std::move(e));
        }
    }
}

}  // namespace

std::vector<std::string> folders(const std::optional<std::string>& paths, const std::optional<std::string>& order) {
    std::vector<std::string> out;
    for (std::string_view rest = paths ? std::string_view(*paths) : std::string_view(); !rest.empty();) {
        const size_t nl = rest.find('\n');
        std::string_view piece = rest.substr(0, nl);
        // Empty lines are skipped, so a trailing line feed adds no folder.
        if (!piece.empty()) out.emplace_back(piece);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    }
    std::vector<int64_t> ranks;
    for (std::string_view rest = order ? std::string_view(*order) : std::string_view(); !rest.empty();) {
        const size_t comma = rest.find(',');
        std::string_view piece = rest.substr(0, comma);
        // A piece that is not an integer is dropped, which leaves fewer ranks than folders and so
        // makes the check below keep the stored order.
        if (!piece.empty())
            if (std::optional<int64_t> n = integer(piece)) ranks.push_back(*n);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    if (ranks.size() != out.size()) return out;
    std::vector<size_t> at(out.size());
    for (size_t i = 0; i < at.size(); ++i) at[i] = i;
    // Rank i is the position of line i, not the line to show at place i. Folders /a, /b, /c with
    // the order "2,0,1" come out as /b, /c, /a. Equal ranks keep their stored order.
    std::stable_sort(at.begin(), at.end(), [&](size_t a, size_t b) { return ranks[a] < ranks[b]; });
    std::vector<std::string> sorted;
    sorted.reserve(out.size());
    for (size_t i : at) sorted.push_back(std::move(out[i]));
    return sorted;
}

std::vector<SQLiteSessionScan::Listed> list(SQLiteDB& db) {
    // Comes before the column check, so a database without the table is an empty one and not an
    // error.
    if (!db.tableExists("threads")) return {};
    SQLiteSessionScan::requireColumns(db, "threads", requiredColumns());
    const std::set<std::string> columns = db.columns("threads");
    // Asks for the document's length, not its content, to keep listing cheap. Missing columns read
    // as '' and therefore add nothing to the hash.
    const std::string sql = "SELECT id, updated_at, data_type, length(data), summary, " +
                            columnOr(columns, "parent_id", "''") + ", " + columnOr(columns, "folder_paths", "''") +
                            ", " + columnOr(columns, "folder_paths_order", "''") + " FROM threads";
    std::vector<SQLiteSessionScan::Listed> out;
    db.each(sql, {}, [&](const SQLiteDB::Row& r) {
        std::optional<std::string> id = r.string(0);
        // SQLite allows NULL in a text key unless the table forbids it, and a row without an id
        // could not be looked up later.
        if (!id) return;
        // The order of the folders decides the session's folder: it joins the stamp too.
        const std::string hashed = r.string(4).value_or("") + "|" + r.string(5).value_or("") + "|" +
                                   r.string(6).value_or("") + "|" + r.string(7).value_or("");
        // The stamp reads like "<updated_at>|json|120|<hash>". A new title with the same time and
        // length still changes it through the hash, so the cached summary is not taken for
        // current.
        out.push_back({std::move(*id), r.string(1).value_or("") + "|" + r.string(2).value_or("") + "|" +
                                           std::to_string(r.int_(3).value_or(0)) + "|" +
                                           SQLiteSessionScan::stableHash(hashed)});
    });
    return out;
}

namespace {

std::vector<Row> readRows(SQLiteDB& db, const std::vector<std::string>& ids, bool withData, int64_t cap, bool packed) {
    SQLiteSessionScan::requireColumns(db, "threads", requiredColumns());
    const std::set<std::string> columns = db.columns("threads");
    // With `withData` off, a NULL takes the document's place, so the columns after it keep their
    // indexes. Missing columns are NULL here too, which rowFrom reads as absent.
    const std::string select = "SELECT id, summary, updated_at, data_type, " + std::string(withData ? "data" : "NULL") +
                               ", " + columnOr(columns, "parent_id", "NULL") + ", " +
                               columnOr(columns, "folder_paths", "NULL") + ", " +
                               columnOr(columns, "folder_paths_order", "NULL") + ", " +
                               columnOr(columns, "created_at", "NULL") + ", length(data) FROM threads WHERE id IN (";
    std::vector<Row> out;
    // SQLite limits the parameters of one statement, hence the chunks: 900 ids run as 400, 400 and
    // 100. Rows come back in the database's order, not that of the ids.
    SQLiteSessionScan::chunked(ids, 400, [&](const std::vector<std::string>& chunk, const std::string& marks) {
        db.each(select + marks + ")", SQLiteSessionScan::params(chunk), [&](const SQLiteDB::Row& r) {
            // Must stay ahead of rowFrom, which reads the id unchecked.
            if (r.isNull(0)) return;
            out.push_back(rowFrom(r, cap, packed));
        });
    });
    return out;
}

}  // namespace

// Decompresses each document as its row is read, on the calling thread. build uses readRows
// directly to put that work off.
std::vector<Row> loadRows(SQLiteDB& db, const std::vector<std::string>& ids, bool withData, int64_t cap) {
    return readRows(db, ids, withData, cap, false);
}

std::optional<JSONObject> decode(const Row& row) {
    // Expects a row that has been through inflate; bytes still compressed would not parse as JSON.
    if (!row.data || row.data->empty()) return std::nullopt;
    return JSONText::parseObject(*row.data);
}

Thread thread(const JSONObject& document, const std::vector<std::string>& folders, std::optional<double> created,
              TesselDetail detail) {
    Thread out;
    // Read before the messages, because addAgent copies the model into each reply and tool call it
    // adds.
    if (const JSONObject* model = document.dict("model")) {
        out.model = model->nonEmpty("model");
        out.provider = model->nonEmpty("provider");
    }
    bool first = true;
    if (const JSONArray* messages = document.arr("messages")) {
        // Room for about two events a message, as one agent message can hold several parts.
        out.events.reserve(tesselEventsToReserve(messages->size(), 2));
        for (const JSONValue& m : *messages) {
            // A message is either a bare word or an object whose key tells its kind. Other words
            // and kinds are passed over, so an unfamiliar message does not stop the rest.
            if (const std::string* word = m.string()) {
                if (*word == "Resume") out.events.push_back(TesselEvent{.kind = TesselEvent::Kind::system, .text = "Resumed"});
            } else if (const JSONObject* o = m.object()) {
                if (const JSONObject* user = o->dict("User")) {
                    addUser(*user, out, first, created);
                } else if (const JSONObject* agent = o->dict("Agent")) {
                    addAgent(*agent, out, folders, detail);
                } else if (o->contains("Compaction")) {
                    out.events.push_back(TesselEvent{.kind = TesselEvent::Kind::system, .text = "Context compacted"});
                    ++out.compactions;
                }
            }
        }
    }
    // May be null, in which case the four counts are 0.
    const JSONObject* usage = document.dict("cumulative_token_usage");
    out.tokens.input = count(usage, "input_tokens");
    out.tokens.output = count(usage, "output_tokens");
    out.tokens.cacheRead = count(usage, "cache_read_input_tokens");
    out.tokens.cacheWrite = count(usage, "cache_creation_input_tokens");
    return out;
}

// An array of {"Text": "a"}, an image part and "b" gives "a" and "b" on two lines; parts without
// text leave no gap.
std::string text(const JSONValue* value) {
    if (!value) return {};
    if (const std::string* s = value->string()) return *s;
    std::vector<const JSONValue*> elements;
    if (const JSONArray* a = value->array()) {
        for (const JSONValue& v : *a) elements.push_back(&v);
    } else if (const JSONObject* o = value->object()) {
        // An object with one key is treated as a single element, its value, whatever the key is
        // called. One with more keys gives no text.
        if (o->size() == 1) elements.push_back(&o->begin()->second);
    }
    std::string out;
    bool any = false;
    for (const JSONValue* e : elements) {
        std::optional<std::string_view> piece;
        if (const std::string* s = e->string()) piece = *s;
        else if (const JSONObject* o = e->object()) {
            if (std::optional<std::string_view> t = o->strView("Text")) piece = t;
            else if (const JSONObject* inner = o->dict("Text")) piece = inner->strView("text");
        }
        if (!piece) continue;
        // Goes by whether a piece came before, not by whether the output is empty, so an empty
        // first piece still gets its line.
        if (any) out += '\n';
        out += *piece;
        any = true;
    }
    return out;
}

std::string resolve(std::string_view path, const std::vector<std::string>& folders) {
    const std::string trimmed = trimmedText(path);
    if (trimmed.starts_with('/') || trimmed.starts_with('~')) return PathDisplay::expand(trimmed);
    // With no folder to place it under, a relative path is returned relative.
    if (folders.empty()) return trimmed;
    const std::string first = trimmed.substr(0, trimmed.find('/'));
    // With folders /src/app and /src/lib, "lib/a.cpp" becomes /src/lib/a.cpp, because its first
    // component names the second folder. "docs/x.md" names neither and goes under the first, as
    // /src/app/docs/x.md. If two folders share a name, the earlier one wins.
    for (const std::string& folder : folders)
        if (lastComponent(folder) == first) return join(parentOf(folder), trimmed);
    return join(folders.front(), trimmed);
}

std::optional<TesselFileOp> fileOp(std::string_view tool, const JSONObject& input, const std::vector<std::string>& folders) {
    // A move is recorded at its destination only; the source path is not looked at.
    const bool moving = tool == "move_path";
    if (!moving && tool != "read_file" && tool != "edit_file" && tool != "write_file" && tool != "create_file" &&
        tool != "delete_path")
        return std::nullopt;
    std::optional<std::string> path = input.nonEmpty(moving ? "destination_path" : "path");
    // A call without a path gives no operation, though addAgent still lists the call.
    if (!path) return std::nullopt;
    TesselFileOp op;
    op.path = resolve(*path, folders);
    if (tool == "read_file") {
        op.op = TesselFileOp::Op::read;
    } else if (tool == "delete_path") {
        op.op = TesselFileOp::Op::delete_;
    } else if (moving) {
        op.op = TesselFileOp::Op::write;
        // The call does not carry the moved file's text, so the content is set but empty.
        op.content = std::string();
    } else if (tool == "edit_file") {
        if (const JSONArray* edits = input.arr("edits"))
            for (const JSONValue& v : *edits)
                if (const JSONObject* edit = v.object())
                    op.hunks.push_back({edit->str("old_text").value_or(""), edit->str("new_text").value_or("")});
        const std::optional<std::string_view> mode = input.strView("mode");
        // Edits outrank the mode: "overwrite" with edits listed is still an edit. Without them,
        // "create" or "overwrite" counts as a write with empty content, and any other mode, or
        // none, as an edit without hunks.
        if (op.hunks.empty() && (mode == "create" || mode == "overwrite")) {
            op.op = TesselFileOp::Op::write;
            op.content = std::string();
        } else {
            op.op = TesselFileOp::Op::edit;
        }
    } else {
        op.op = TesselFileOp::Op::write;
        op.content = input.str("content");
        // Tried only when "content" is absent; an empty "content" is a real empty file and is
        // kept.
        if (!op.content) op.content = input.str("contents").value_or("");
    }
    return op;
}

std::string resultText(const JSONObject& result) {
    const JSONValue* output = result.find("output");
    // An empty output string does not end the search: with "" here and a content text of "ok", the
    // result is "ok".
    if (output)
        if (const std::string* s = output->string(); s && !s->empty()) return *s;
    if (std::string content = text(result.find("content")); !content.empty()) return content;
    // Reached when neither place gave text, so an output of {"n": 1} is shown as JSON.
    if (output && !output->isNull()) return JSONText::pretty(*output);
    return {};
}

std::optional<SessionSummary> summary(const Row& row, const std::string& dbPath) {
    // The database path and row id stored here are what load needs to find the thread again.
    SessionSummary s(AgentID::zed, row.id, StorageRef{StorageRef::Kind::sqliteRow, dbPath, {}, row.id});
    if (!row.folders.empty()) s.cwd = row.folders.front();
    s.generatedTitle = trimmedNonEmpty(row.summary);
    // Each time falls back on the other, so a row with only one of them has equal created and
    // updated times.
    s.createdAt = row.created ? row.created : row.updated;
    s.updatedAt = row.updated ? row.updated : row.created;
    s.source = row.parentID ? "Subagent" : "Agent Panel";
    s.parentID = row.parentID;
    s.isProgrammatic = row.parentID.has_value();
    s.sizeBytes = row.storedBytes;
    // A single folder is already shown as the session's own, so the list is added from two up.
    if (row.folders.size() >= 2) {
        std::string shown;
        for (const std::string& f : row.folders) {
            if (!shown.empty()) shown += ", ";
            shown += PathDisplay::abbreviate(f);
        }
        s.extras["Folders"] = shown;
    }

    SearchCorpus corpus(24000);
    if (std::optional<JSONObject> document = decode(row)) {
        // Summary detail is enough here and spares formatting and keeping the tool inputs and
        // results of a whole scan.
        const Thread t = thread(*document, row.folders, s.createdAt, TesselDetail::summary);
        // System and thinking events do not count, so an untitled thread holding only "Resumed"
        // gives no summary.
        const bool spoken = std::any_of(t.events.begin(), t.events.end(), [](const TesselEvent& e) {
            return e.kind == TesselEvent::Kind::user || e.kind == TesselEvent::Kind::assistant || e.kind == TesselEvent::Kind::tool;
        });
        if (!spoken && !s.generatedTitle) return std::nullopt;
        TesselSummaryBuilder b(t.model);
        for (const TesselEvent& e : t.events) b.ingest(e);
        // The document's events carry no tokens: the thread's cumulative use is its only count.
        if (!t.tokens.isZero())
            b.usage.add(t.tokens, t.model, s.updatedAt, std::nullopt, false);
        const std::optional<double> created = s.createdAt, updated = s.updatedAt;
        b.apply(s);
        // The document keeps no per-message times: the row's times stand.
        s.createdAt = created;
        s.updatedAt = updated;
        // Replaces the corpus made above, so whatever is to be searchable in both branches has to
        // be added after this.
        corpus = b.corpus;
        if (t.provider) s.extras["Provider"] = *t.provider;
        if (t.compactions > 0) s.extras["Compactions"] = std::to_string(t.compactions);
    } else {
        // A document that cannot be read (compressed past reading, cut short, not an object) leaves
        // what the row itself says, when it names the thread.
        if (!s.generatedTitle) return std::nullopt;
        s.promptCount = 1;
        s.extras["Content"] = (row.compressed() ? "zstd-compressed, " + row.unreadable.value_or("not readable")
                                                : std::string("the document could not be read")) +
                              " — metadata only (prompt count is a lower bound)";
    }
    // The title, folder and id are added for both branches, which lets a thread with an unreadable
    // document still be found by them.
    corpus.add(s.generatedTitle);
    if (s.cwd) corpus.add(std::string_view(*s.cwd));
    corpus.add(row.id);
    s.searchText = corpus.text();
    s.resolveTitle();
    return s;
}

std::map<std::string, SessionSummary> build(SQLiteDB& db, const std::string& dbPath,
                                            const std::vector<SQLiteSessionScan::Listed>& listed, int64_t cap) {
    std::vector<std::string> ids;
    ids.reserve(listed.size());
    for (const SQLiteSessionScan::Listed& l : listed) ids.push_back(l.id);
    // The connection reads the rows as stored; decompressing and parsing the documents, most of the
    // work, is spread over the worker pool, and each document is let go once summarised.
    std::vector<Row> rows = readRows(db, ids, true, cap, true);
    // One slot per row, sized before the work starts. Each worker writes only the indexes of its
    // own chunk, so no lock is needed.
    std::vector<std::optional<SessionSummary>> built(rows.size());
    // Never more chunks than rows, so none is empty. With no rows this is 0, and the divisions by
    // it stand inside the callback.
    const size_t chunks = std::min<size_t>(rows.size(), 32);
    WorkerPool::forEachChunk(chunks, [&](size_t chunk) {
        // A chunk ends where the next begins, so no row is missed or done twice: 70 rows in 32
        // chunks give 0 to 2, 2 to 4, and at last 67 to 70, with the end left out.
        for (size_t i = chunk * rows.size() / chunks; i < (chunk + 1) * rows.size() / chunks; ++i) {
            // Has to come before summary, which decodes the document and reports the reason if it
            // could not be decompressed.
            inflate(rows[i], cap);
            built[i] = summary(rows[i], dbPath);
            rows[i].data.reset();
        }
    });
    std::map<std::string, SessionSummary> out;
    for (size_t i = 0; i < rows.size(); ++i) {
        // If an id occurs in two rows, the later row decides, even when it gives no summary: the
        // erase then removes the earlier entry.
        if (built[i]) out.insert_or_assign(rows[i].id, std::move(*built[i]));
        else out.erase(rows[i].id);
    }
    return out;
}

std::pair<Row, std::optional<Thread>> load(const std::string& dbPath, const std::string& id) {
    SQLiteDB db = SQLiteDB::openForReading(dbPath);
    std::vector<Row> rows = loadRows(db, {id});
    // The row can have been deleted since the scan that listed it.
    if (rows.empty()) throw ProviderError::notFound("This Zed thread is no longer in threads.db.");
    Row row = std::move(rows.front());
    // Stays empty when the document does not decode. The row is returned all the same, so the
    // caller can explain why from its type and `unreadable`.
    std::optional<Thread> t;
    if (std::optional<JSONObject> document = decode(row))
        t = thread(*document, row.folders, row.created ? row.created : row.updated);
    // The row is moved out only now, since building the thread above still read its folders and
    // times.
    return {std::move(row), std::move(t)};
}

}  // namespace ludrel::ZedThreads

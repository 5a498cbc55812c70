/*
 * Turns rows of cursorDiskKV into Doc and Bubble records along two paths: doc and bubble walk
 * parsed JSON objects, while the bubble reads let SQLite extract the fields and then map columns
 * by position. Key bounds and substr offsets come from the same key prefix, so they have to change
 * together. The code holds no state between calls; the incremental fullBubbles takes the previous
 * BubbleCache and returns the next one for the caller to pass back. A failed bubble read leaves
 * partial or empty results, whereas listing and bubbleCount let errors reach the caller.
 */
#include "Ludrel/Providers/Cursor/CursorEditor.h"

#include <algorithm>
#include <exception>
#include <variant>

#include "Ludrel/Providers/Kit/TokenCount.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/JSONDates.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::CursorEditor {

namespace {

// ';' directly follows ':' in ASCII, so this half-open range covers exactly the keys that begin
// with "composerData:", and SQLite can answer it from an index on key.
constexpr std::string_view kComposerRange = "key >= 'composerData:' AND key < 'composerData;'";

// A column as SQLite holds it, for the date rules; `text` keeps a text alive.
DateParse::Value dateValue(const SQLiteDB::Row& row, int col, std::string& text) {
    // The result may be a view, so the string moves into the caller's `text`, which has to outlive
    // the returned value; a view into the local `value` would dangle on return. NULL and blobs
    // come back as monostate, meaning no date.
    std::optional<SQLiteDB::Row::Value> value = row.value(col);
    if (!value) return std::monostate{};
    if (const int64_t* i = std::get_if<int64_t>(&*value)) return *i;
    if (const double* d = std::get_if<double>(&*value)) return *d;
    if (std::string* s = std::get_if<std::string>(&*value)) {
        text = std::move(*s);
        return std::string_view(text);
    }
    return std::monostate{};
}

std::optional<std::string> trimmedString(const JSONObject& o, std::string_view key) {
    const JSONValue* v = o.find(key);
    return v && v->isString() ? trimmedNonEmpty(*v->string()) : std::nullopt;
}

std::optional<std::string> stringOf(const JSONObject* o, std::string_view key) {
    return o ? o->str(key) : std::nullopt;
}

// Any failure of a statement ends it; the rows read stay.
template <class Body>
void tolerant(Body&& body) {
    try {
        body();
    } catch (const std::exception&) {
    }
}

// Inclusive start and exclusive end of one composer's bubble keys. For the id "abc" the range runs
// from "bubbleId:abc:" up to "bubbleId:abc;", which leaves out "bubbleId:abcd:1" because 'd' sorts
// after ';'.
std::string lower(const std::string& id) { return "bubbleId:" + id + ":"; }
std::string upper(const std::string& id) { return "bubbleId:" + id + ";"; }

// The elements of a JSON array column (stored as JSON text by json_extract); empty for anything else.
JSONArray arrayColumn(const SQLiteDB::Row& row, int col) {
    // SQL NULL, text that does not parse and JSON of another kind all give an empty array, so
    // callers can join and count the results without checks.
    std::optional<std::string_view> bytes = row.bytesView(col);
    if (!bytes) return {};
    std::optional<JSONValue> value = JSONText::parse(*bytes);
    if (!value || !value->isArray()) return {};
    return *value->array();
}

// Columns 0…18 of the full statement.
std::pair<std::string, Bubble> fullRow(const SQLiteDB::Row& row) {
    // The column numbers follow the SELECT list of bubbleSQL; a field added or moved there has to
    // be renumbered here as well.
    Bubble b;
    b.type = static_cast<int>(row.int_(1).value_or(0));
    std::string dateText;
    b.createdAt = DateParse::any(dateValue(row, 2, dateText));
    b.text = row.string(3).value_or("");
    b.textLength = static_cast<int64_t>(b.text.size());
    b.toolName = row.string(4);
    b.toolStatus = row.string(5);
    b.toolParams = row.string(6);
    b.toolRawArgs = row.string(7);
    b.toolResult = row.string(8);
    b.toolCallID = row.string(9);
    b.model = row.string(10);
    b.inputTokens = TokenCount::ofInteger(row.int_(11)).value_or(0);
    b.outputTokens = TokenCount::ofInteger(row.int_(12)).value_or(0);
    b.thinking = row.string(13);
    // json_type yields NULL for a missing key and "null" or "text" for other kinds, so only a real
    // thinking object sets the flag, even one without a text.
    b.hasThinking = row.string(14) == std::optional<std::string>("object");
    b.thinkingMs = row.double_(15);
    JSONArray images = arrayColumn(row, 16);
    JSONArray selected = arrayColumn(row, 17);
    // Attached and context-selected images are joined before counting, so two of the first and one
    // of the second give 3. Elements that are not objects or have no path still count but add
    // nothing to imagePaths.
    images.insert(images.end(), std::make_move_iterator(selected.begin()), std::make_move_iterator(selected.end()));
    b.images = static_cast<int64_t>(images.size());
    for (const JSONValue& image : images)
        if (const JSONObject* o = image.object())
            if (std::optional<std::string> path = o->nonEmpty("path")) b.imagePaths.push_back(std::move(*path));
    b.bytes = row.int_(18).value_or(0);
    return {row.string(0).value_or(""), std::move(b)};
}

void prepareTool(Bubble& b, const std::optional<std::string>& cwd) {
    // Rendered with full detail but without a database, so no stored file text is looked up at
    // this point. Bubbles without a tool name keep renderedTool empty.
    if (b.toolName) b.renderedTool = toolEvent(b, cwd, true, nullptr);
}

}  // namespace

std::optional<Doc> loadDoc(SQLiteDB& db, const std::string& composerID) {
    std::optional<JSONObject> object;
    tolerant([&] {
        // The bytes are parsed inside the row handler, while the row they are viewed from is
        // current; the key names a single document, so the handler returns false after the first
        // row.
        db.kept("SELECT value FROM cursorDiskKV WHERE key = ?").query({"composerData:" + composerID}, [&](const SQLiteDB::Row& row) {
            if (std::optional<std::string_view> bytes = row.bytesView(0); bytes && !bytes->empty())
                object = JSONText::parseObject(*bytes);
            return false;
        });
    });
    if (!object) return std::nullopt;
    return doc(*object);
}

Doc doc(const JSONObject& o) {
    Doc d;
    // Headers without a usable bubbleId are dropped, since the id is what links a header to its
    // bubble; the remaining ones keep their order.
    for (const JSONObject* h : o.dicts("fullConversationHeadersOnly"))
        if (std::optional<std::string> id = h->nonEmpty("bubbleId"))
            d.headers.push_back({std::move(*id), static_cast<int>(h->int_("type").value_or(0))});
    d.name = trimmedString(o, "name");
    d.createdAt = DateParse::epoch(DateParse::value(o.find("createdAt")));
    d.lastUpdatedAt = DateParse::epoch(DateParse::value(o.find("lastUpdatedAt")));
    d.mode = o.str("unifiedMode");
    if (!d.mode) d.mode = o.str("forceMode");
    d.status = o.str("status");
    if (const JSONObject* config = o.dict("modelConfig")) {
        std::optional<std::string> model = config->str("modelName");
        if (!model) {
            // Without a modelName, the first entry of selectedModels stands in for it.
            std::vector<const JSONObject*> selected = config->dicts("selectedModels");
            if (!selected.empty()) model = selected.front()->str("modelId");
        }
        d.model = trimmedNonEmpty(model);
        // Comparing the optional with a literal is false when no model was found, so an absent
        // model stays absent and is not turned into "auto".
        if (d.model == "default") d.model = "auto";
    }
    if (const JSONValue* path = o.find({"workspaceIdentifier", "uri", "fsPath"})) d.cwd = path->nonEmpty();
    // Reached also when the workspace path is present but empty, because nonEmpty gives none for
    // it.
    if (!d.cwd)
        if (const JSONValue* path = o.find({"agentLocation", "environment", "uri", "fsPath"})) d.cwd = path->nonEmpty();
    // Only the first tracked repository is used for both path and branch.
    if (std::vector<const JSONObject*> repos = o.dicts("trackedGitRepos"); !repos.empty()) {
        d.repoPath = repos.front()->nonEmpty("repoPath");
        std::vector<const JSONObject*> branches = repos.front()->dicts("branches");
        // Puts the branch with the latest interaction first. A missing time counts as 0 and sorts
        // behind positive times, and the stable sort keeps the document's order among ties, so the
        // choice does not vary between reads.
        std::stable_sort(branches.begin(), branches.end(), [](const JSONObject* a, const JSONObject* b) {
            return a->int_("lastInteractionAt").value_or(0) > b->int_("lastInteractionAt").value_or(0);
        });
        if (!branches.empty()) d.branch = branches.front()->nonEmpty("branchName");
    }
    if (const JSONObject* sub = o.dict("subagentInfo")) {
        d.parentID = sub->nonEmpty("parentComposerId");
        d.subagentType = sub->nonEmpty("subagentTypeName");
    }
    d.contextPercent = o.double_("contextUsagePercent");
    d.contextLimit = o.int_("contextTokenLimit");
    d.linesAdded = o.int_("totalLinesAdded");
    d.linesRemoved = o.int_("totalLinesRemoved");
    d.filesChanged = o.int_("filesChangedCount");
    d.subtitle = trimmedString(o, "subtitle");
    d.isArchived = o.bool_("isArchived").value_or(false);
    const JSONArray* generatingIDs = o.arr("generatingBubbleIds");
    // Either sign is enough: the status text, or a non-empty list of bubbles still being
    // generated.
    d.generating = d.status == "generating" || (generatingIDs && !generatingIDs->empty());
    // The embedded conversation is read only when no header was usable. It fills headers and
    // inline_ together, so each header added here has its bubble under the same id.
    if (d.headers.empty()) {
        size_t i = 0;
        for (const JSONObject* entry : o.dicts("conversation")) {
            // The index advances for entries with an id too, so a made-up id reflects the
            // position: if only the second entry lacks one, it becomes "inline-1". Should an id
            // repeat, both headers stay while inline_ keeps the later bubble.
            std::string id = entry->nonEmpty("bubbleId").value_or("inline-" + std::to_string(i));
            Bubble b = bubble(*entry);
            d.headers.push_back({id, b.type});
            d.inline_[id] = std::move(b);
            ++i;
        }
    }
    return d;
}

Bubble bubble(const JSONObject& o) {
    Bubble b;
    b.type = static_cast<int>(o.int_("type").value_or(0));
    b.createdAt = DateParse::any(DateParse::value(o.find("createdAt")));
    // Falls back whenever createdAt gives no date, including when it is present but unreadable.
    if (!b.createdAt) b.createdAt = DateParse::epoch(DateParse::value(o.find({"timingInfo", "clientStartTime"})));
    b.text = o.str("text").value_or("");
    b.textLength = static_cast<int64_t>(b.text.size());
    if (const JSONObject* tool = o.dict("toolFormerData")) {
        b.toolName = tool->str("name");
        b.toolStatus = tool->str("status");
        // Params, arguments and result may be stored as text or as structured JSON; stringOrJSON
        // brings either form to text, as the Bubble fields require.
        b.toolParams = stringOrJSON(tool->find("params"));
        b.toolRawArgs = stringOrJSON(tool->find("rawArgs"));
        b.toolResult = stringOrJSON(tool->find("result"));
        b.toolCallID = tool->str("toolCallId");
    }
    b.model = stringOf(o.dict("modelInfo"), "modelName");
    if (const JSONObject* tokens = o.dict("tokenCount")) {
        // A count at or past 9e18, or below zero, is no count; the other one stays.
        b.inputTokens = TokenCount::ofInteger(tokens->int_("inputTokens")).value_or(0);
        b.outputTokens = TokenCount::ofInteger(tokens->int_("outputTokens")).value_or(0);
    }
    if (const JSONObject* thinking = o.dict("thinking")) {
        b.hasThinking = true;
        b.thinking = thinking->str("text");
    }
    b.thinkingMs = o.double_("thinkingDurationMs");
    std::vector<const JSONObject*> images = o.dicts("images");
    if (const JSONObject* context = o.dict("context"))
        for (const JSONObject* image : context->dicts("selectedImages")) images.push_back(image);
    // `images` holds only objects, so the raw array length is compared as well: an array of three
    // plain strings still counts as 3 images, though it yields no paths.
    const JSONArray* all = o.arr("images");
    b.images = static_cast<int64_t>(std::max(images.size(), all ? all->size() : 0));
    for (const JSONObject* image : images)
        if (std::optional<std::string> path = image->nonEmpty("path")) b.imagePaths.push_back(std::move(*path));
    return b;
}

Listing listing(SQLiteDB& db) {
    Listing out;
    auto sizes = [&](const char* function) {
        // The prefix "composerData:" is 13 characters long, so the composer id starts at character
        // 14, counting from 1 as substr does.
        db.each(std::string("SELECT substr(key, 14), ") + function + "(value) FROM cursorDiskKV WHERE " + std::string(kComposerRange), {},
                [&](const SQLiteDB::Row& row) {
                    std::optional<std::string> id = row.string(0);
                    // In key order: each goes in at the end.
                    if (id && !id->empty()) out.docSizes.insert_or_assign(out.docSizes.end(), std::move(*id), row.int_(1).value_or(0));
                });
    };
    // octet_length is missing from older SQLite libraries, where the statement fails and length
    // takes over. That counts characters for TEXT and bytes for BLOB, which still serves to notice
    // change. Entries from a pass that broke off are overwritten, and a failure of the second pass
    // reaches the caller.
    try {
        sizes("octet_length");
    } catch (const std::exception&) {
        sizes("length");
    }
    if (db.tableExists("composerHeaders"))
        tolerant([&] {
            db.each("SELECT composerId, lastUpdatedAt FROM composerHeaders", {}, [&](const SQLiteDB::Row& row) {
                // A failure partway keeps the times already read, and the document sizes are
                // unaffected.
                if (std::optional<std::string> id = row.string(0)) out.headerTimes[*id] = row.int_(1).value_or(0);
            });
        });
    return out;
}

int64_t bubbleCount(SQLiteDB& db, const std::string& composerID) {
    int64_t count = 0;
    db.kept("SELECT count(*) FROM cursorDiskKV WHERE key >= ? AND key < ?").query({lower(composerID), upper(composerID)}, [&](const SQLiteDB::Row& row) {
        count = row.int_(0).value_or(0);
        return false;
    });
    return count;
}

int64_t bubbleBytes(SQLiteDB& db, const std::string& composerID) {
    try {
        // sum over no rows is NULL, hence the fallback to 0 for a composer without bubbles.
        return db.scalarInt("SELECT sum(octet_length(value)) FROM cursorDiskKV WHERE key >= ? AND key < ?",
                            {lower(composerID), upper(composerID)})
            .value_or(0);
    } catch (const std::exception&) {
        return 0;
    }
}

std::optional<std::string> content(SQLiteDB& db, const std::optional<std::string>& contentID) {
    std::optional<std::string> id = trimmedNonEmpty(contentID);
    if (!id) return std::nullopt;
    // The prefix is added only when absent, so both spellings of an id lead to the same key.
    if (!id->starts_with("composer.content.")) id = "composer.content." + *id;
    try {
        return db.scalarString("SELECT value FROM cursorDiskKV WHERE key = ?", {*id});
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> stringOrJSON(const JSONValue* value) {
    // A missing value and a JSON null are treated alike, while an empty string is returned as a
    // text of its own.
    if (!value || value->isNull()) return std::nullopt;
    if (const std::string* s = value->string()) return *s;
    return JSONText::pretty(*value);
}

std::string bubbleSQL(size_t prefixLength) {
    // substr counts from 1, hence the added one: for the composer "abc" the prefix "bubbleId:abc:"
    // has 13 characters and the bubble id starts at 14. Callers append their own WHERE, including
    // json_valid, because json_extract raises an error on malformed JSON and would end the
    // statement there.
    return "SELECT substr(key, " + std::to_string(prefixLength + 1) +
           "), json_extract(value, '$.type'),\n"
           "  coalesce(json_extract(value, '$.createdAt'), json_extract(value, '$.timingInfo.clientStartTime')),\n"
           "  json_extract(value, '$.text'), json_extract(value, '$.toolFormerData.name'), json_extract(value, '$.toolFormerData.status'),\n"
           "  json_extract(value, '$.toolFormerData.params'), json_extract(value, '$.toolFormerData.rawArgs'),\n"
           "  json_extract(value, '$.toolFormerData.result'), json_extract(value, '$.toolFormerData.toolCallId'),\n"
           "  json_extract(value, '$.modelInfo.modelName'), json_extract(value, '$.tokenCount.inputTokens'),\n"
           "  json_extract(value, '$.tokenCount.outputTokens'), json_extract(value, '$.thinking.text'), json_type(value, '$.thinking'),\n"
           "  json_extract(value, '$.thinkingDurationMs'), json_extract(value, '$.images'),\n"
           "  json_extract(value, '$.context.selectedImages'), octet_length(value)\n"
           "FROM cursorDiskKV";
}

Bubbles lightBubblesInSQL(SQLiteDB& db, const std::string& composerID, const std::vector<std::string>* onlyKeys) {
    const std::string lo = lower(composerID);
    // The id offset is computed from composerID even when onlyKeys is given, so those keys have to
    // belong to that composer. Only texts of type 1 are returned, cut to 3000 characters, while
    // length measures the uncut text: a prompt of 5000 characters gives a text of 3000 and a
    // textLength of 5000.
    const std::string sql =
        "SELECT substr(key, " + std::to_string(lo.size() + 1) +
        "), json_extract(value, '$.type'),\n"
        "  coalesce(json_extract(value, '$.createdAt'), json_extract(value, '$.timingInfo.clientStartTime')),\n"
        "  CASE WHEN json_extract(value, '$.type') = 1 THEN substr(json_extract(value, '$.text'), 1, 3000) END,\n"
        "  length(json_extract(value, '$.text')), json_extract(value, '$.toolFormerData.name'),\n"
        "  json_extract(value, '$.toolFormerData.status'), json_extract(value, '$.toolFormerData.params'),\n"
        "  json_extract(value, '$.toolFormerData.toolCallId'), json_extract(value, '$.modelInfo.modelName'),\n"
        "  json_extract(value, '$.tokenCount.inputTokens'), json_extract(value, '$.tokenCount.outputTokens'),\n"
        "  json_extract(value, '$.thinkingDurationMs'), json_type(value, '$.thinking'),\n"
        "  coalesce(json_array_length(value, '$.images'), 0) + coalesce(json_array_length(value, "
        "'$.context.selectedImages'), 0), octet_length(value)\n"
        "FROM cursorDiskKV WHERE " +
        std::string(onlyKeys ? "key = ?" : "key >= ? AND key < ?") + " AND json_valid(value)";
    Bubbles out;
    // Shared by the range read and the single-key reads; it returns true so that the range read
    // goes on to the next row. Its column numbers belong to the statement above and differ from
    // those in fullRow.
    const SQLiteDB::RowHandler take = [&](const SQLiteDB::Row& row) {
        std::optional<std::string> id = row.string(0);
        if (!id) return true;
        Bubble b;
        b.type = static_cast<int>(row.int_(1).value_or(0));
        std::string dateText;
        b.createdAt = DateParse::any(dateValue(row, 2, dateText));
        if (b.type == 1) b.text = row.string(3).value_or("");
        b.textLength = row.int_(4).value_or(0);
        b.toolName = row.string(5);
        b.toolStatus = row.string(6);
        b.toolParams = row.string(7);
        b.toolCallID = row.string(8);
        b.model = row.string(9);
        b.inputTokens = TokenCount::ofInteger(row.int_(10)).value_or(0);
        b.outputTokens = TokenCount::ofInteger(row.int_(11)).value_or(0);
        b.thinkingMs = row.double_(12);
        b.hasThinking = row.string(13) == std::optional<std::string>("object");
        b.images = row.int_(14).value_or(0);
        b.bytes = row.int_(15).value_or(0);
        out[*id] = std::move(b);
        return true;
    };
    if (!onlyKeys) {
        tolerant([&] { db.kept(sql).query({lo, upper(composerID)}, take); });
        return out;
    }
    // Each key runs in its own tolerant call, so a failure costs that one bubble and not the rest.
    // An empty list reads nothing, unlike a null one, which reads the whole range.
    for (const std::string& key : *onlyKeys) tolerant([&] { db.kept(sql).query({key}, take); });
    return out;
}

Bubbles fullBubbles(SQLiteDB& db, const std::string& composerID) {
    const std::string lo = lower(composerID);
    Bubbles out;
    tolerant([&] {
        db.each(bubbleSQL(lo.size()) + " WHERE key >= ? AND key < ? AND json_valid(value)", {lo, upper(composerID)},
                [&](const SQLiteDB::Row& row) {
                    // A NULL id would otherwise become an empty string in fullRow and be stored as
                    // a bubble under that key.
                    if (row.isNull(0)) return;
                    auto [id, b] = fullRow(row);
                    out[std::move(id)] = std::move(b);
                });
    });
    return out;
}

std::pair<Bubbles, BubbleCache> fullBubbles(SQLiteDB& db, const std::string& composerID, const std::set<std::string>& recent,
                                            const std::optional<BubbleCache>& reusing, const std::optional<std::string>& cwd) {
    const std::string lo = lower(composerID);
    // Sizes are taken before any bubble is read. If a row grows between the two statements, the
    // older size is what gets cached, so the next call sees a difference and reads the row again.
    std::map<std::string, int64_t> sizes;
    bool sized = true;
    try {
        db.each("SELECT substr(key, " + std::to_string(lo.size() + 1) +
                    "), octet_length(value) FROM cursorDiskKV WHERE key >= ? AND key < ?",
                {lo, upper(composerID)}, [&](const SQLiteDB::Row& row) {
                    if (std::optional<std::string> id = row.string(0)) sizes[*id] = row.int_(1).value_or(0);
                });
    } catch (const std::exception&) {
        sized = false;
    }
    // A size query that failed tells nothing about what changed: the last read stands.
    if (!sized && reusing) return {reusing->bubbles, *reusing};

    // Cached sizes that are empty offer nothing to compare with, so that case goes to the full
    // read below.
    if (reusing && !reusing->sizes.empty()) {
        std::vector<std::string> changed;
        for (const auto& [id, size] : sizes) {
            auto old = reusing->sizes.find(id);
            // An edit that keeps the byte size cannot be seen here, which is why bubbles in
            // `recent` are read again whatever their size.
            if (old == reusing->sizes.end() || old->second != size || recent.count(id)) changed.push_back(id);
        }
        // With 10 bubbles, 5 changed ones are fetched by key (10 <= 10), while 6 lead to the full
        // read (12 > 10). When no rows are left, 0 <= 0 holds and the result is empty without
        // another query.
        if (changed.size() * 2 <= sizes.size()) {
            Bubbles bubbles;
            for (const auto& [id, b] : reusing->bubbles)
                if (sizes.count(id)) bubbles.emplace(id, b);
            const std::string sql = bubbleSQL(lo.size()) + " WHERE key = ? AND json_valid(value)";
            for (const std::string& id : changed) {
                // Erased before the read, so a row that has vanished or is no longer valid JSON
                // does not leave its old content behind.
                bubbles.erase(id);
                tolerant([&] {
                    db.query(sql, {lo + id}, [&](const SQLiteDB::Row& row) {
                        auto [rowID, b] = fullRow(row);
                        prepareTool(b, cwd);
                        bubbles[id] = std::move(b);
                        return false;
                    });
                });
            }
            // The cache takes its copy of the bubbles first; the return then moves the original,
            // so swapping the two steps would cache an emptied map.
            BubbleCache cache{bubbles, std::move(sizes)};
            return {std::move(bubbles), std::move(cache)};
        }
    }
    Bubbles bubbles = fullBubbles(db, composerID);
    // The plain fullBubbles leaves renderedTool unset, so the events are prepared here before the
    // copy goes into the cache; later incremental reads then reuse them.
    for (auto& [id, b] : bubbles) prepareTool(b, cwd);
    BubbleCache cache{bubbles, std::move(sizes)};
    return {std::move(bubbles), std::move(cache)};
}

}  // namespace ludrel::CursorEditor

/*
 * Reads the chats of an editor's workspace database and turns each into a session. chats() opens
 * the database, looks up the known keys, decodes each value and hands it to parseChatData(), which
 * picks the form by content and builds user and assistant events. chats() then adds what the value
 * cannot know, the database path and the workspace folder. summary() is a separate later step: it
 * runs a chat's events through a TesselSummaryBuilder and lays the chat's own title, folder and
 * times over the result.
 */
#include "Ludrel/Providers/Kit/ChatPanelStore.h"

#include <algorithm>
#include <set>

#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Providers/Kit/TesselSummaryBuilder.h"
#include "Ludrel/Providers/Kit/TokenCount.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSONDates.h"
#include "Ludrel/Util/SQLite.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::ChatPanelStore {

namespace {

std::optional<double> dateOf(const JSONObject& o, std::string_view key) {
    return DateParse::epoch(DateParse::value(o.find(key)));
}

std::optional<std::string> trimmedString(const JSONValue* v) {
    return v && v->string() ? trimmedNonEmpty(*v->string()) : std::nullopt;
}

TesselEvent message(TesselEvent::Kind kind, std::string text, std::optional<double> at) {
    TesselEvent e;
    e.kind = kind;
    e.text = std::move(text);
    e.at = at;
    return e;
}

// Each element must be an object because sessionChat() dereferences them unchecked. An empty
// "requests" array does not count, so such a value is still tried as tabs.
bool sessionsForm(const JSONObject& data) {
    const JSONArray* requests = data.arr("requests");
    return requests && !requests->empty() &&
           std::all_of(requests->begin(), requests->end(), [](const JSONValue& r) { return r.isObject(); });
}

// Call only after sessionsForm() has accepted `data`: the "requests" array and its objects are
// used without a null check.
Chat sessionChat(const JSONObject& data, const std::string& fallbackID) {
    Chat chat;
    chat.id = data.nonEmpty("sessionId").value_or(fallbackID);
    chat.title = trimmedString(data.find("customTitle"));
    chat.titleIsCustom = true;
    chat.createdAt = dateOf(data, "creationDate");
    chat.updatedAt = dateOf(data, "lastMessageDate");
    for (const JSONValue& value : *data.arr("requests")) {
        const JSONObject& request = *value.object();
        const std::optional<double> at = dateOf(request, "timestamp");
        if (const JSONObject* m = request.dict("message"))
            if (std::optional<std::string> text = trimmedString(m->find("text")))
                chat.events.push_back(message(TesselEvent::Kind::user, std::move(*text), at));
        std::optional<std::string> reply = responseText(request.find("response"));
        // A request without a readable reply adds no assistant event, so its model and token
        // counts are left out too; its user message stays.
        if (!reply) continue;
        TesselEvent e = message(TesselEvent::Kind::assistant, std::move(*reply), at);
        const JSONObject* meta = request.find({"result", "metadata"}) ? request.find({"result", "metadata"})->object() : nullptr;
        e.model = meta ? meta->nonEmpty("resolvedModel") : std::nullopt;
        if (!e.model) e.model = request.nonEmpty("modelId");
        // Both counts written make the reply's usage; each is read by the common rule (a figure below
        // 0, or at or past 9e18, is 0), so that no total goes negative or pins at the top.
        if (meta && meta->int_("promptTokens") && meta->int_("outputTokens")) {
            TokenUsage u;
            u.input = TokenCount::looseMember(*meta, "promptTokens").value_or(0);
            u.output = TokenCount::looseMember(*meta, "outputTokens").value_or(0);
            e.tokens = u;
        }
        chat.events.push_back(std::move(e));
    }
    return chat;
}

// A number is compared by its printed text, so 2 and "2" both mean the assistant. A missing or
// unknown type makes the bubble a user message.
bool assistantType(const JSONValue* type) {
    if (!type) return false;
    std::string text;
    if (type->string()) text = asciiLowercased(*type->string());
    else if (type->isNumber()) text = JSONText::pretty(*type);
    else return false;
    return text == "ai" || text == "assistant" || text == "2";
}

}  // namespace

std::vector<Chat> parseChatData(const JSONObject& data, const std::string& fallbackID) {
    if (sessionsForm(data)) return {sessionChat(data, fallbackID)};
    std::vector<Chat> out;
    for (const JSONObject* tab : data.dicts("tabs")) {
        std::optional<std::string> id = tab->nonEmpty("tabId");
        // The id is what chats() removes duplicates by and what the session is stored under, so a
        // tab without one is skipped. A tab without readable bubbles is still returned, and
        // summary() turns it down.
        if (!id) continue;
        Chat chat;
        chat.id = std::move(*id);
        chat.title = trimmedString(tab->find("chatTitle"));
        chat.updatedAt = dateOf(*tab, "lastSendTime");
        for (const JSONObject* bubble : tab->dicts("bubbles")) {
            std::optional<std::string> text;
            // The first of the three that is not blank wins; a bubble with none of them is
            // dropped.
            for (const char* key : {"text", "rawText", "initText"})
                if (!text) text = trimmedString(bubble->find(key));
            if (!text) continue;
            const std::optional<double> at = bubble->contains("timestamp") ? dateOf(*bubble, "timestamp") : dateOf(*bubble, "createdAt");
            chat.events.push_back(message(assistantType(bubble->find("type")) ? TesselEvent::Kind::assistant : TesselEvent::Kind::user,
                                          std::move(*text), at));
        }
        out.push_back(std::move(chat));
    }
    return out;
}

std::optional<std::string> responseText(const JSONValue* response) {
    if (!response) return std::nullopt;
    if (const std::string* text = response->string()) return trimmedNonEmpty(*text);
    const JSONArray* parts = response->array();
    if (!parts) return std::nullopt;
    // Trimming waits until all parts are joined, so spaces at the seams survive: "Hello ",
    // {"value": "world"} gives "Hello world". Parts of another shape add nothing.
    std::string joined;
    for (const JSONValue& part : *parts) {
        if (const std::string* text = part.string()) {
            joined += *text;
        } else if (const JSONObject* o = part.object()) {
            if (std::optional<std::string> value = o->str("value")) joined += *value;
            else if (const JSONObject* content = o->dict("content"))
                if (std::optional<std::string> inner = content->str("value")) joined += *inner;
        }
    }
    return trimmedNonEmpty(joined);
}

std::optional<std::vector<Chat>> chats(const std::string& dbPath, bool* lockedOut) {
    std::optional<SQLiteDB> db;
    try {
        db.emplace(SQLiteDB::openForReading(dbPath));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // Written only once the database is open; when opening fails the caller's flag keeps its
    // value.
    if (lockedOut) *lockedOut = db->lockedOut();
    const std::string folder = dbPath.substr(0, dbPath.rfind('/') == std::string::npos ? 0 : dbPath.rfind('/'));
    std::optional<std::string> cwd;
    if (std::optional<JSONValue> workspace = FS::readJSON(folder + "/workspace.json"))
        if (const JSONObject* o = workspace->object())
            if (std::optional<std::string> text = o->str("folder")) cwd = folderPath(*text);
    // For ".../abc/state.vscdb" this is "workspace-abc", which stays the same from one read to the
    // next as long as the folder keeps its name.
    const std::string fallbackID = "workspace-" + folder.substr(folder.rfind('/') + 1);

    std::vector<Chat> out;
    std::set<std::string> seen;
    for (std::string_view key : chatKeys) {
        std::optional<std::string> value;
        try {
            value = db->scalarString("SELECT value FROM ItemTable WHERE key = ?", {std::string(key)});
        } catch (const SQLiteError& e) {
            // A file that is no database, a damaged one or one held by a writer cannot say which
            // chats it holds; only a missing table or key means it holds none.
            if (e.code() == 5 || e.code() == 6 || e.code() == 11 || e.code() == 26) return std::nullopt;
            // Codes 5 and 6 are SQLite's busy and locked, 11 is corrupt and 26 not a database.
            // Another code, such as 1 for a missing table, skips just this key.
            continue;
        } catch (const std::exception&) {
            continue;
        }
        if (!value) continue;
        std::optional<JSONObject> data = JSONText::parseObject(*value);
        if (!data) continue;
        for (Chat& chat : parseChatData(*data, fallbackID)) {
            // The set spans both keys, so an id met again, under the second key or within one
            // value, leaves the earlier chat in place.
            if (!seen.insert(chat.id).second) continue;
            chat.dbPath = dbPath;
            chat.cwd = cwd;
            out.push_back(std::move(chat));
        }
    }
    return out;
}

std::optional<SessionSummary> summary(const Chat& chat, AgentID agent, const std::string& source) {
    if (std::none_of(chat.events.begin(), chat.events.end(), [](const TesselEvent& e) {
            return e.kind == TesselEvent::Kind::user || e.kind == TesselEvent::Kind::assistant;
        }))
        return std::nullopt;
    StorageRef storage;
    storage.kind = StorageRef::Kind::other;
    storage.path = chat.dbPath;
    storage.key = chat.id;
    SessionSummary s(agent, chat.id, std::move(storage));
    TesselSummaryBuilder b;
    for (const TesselEvent& e : chat.events) b.ingest(e);
    b.apply(s);
    // Set after apply(), so that the chat's own source, folder and title win over what the builder
    // put there. The folder is replaced only when the workspace names one.
    s.source = source;
    if (chat.cwd) s.cwd = *chat.cwd;
    (chat.titleIsCustom ? s.customTitle : s.generatedTitle) = chat.title;

    // Takes the wider span when both times are known: created 100 with a first message at 90 gives
    // 90, updated 200 with a last message at 250 gives 250. With one known, that one is used.
    auto pick = [](std::optional<double> a, std::optional<double> b, bool earlier) {
        if (a && b) return std::optional<double>(earlier ? std::min(*a, *b) : std::max(*a, *b));
        return a ? a : b;
    };
    s.createdAt = pick(chat.createdAt, b.firstTs, true);
    s.updatedAt = pick(chat.updatedAt, b.lastTs, false);
    // A chat that records only its last message starts no later than that; the database's time
    // would put its start after its end.
    if (!s.createdAt) s.createdAt = s.updatedAt;
    // Reached only when neither the chat nor its messages hold a time; the database file's
    // modification time then stands for both start and end.
    if (!s.createdAt)
        if (std::optional<FileFingerprint> fp = FileFingerprint::of(chat.dbPath)) s.createdAt = fp->mtime();
    if (!s.updatedAt) s.updatedAt = s.createdAt;
    s.activeMs = b.activity.totalActiveMs(s.spanMs());

    // A copy of the builder's corpus, widened so that a search also finds the chat by title,
    // folder or id.
    SearchCorpus corpus = b.corpus;
    corpus.add(chat.title);
    corpus.add(chat.cwd);
    corpus.add(chat.id);
    s.searchText = corpus.text();
    s.resolveTitle();
    return s;
}

// A plain path is returned undecoded, so a "%20" in it stays as written; only an address is
// decoded.
std::optional<std::string> folderPath(std::string_view text) {
    if (text.starts_with('/')) return std::string(text);
    std::optional<std::string> path = TesselRender::fileURLPath(text);
    if (!path || path->empty()) return std::nullopt;
    return path;
}

}  // namespace ludrel::ChatPanelStore

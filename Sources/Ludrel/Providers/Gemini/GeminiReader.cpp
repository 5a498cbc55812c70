/*
 * Folds chat records into the current conversation and turns that into transcript rows or a report
 * of files touched. load feeds a whole recording to a RecordLog, whose conversation gives render
 * the current messages and artifacts every version seen. A record log's transcript goes through
 * ResumableJSONL and GeminiChatParser instead, but ends in the same render. Records must be
 * handled in file order, since rewinds, replacements and restored members all depend on what came
 * before.
 */
#include "Ludrel/Providers/Gemini/GeminiReader.h"

#include "Ludrel/Model/ArtifactCollector.h"
#include "Ludrel/Providers/Gemini/GeminiEdits.h"
#include "Ludrel/Providers/Gemini/GeminiParts.h"
#include "Ludrel/Providers/Gemini/GeminiPrompt.h"
#include "Ludrel/Providers/Gemini/GeminiTokens.h"
#include "Ludrel/Providers/Kit/ToolSummary.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/Sha256.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace GeminiReader {

namespace {

// The message list is left out because upsertListed folds it separately; a copy in the metadata
// would go stale with the next message.
void mergeMeta(JSONObject& meta, const JSONObject& from) {
    for (const auto& [key, value] : from)
        if (key != "messages") meta.set(key, value);
}

std::optional<double> timeOf(const JSONObject& o) {
    if (auto t = o.strView("timestamp")) return DateParse::iso(*t);
    return std::nullopt;
}

// Gives 32 hex digits, two per byte with the high half first (0xAF becomes "af"), or the fixed
// word "call" when no random bytes can be had.
std::string randomID() {
    unsigned char bytes[16];
    if (!randomBytes(bytes, sizeof bytes)) return "call";
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

}  // namespace

namespace {

// What a message list written again on resume leaves out of a message the CLI recorded in full.
constexpr std::string_view kLostOnRewrite[] = {"toolCalls", "thoughts", "tokens", "model"};

}  // namespace

// The caller must have checked that the message has a text id, since it is dereferenced unchecked.
// For example, a message first recorded at 10:00 and listed again at 12:00 comes back with 10:00,
// and with its earlier tokens if the list left them out.
JSONObject RecordLog::restored(const JSONObject& message) {
    const std::string id(*message.strView("id"));
    auto [it, first] = known_.try_emplace(id);
    JSONObject& known = it->second;
    // An id first met in a list has nothing to restore; its time is noted so that later lists keep
    // it.
    if (first) {
        if (const JSONValue* t = message.find("timestamp")) known.set("timestamp", *t);
        return message;
    }
    JSONObject out = message;
    if (const JSONValue* t = known.find("timestamp")) out.set("timestamp", *t);
    // Only absent members are filled in, so a list that does carry tool calls or tokens keeps its
    // own.
    for (std::string_view key : kLostOnRewrite)
        if (!out.contains(key))
            if (const JSONValue* v = known.find(key)) out.set(std::string(key), *v);
    return out;
}

void RecordLog::upsertListed(const JSONObject& holder) {
    size_t position = 0;
    for (const JSONObject* m : holder.dicts("messages")) {
        if (m->strView("id")) upsert(restored(*m));
        // Older whole-file conversations carry no ids: a message's place in its list keeps it
        // apart, as the scan counts it, and a list written again holds each place once.
        else if (m->strView("type")) upsert(*m, "\x1f#" + std::to_string(position));
        // The place advances for skipped messages too, so the keys of the others depend only on
        // their position in the list.
        ++position;
    }
}

void RecordLog::upsert(const JSONObject& message) {
    if (auto id = message.strView("id")) upsert(message, std::string(*id));
}

// Replacing a message leaves order_ alone, so an edited message stays in its place. The unit
// separator that opens a place key keeps it apart from ordinary ids.
void RecordLog::upsert(const JSONObject& message, const std::string& key) {
    auto it = byID_.find(key);
    if (it == byID_.end()) {
        order_.push_back(key);
        byID_.emplace(key, message);
    } else {
        it->second = message;
    }
    // Each version is appended, replaced ones too, so that artifacts can see tool calls that a
    // later version or a rewind took away.
    if (keepsEverything_) conv_.everything.push_back(message);
}

// The tests run from the most specific shape to the loosest, and the first match ends the
// handling. A record that fits none of them is ignored.
void RecordLog::handle(const JSONObject& r) {
    if (auto target = r.strView("$rewindTo")) {
        ++conv_.rewinds;
        auto at = std::find(order_.begin(), order_.end(), *target);
        // A rewind to an id that is not in the current list empties the conversation.
        if (at == order_.end()) {
            order_.clear();
            byID_.clear();
        } else {
            // The target goes too: with a, b, c in order, a rewind to b leaves only a. The map
            // entries are erased first, because their keys are read from order_. known_ is
            // untouched, so a message that returns in a later list can still be restored.
            for (auto it = at; it != order_.end(); ++it) byID_.erase(*it);
            order_.erase(at, order_.end());
        }
        return;
    }
    if (const JSONObject* set = r.dict("$set")) {
        // Only a "$set" that holds a message array replaces the conversation; any other updates
        // the metadata alone. known_ survives the clearing, and restored relies on that.
        if (set->arr("messages")) {
            order_.clear();
            byID_.clear();
            upsertListed(*set);
        }
        mergeMeta(conv_.meta, *set);
        return;
    }
    if (auto id = r.strView("id"); id && r.strView("type")) {
        // The message's own record: its time stays the first one given, its other members are the
        // latest.
        JSONObject& known = known_[std::string(*id)];
        if (!known.contains("timestamp"))
            if (const JSONValue* t = r.find("timestamp")) known.set("timestamp", *t);
        // A member missing from this record keeps its last known value, so a later version without
        // tokens does not wipe them from what a list can take back.
        for (std::string_view key : kLostOnRewrite)
            if (const JSONValue* v = r.find(key)) known.set(std::string(key), *v);
        upsert(r);
        return;
    }
    // Unlike "$set", a header's own messages are added to the current ones without clearing them
    // first.
    if (r.strView("sessionId") || r.strView("projectHash")) {
        mergeMeta(conv_.meta, r);
        upsertListed(r);
    }
}

// The lookup cannot fail, because order_ and byID_ gain and lose the same keys in every branch of
// handle and upsert.
Conversation RecordLog::conversation() const {
    Conversation c = conv_;
    c.messages.reserve(order_.size());
    for (const auto& id : order_) c.messages.push_back(byID_.at(id));
    return c;
}

Conversation load(const std::string& path) {
    RecordLog log(true);
    if (path.ends_with(".json")) {
        // A whole-file conversation is handled as one header record, so its messages enter through
        // upsertListed.
        if (auto json = FS::readJSON(path); json && json->object()) log.handle(*json->object());
        return log.conversation();
    }
    auto read = JSONL::forEachLine(path, 0, [&](std::string_view line) {
        if (auto record = JSONText::parsePadded(line); record && record->object()) log.handle(*record->object());
        return true;
    });
    // What the line reader hands back as the trailing piece is folded last, and only if it parses
    // as an object; a half-written record is dropped.
    if (read.trailing)
        if (auto record = JSONL::object(*read.trailing)) log.handle(*record);
    return log.conversation();
}

std::optional<std::string> rewindNote(int64_t rewinds) {
    if (rewinds < 1) return std::nullopt;
    return "The conversation was rewound " + std::to_string(rewinds) + " time" + (rewinds == 1 ? "" : "s") +
           "; removed turns are not shown.";
}

// Rows are added in message order, and within a reply as thoughts, text, then each call followed
// by its result. A message with no type or an unlisted one gives no row.
Transcript render(const Conversation& conversation, bool thoughtsIncluded) {
    using Kind = TranscriptItem::Kind;
    TranscriptBuilder b;
    for (size_t i = 0; i < conversation.messages.size(); ++i) {
        const JSONObject& m = conversation.messages[i];
        const std::optional<double> at = timeOf(m);
        auto type = m.strView("type");
        if (!type) continue;
        const JSONValue* content = m.find("content");
        if (*type == "info" || *type == "warning" || *type == "error") {
            const std::string text = GeminiParts::text(content);
            if (auto t = TextClean::trim(text); !t.empty()) b.add(Kind::system, t, {.at = at, .isError = *type == "error"});
            continue;
        }
        if (*type == "user") {
            auto images = GeminiParts::images(content, "m" + std::to_string(i));
            // The text shown prefers displayContent when the message has it, while the images are
            // still taken from the content itself.
            const JSONValue* source = m.contains("displayContent") ? m.find("displayContent") : content;
            const std::string text = GeminiParts::text(source);
            if (auto prompt = GeminiPrompt::clean(text)) {
                b.add(Kind::user, *prompt, {.at = at, .images = std::move(images)});
            } else if (auto t = TextClean::trim(text); GeminiPrompt::isCommand(t)) {
                // A text that is neither prompt nor command is dropped, but its images still get a
                // user row with empty text.
                b.add(Kind::system, t, {.at = at});
            } else if (!images.empty()) {
                b.add(Kind::user, "", {.at = at, .images = std::move(images)});
            }
            continue;
        }
        if (*type != "gemini") continue;
        const std::optional<std::string> model = m.nonEmpty("model");
        // Remembers where this reply's rows begin, so the tokens can be placed once its rows are
        // known.
        const int64_t first = static_cast<int64_t>(b.items().size());
        for (const JSONObject* thought : m.dicts("thoughts")) {
            std::string rowText;
            // A thought with both parts reads "**Subject**", a blank line, then the description;
            // one with neither gives no row.
            if (auto s = thought->strView("subject"))
                if (auto t = TextClean::trim(*s); !t.empty()) rowText = "**" + std::string(t) + "**";
            if (auto d = thought->strView("description"))
                if (auto t = TextClean::trim(*d); !t.empty()) {
                    if (!rowText.empty()) rowText += "\n\n";
                    rowText += t;
                }
            if (rowText.empty()) continue;
            std::optional<double> when = timeOf(*thought);
            b.add(Kind::thinking, rowText, {.at = when ? when : at, .model = model});
        }
        for (const auto& thought : GeminiParts::thoughts(content)) b.add(Kind::thinking, thought, {.at = at, .model = model});
        const std::string reply = GeminiParts::text(content);
        if (auto t = TextClean::trim(reply); !t.empty()) b.add(Kind::assistant, t, {.at = at, .model = model});
        for (const JSONObject* call : m.dicts("toolCalls")) {
            const std::string name = call->nonEmpty("name").value_or("tool");
            std::optional<double> when = timeOf(*call);
            if (!when) when = at;
            const std::optional<std::string> id = call->str("id");
            const JSONValue* args = call->find("args");
            b.add(Kind::toolCall, "",
                  {.at = when, .model = model, .toolName = name, .toolCallID = id,
                   .toolInput = args ? JSONText::pretty(*args) : std::string(), .toolSummary = ToolSummary::describe(name, args)});
            std::string result = GeminiParts::toolResultText(call->find("result"));
            const JSONValue* display = call->find("resultDisplay");
            // The display value is only a fallback for a call without result text: a plain string
            // as it is, or the diff of an edited file.
            if (result.empty() && display) {
                if (const std::string* s = display->string()) result = *s;
                else if (const JSONObject* o = display->object())
                    if (auto diff = o->str("fileDiff")) result = std::move(*diff);
            }
            const std::string status = call->str("status").value_or("");
            // A failed or cancelled call without output still shows a result row holding its
            // status word, but only "error" marks the row as an error.
            if (result.empty() && (status == "error" || status == "cancelled")) result = status;
            if (!result.empty())
                b.add(Kind::toolResult, result, {.at = when, .toolName = name, .toolCallID = id, .isError = status == "error"});
        }
        // The reply's tokens go on its first row; a reply that showed nothing (a call whose tool
        // calls the CLI writes under the same id a moment later) lends them to the row before it,
        // and the very first record of a transcript has none to lend them to.
        if (const JSONObject* tokens = m.dict("tokens")) {
            const int64_t rows = static_cast<int64_t>(b.items().size());
            // With first at 5, a reply that brought rows to 8 puts its tokens on row 5; one that
            // added nothing leaves rows at 5 and uses row 4.
            if (rows > 0)
                b.attachTokens(GeminiTokens::fromSummary(*tokens, thoughtsIncluded), rows > first ? first : rows - 1);
        }
    }
    if (auto note = rewindNote(conversation.rewinds)) b.notes.push_back(*note);
    return b.build();
}

std::pair<Transcript, std::optional<TranscriptCursor>> transcript(const std::string& path, bool thoughtsIncluded,
                                                                  const std::optional<TranscriptCursor>& resuming) {
    if (path.ends_with(".jsonl")) {
        auto read = ResumableJSONL::transcript(path, resuming, [thoughtsIncluded] { return GeminiChatParser(thoughtsIncluded); });
        return {std::move(read.transcript), std::move(read.cursor)};
    }
    return {render(load(path), thoughtsIncluded), std::nullopt};
}

// Works in two passes: the first gathers the latest version of each call, the second applies the
// successful ones in the order their ids first appeared. The calls are held as pointers into
// conversation, which must stay alive and unchanged until the end.
ArtifactReport artifacts(const std::string& path, const std::optional<std::string>& cwd) {
    const Conversation conversation = load(path);
    struct Call {
        const JSONObject* call;
        std::optional<double> at;
    };
    std::vector<std::string> order;
    std::map<std::string, Call> pending;
    for (const JSONObject& record : conversation.everything) {
        if (record.strView("type") != std::optional<std::string_view>("gemini")) continue;
        const std::optional<double> at = timeOf(record);
        for (const JSONObject* call : record.dicts("toolCalls")) {
            // Calls without an id get a random one, so that they do not replace each other in the
            // map.
            std::string id = call->str("id").value_or(randomID());
            std::optional<double> when = timeOf(*call);
            if (!when) when = at;
            // A later version replaces the call and its time but keeps its first place, so a call
            // recorded several times is applied once at most.
            auto [it, inserted] = pending.insert_or_assign(id, Call{call, when});
            if (inserted) order.push_back(std::move(id));
        }
    }
    ArtifactCollector collector;
    for (const auto& id : order) {
        const Call& c = pending.at(id);
        // Only the latest version's status counts: a call first written without success and later
        // with it is applied.
        if (c.call->strView("status") != std::optional<std::string_view>("success")) continue;
        GeminiEdits::apply(c.call->strView("name").value_or(""), c.call->dict("args"), c.call->find("resultDisplay"), cwd, c.at,
                           collector);
    }
    return collector.build(true);
}

}  // namespace GeminiReader

}  // namespace ludrel

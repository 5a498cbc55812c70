// The flat sessions of the Kiro command-line tool.
#include <charconv>
#include <cmath>
#include <map>

#include "Ludrel/Providers/Kiro/KiroCLI.h"
#include "Ludrel/Providers/Kit/Credits.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Providers/Kit/TesselSummaryBuilder.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSONDates.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/JSONView.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::KiroCLI {

namespace {

// Gives the amount as a finite number, and 0 for a missing value or any other kind of JSON value,
// so one odd entry adds nothing to the credit sum instead of spoiling it.
double meteredValue(const JSONValue* v) {
    if (!v) return 0;
    if (v->isNumber()) {
        const double d = v->double_().value_or(0);
        return std::isfinite(d) ? d : 0;
    }
    if (const std::string* s = v->string()) {
        double d = 0;
        const auto [end, ec] = std::from_chars(s->data(), s->data() + s->size(), d);
        // The whole string must be the number: "1.5" gives 1.5, but "1.5 credits" stops at the
        // space, short of the end, and falls through to 0. The finite check is needed here too,
        // because from_chars accepts "inf" and "nan".
        if (ec == std::errc() && end == s->data() + s->size() && std::isfinite(d)) return d;
    }
    return 0;
}

// Reads an events file's lines as views of the thread's parser, for the transcript (full) or for the
// summary, which reads no tool's input or result and no text of a file operation: only the
// transcript shows them. Every other field is read alike, and the summary made from either reading
// is the same.
class FlatReader {
public:
    FlatReader(const std::optional<std::string>& cwd, TesselDetail detail) : cwd_(cwd), detail_(detail) {}

    // Throws what JSONL::forEachLine throws.
    void read(const std::string& path) {
        const JSONL::ReadResult r = JSONL::forEachLine(path, 0, [&](std::string_view line) {
            // A line that does not parse is passed over, and reading goes on with the next one.
            if (std::optional<JSONView> o = JSONLine::parse(line, true)) take(*o);
            return true;
        });
        // An unfinished last line still counts.
        if (r.trailing)
            if (std::optional<JSONView> o = JSONLine::parse(*r.trailing, false)) take(*o);
    }

    // Kept in file order and only appended to while reading, because calls_ holds positions in it.
    // Callers take it after read() has returned.
    std::vector<TesselEvent> events;

private:
    // Turns one line into events. A prompt gives at most one, an assistant message one for each
    // text or tool call in its order, and a tool result none: it completes the event of the call
    // it answers. Lines of other kinds leave nothing.
    void take(const JSONView& line) {
        const JSONView data = line.dict("data");
        // The time inside "data" wins; the line's own is the fallback. Every event made from this
        // line shares it.
        JSONView time = data.find("timestamp");
        if (!time) time = line.find("timestamp");
        const std::optional<double> at = DateParse::any(DateParse::value(time));
        const std::optional<std::string_view> kind = line.strView("kind");
        if (!kind) return;
        const JSONView items = data.arr("content");
        if (*kind == "Prompt") {
            std::string text;
            int64_t images = 0;
            bool first = true;
            items.eachObject([&](const JSONView& item) {
                const std::optional<std::string_view> k = item.strView("kind");
                if (k == std::string_view("text"))
                    if (std::optional<std::string_view> piece = item.strView("data")) {
                        // Pieces are joined by a newline, so "a" and "b" give "a\nb". The flag,
                        // not the text's length, tells whether a piece came before, so an empty
                        // piece counts as one.
                        if (!first) text += '\n';
                        text += *piece;
                        first = false;
                    }
                if (k == std::string_view("image")) ++images;
            });
            std::string said(TextClean::trim(text));
            // A prompt of images alone is still an event, with empty text; only one with neither
            // text nor images is dropped.
            if (said.empty() && images == 0) return;
            TesselEvent e{.kind = TesselEvent::Kind::user, .text = std::move(said), .at = at};
            e.images = images;
            events.push_back(std::move(e));
        } else if (*kind == "AssistantMessage") {
            items.eachObject([&](const JSONView& item) {
                const std::optional<std::string_view> k = item.strView("kind");
                if (k == std::string_view("text")) {
                    if (std::optional<std::string> said = trimmedNonEmpty(item.strView("data")))
                        events.push_back(TesselEvent{.kind = TesselEvent::Kind::assistant, .text = std::move(*said), .at = at});
                } else if (k == std::string_view("toolUse")) {
                    if (const JSONView d = item.dict("data")) toolUse(d, at);
                }
            });
        } else if (*kind == "ToolResults") {
            items.eachObject([&](const JSONView& item) {
                if (item.strView("kind") != std::string_view("toolResult")) return;
                // The line's time is not handed on: the event keeps the time of its call.
                if (const JSONView d = item.dict("data")) toolResult(d);
            });
        }
    }

    // Adds the event of a call and, if it has an id, remembers its position for toolResult. A
    // missing or empty name becomes "tool".
    void toolUse(const JSONView& d, std::optional<double> at) {
        const bool full = detail_ == TesselDetail::full;
        const std::string name = d.nonEmpty("name").value_or("tool");
        const std::optional<std::string> id = d.str("toolUseId");
        const JSONView input = d.find("input");
        TesselEvent e{.kind = TesselEvent::Kind::tool, .at = at};
        e.toolName = name;
        e.toolID = id;
        if (full) e.toolInput = TesselRender::pretty(input.loose(), TesselRender::argumentClip);
        // For the summary an object input goes to fileOp as the view it is, with no JSONObject
        // built from it. A text input has to be parsed first, so it takes the other branch in both
        // readings.
        if (input.isObject() && !full) {
            e.file = fileOp(name, input, cwd_, TesselDetail::summary);
        } else {
            // Arguments written as a JSON text are read from it; anything else gives none.
            JSONObject arguments;
            if (input.isObject()) arguments = *input.looseObject();
            else if (input.isString()) arguments = JSONText::parseObject(*input.strView()).value_or(JSONObject{});
            // Must come before summaryArgs, which is given the arguments by move.
            e.file = fileOp(name, arguments, cwd_, detail_);
            if (full) e.toolArgs = summaryArgs(name, std::move(arguments));
        }
        // A call without an id can never be paired with its result: it is not left waiting.
        e.toolStatus = id ? TesselEvent::ToolStatus::pending : TesselEvent::ToolStatus::done;
        // Taken before the push, so the size is the position the event is about to get: with three
        // events stored, this one is recorded as 3. If an id comes twice, later results go to the
        // newer call.
        if (id) calls_[*id] = events.size();
        events.push_back(std::move(e));
    }

    // Completes the event of an earlier call. A result with no id, or with one that no call before
    // it used, is ignored. Only the status "error", in any letter case, is a failure; a missing
    // status counts as done.
    void toolResult(const JSONView& d) {
        std::string status(d.strView("status").value_or(""));
        // std::tolower is undefined for negative values, which a plain char can hold for bytes
        // above 127, hence the cast.
        for (char& c : status) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const bool failed = status == "error";
        const std::optional<std::string_view> id = d.strView("toolUseId");
        if (!id) return;
        auto known = calls_.find(*id);
        if (known == calls_.end() || known->second >= events.size()) return;
        TesselEvent& e = events[known->second];
        if (detail_ == TesselDetail::full) {
            const JSONView content = d.find("content");
            // Text is kept as it stands; any other content goes through resultText, which gets a
            // null pointer when there is none.
            if (std::optional<std::string_view> text = content.strView()) {
                e.toolResult = std::string(*text);
            } else {
                const std::optional<JSONValue> loose = content.loose();
                e.toolResult = resultText(loose ? &*loose : nullptr);
            }
        }
        e.toolStatus = failed ? TesselEvent::ToolStatus::error : TesselEvent::ToolStatus::done;
        // A failed call did not carry out its file operation, so the event stops naming it. A read
        // changes nothing and keeps its file even when it failed.
        if (failed && e.file && e.file->op != TesselFileOp::Op::read) e.file.reset();
    }

    std::optional<std::string> cwd_;
    TesselDetail detail_;
    // Call id to position in events. Positions stay right when the vector grows, where pointers to
    // its elements would not. The transparent comparison lets find take a string_view without
    // building a string.
    std::map<std::string, size_t, std::less<>> calls_;
};

}  // namespace

// Collects what the metadata file offers and never fails for its content: an unreadable or
// unparsable file gives an empty FlatMeta, and a missing field just stays unset.
FlatMeta flatMeta(const std::string& path) {
    FlatMeta m;
    std::string bytes;
    if (FS::readWhole(path, bytes)) return m;
    const std::optional<JSONObject> o = JSONL::object(bytes);  // bad bytes as U+FFFD, as in the events
    if (!o) return m;
    m.id = o->nonEmpty("session_id");
    m.cwd = o->nonEmpty("cwd");
    m.title = o->nonEmpty("title");
    m.created = DateParse::any(DateParse::value(o->find("created_at")));
    m.updated = DateParse::any(DateParse::value(o->find("updated_at")));
    const JSONObject* state = o->dict("session_state");
    const JSONObject* conversation = state ? state->dict("conversation_metadata") : nullptr;
    // The fields above are already filled, so a file without turn records still gives its id,
    // folder, title and dates.
    if (!conversation) return m;
    for (const JSONObject* turn : conversation->dicts("user_turn_metadatas")) {
        for (const JSONObject* metered : turn->dicts("metering_usage")) {
            m.credits += meteredValue(metered->find("value"));
            // The first unit found, plural before singular, names the whole sum; later entries add
            // their amounts under it whatever unit they state.
            if (!m.creditUnit) {
                m.creditUnit = metered->nonEmpty("unitPlural");
                if (!m.creditUnit) m.creditUnit = metered->nonEmpty("unit");
            }
        }
        // One entry per turn that names a model, in turn order and with repeats. flatSummary
        // relies on both: it counts the repeats and takes the last entry as the current model.
        if (std::optional<std::string> model = turn->nonEmpty("model")) m.models.push_back(std::move(*model));
        // A negative or missing count adds 0, so turns of 3, -2 and none give 3.
        m.requests = saturatingAdd(m.requests, std::max<int64_t>(0, turn->int_("total_request_count").value_or(0)));
    }
    return m;
}

// The full reading, for the transcript. The metadata file is not opened here: the caller passes
// the folder that file operations are worked out against.
std::vector<TesselEvent> flatEvents(const std::string& path, const std::optional<std::string>& cwd) {
    FlatReader reader(cwd, TesselDetail::full);
    reader.read(path);
    // Returning a member of a local object would copy it; the move hands the vector over.
    return std::move(reader.events);
}

// Joins the metadata with the events into one summary. The metadata is read first because the
// reader needs its folder. It may be missing altogether, while a session without a prompt, answer
// or tool call gives no summary.
std::optional<SessionSummary> flatSummary(const std::string& jsonl, const std::string& metaPath, TesselDetail detail) {
    const FlatMeta m = flatMeta(metaPath);
    FlatReader reader(m.cwd, detail);
    reader.read(jsonl);
    const std::vector<TesselEvent>& events = reader.events;
    bool any = false;
    for (const TesselEvent& e : events)
        any = any || e.kind == TesselEvent::Kind::user || e.kind == TesselEvent::Kind::assistant || e.kind == TesselEvent::Kind::tool;
    if (!any) return std::nullopt;

    std::string id = m.id.value_or("");
    if (id.empty()) {
        // Without an id in the metadata the file name serves, less its last extension:
        // "/a/chat.1.jsonl" gives "chat.1". With no slash, npos + 1 wraps to 0 and the whole path
        // is used.
        id = jsonl.substr(jsonl.rfind('/') + 1);
        if (size_t dot = id.rfind('.'); dot != std::string::npos) id.resize(dot);
    }
    StorageRef storage = StorageRef::file(jsonl);
    if (FS::exists(metaPath)) storage.related.push_back(metaPath);
    SessionSummary s(AgentID::kiro, id, std::move(storage));
    TesselSummaryBuilder b(m.models.empty() ? std::nullopt : std::optional<std::string>(m.models.back()));
    for (const TesselEvent& e : events) b.ingest(e);
    b.apply(s);
    // Has to follow apply, whose model counts it replaces with counts of turns: A, B, A gives A 2
    // and B 1. Without models in the metadata the builder's counts stay.
    if (!m.models.empty()) {
        s.models = {};
        for (const std::string& model : m.models) s.models[model] += 1;
    }
    if (m.requests > 0) s.requests = m.requests;
    s.source = "CLI";
    if (m.cwd) s.cwd = *m.cwd;
    s.generatedTitle = m.title;

    const std::optional<FileFingerprint> fp = FileFingerprint::of(jsonl);
    const std::optional<double> fileTime = fp ? std::optional<double>(fp->mtime()) : std::nullopt;
    // The earlier of the metadata's date and the first event's, or whichever exists: 100 and 90
    // give 90. The update time below mirrors this with the later one. The file's own time is used
    // only when both are missing.
    s.createdAt = m.created && b.firstTs ? std::min(*m.created, *b.firstTs) : (m.created ? m.created : b.firstTs);
    if (!s.createdAt) s.createdAt = fileTime;
    s.updatedAt = m.updated && b.lastTs ? std::max(*m.updated, *b.lastTs) : (m.updated ? m.updated : b.lastTs);
    if (!s.updatedAt) s.updatedAt = fileTime;
    s.activeMs = b.activity.totalActiveMs(s.spanMs());
    // The size of the events file alone, without the metadata file; 0 if no fingerprint could be
    // had.
    s.sizeBytes = fp ? fp->size : 0;
    if (m.credits > 0) s.extras["Credits"] = formatCredits(m.credits, m.creditUnit.value_or("credits"));

    SearchCorpus corpus = b.corpus;
    // The builder's corpus knows only the events, so title, folder and id are added to make the
    // session findable by them.
    corpus.add(m.title);
    corpus.add(m.cwd);
    corpus.add(id);
    s.searchText = corpus.text();
    s.resolveTitle();
    return s;
}

}  // namespace ludrel::KiroCLI

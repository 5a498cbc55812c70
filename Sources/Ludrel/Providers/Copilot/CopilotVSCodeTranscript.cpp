/*
 * Turns one stored chat session into a display transcript or a report of the files it changed. A
 * ".json" path is parsed whole, while a ".jsonl" path is replayed line by line: decodeLine filters
 * and parses a line, and replayLine applies it to the one document held in Replay::root. Both
 * routes end in the same JSON object, which render and artifacts read request by request. Changes
 * mean something only after a snapshot line and in file order, since their paths address the
 * document as the earlier lines left it. The resumable route keeps a Replay between reads, so
 * rendering works on a const document and leaves it ready for more lines.
 */
#include "Ludrel/Providers/Copilot/CopilotVSCodeTranscript.h"

#include <set>
#include <stdexcept>
#include <system_error>

#include "Ludrel/Model/ArtifactCollector.h"
#include "Ludrel/Providers/Copilot/CopilotCLIBuilder.h"
#include "Ludrel/Providers/Copilot/CopilotSupport.h"
#include "Ludrel/Providers/Copilot/CopilotTools.h"
#include "Ludrel/Providers/Copilot/CopilotVSCode.h"
#include "Ludrel/Providers/Copilot/VSCodeChatState.h"
#include "Ludrel/Providers/Kit/ToolSummary.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/PathParts.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::CopilotVSCode {

namespace {

using Kind = TranscriptItem::Kind;

// JSONObject hands out members read-only; the document being rebuilt is ours to change in place.
JSONValue* member(JSONObject& o, std::string_view key) { return const_cast<JSONValue*>(o.find(key)); }

std::optional<int64_t> arrayIndex(const JSONValue& e) {
    if (!e.isNumber()) return std::nullopt;
    return e.int_();
}

// None means the line is passed over, either because skipForSummary recognised it or because it
// did not parse to an object. The skip test comes first as it needs only the first bytes, which
// spares long irrelevant lines both pruning and parsing. Lines up to pruneAbove bytes are parsed
// whole; pruning starts at 262144.
std::optional<JSONObject> decodeLine(std::string_view line) {
    if (skipForSummary(line)) return std::nullopt;
    if (line.size() > pruneAbove) return JSONText::parseObject(CopilotJSONPrune::prune(line, transcriptPrune()));
    return JSONL::object(line);
}

// Applies one log line: kind 0 replaces the document, 1 sets a value, 2 cuts and extends an array,
// 3 removes a member. Values are moved out of the line, so it must not be read afterwards. A line
// that does not fit the document's present shape is dropped without an error, and later lines
// still apply.
void replayLine(Replay& replay, JSONObject& line) {
    const JSONValue* kindValue = line.find("kind");
    if (!kindValue || !kindValue->isNumber()) return;
    const auto kind = kindValue->int_();
    if (!kind) return;
    JSONValue* v = member(line, "v");
    if (*kind == 0) {
        if (v && v->isObject()) {
            replay.root = std::move(*v->object());
            // A later change that goes below this member finds nothing to step into and is
            // dropped.
            replay.root->erase("inputState");
        } else {
            // A snapshot without an object leaves no document, so the changes after it are ignored
            // until another snapshot arrives.
            replay.root.reset();
        }
        return;
    }
    if (*kind < 1 || *kind > 3 || !replay.root) return;
    const JSONArray* path = line.arr("k");
    if (!path || path->empty()) return;

    JSONObject* obj = &*replay.root;
    JSONArray* arr = nullptr;
    // Walks to the container of the last step, leaving that step for the switch. After each step
    // exactly one of obj and arr is set, so a key met in an array, or an index met in an object,
    // ends the replay of this line. For the path "requests", 0, "response" the loop enters the
    // array, then its first request, and "response" is left as the key to change.
    for (size_t i = 0; i + 1 < path->size(); ++i) {
        const JSONValue& step = (*path)[i];
        JSONValue* next = nullptr;
        if (const std::string* key = step.string()) {
            if (!obj) return;
            next = member(*obj, *key);
        } else if (auto idx = arrayIndex(step)) {
            if (!arr || *idx < 0 || size_t(*idx) >= arr->size()) return;
            next = &(*arr)[size_t(*idx)];
        }
        if (!next) return;
        obj = next->object();
        arr = next->array();
        if (!obj && !arr) return;
    }
    const JSONValue& last = path->back();
    const std::string* key = last.string();
    std::optional<int64_t> idx;
    if (!key) idx = arrayIndex(last);
    switch (*kind) {
    case 1:
    case 3: {
        // Clearing the value lets removal share the branch below. It also means a kind 1 line
        // without "v" erases the member, and that neither form removes an array element.
        if (*kind == 3) v = nullptr;
        if (obj && key) {
            if (v) obj->set(*key, std::move(*v));
            else obj->erase(*key);
        } else if (arr && idx && v && *idx >= 0) {
            // An index equal to the size appends, and a larger one is dropped, so an array never
            // gets holes. With two elements, index 1 replaces, 2 appends and 3 does nothing.
            if (size_t(*idx) < arr->size()) (*arr)[size_t(*idx)] = std::move(*v);
            else if (size_t(*idx) == arr->size()) arr->push_back(std::move(*v));
        }
        return;
    }
    case 2: {
        JSONArray* target = nullptr;
        if (obj && key) {
            JSONValue* existing = member(*obj, *key);
            // A missing member, or one of another type, becomes an empty array first, so a list
            // can be started by its first append. It is looked up again because the array just set
            // lives inside the object.
            if (!existing || !existing->isArray()) {
                obj->set(*key, JSONArray{});
                existing = member(*obj, *key);
            }
            target = existing->array();
        } else if (arr && idx && *idx >= 0 && size_t(*idx) < arr->size()) {
            target = (*arr)[size_t(*idx)].array();
        }
        if (!target) return;
        // "i" is the length to keep before appending. An array of a, b, c with "i" 1 and "v"
        // holding x becomes a, x. Without "i", or with one at or past the end, nothing is cut and
        // the values are just added.
        if (const JSONValue* i = line.find("i"); i && i->isNumber())
            if (auto cut = i->int_(); cut && *cut >= 0 && size_t(*cut) < target->size()) target->resize(size_t(*cut));
        // Runs after the cut, since the new elements replace the tail that was removed. A line
        // with "i" but no array in "v" therefore only shortens the list.
        if (v && v->isArray())
            for (JSONValue& e : *v->array()) target->push_back(std::move(e));
        return;
    }
    default: return;
    }
}

// Accepts a date string or a number. None lets callers fall back, as a round without its own time
// takes its request's.
std::optional<double> timeOf(const JSONObject& o) {
    const JSONValue* t = o.find("timestamp");
    if (!t) return std::nullopt;
    if (const std::string* s = t->string()) return DateParse::epoch(std::string_view(*s));
    if (!t->isNumber()) return std::nullopt;
    return DateParse::epoch(t->double_().value_or(0));
}

// Arguments may be stored as JSON text or as a value. Text that does not parse is returned as the
// string it is, so malformed arguments still show up in the transcript.
std::optional<JSONValue> argumentsOf(const JSONObject& call) {
    const JSONValue* raw = call.find("arguments");
    if (!raw) return std::nullopt;
    if (const std::string* s = raw->string())
        if (auto parsed = JSONText::parse(*s)) return parsed;
    return *raw;
}

// Missing and blank text both become the empty string, so callers need a single test before adding
// an item.
std::string trimmed(std::optional<std::string_view> text) { return text ? std::string(TextClean::trim(*text)) : std::string(); }

// Compares plain chars, so bytes of UTF-8 text, which are negative where char is signed, are
// handled; std::isspace is undefined for such values.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The end of a link target: one or more bytes other than ")" and white space, then ")". Returns
// the index of the ")" or npos.
size_t targetEnd(std::string_view s, size_t from) {
    size_t k = from;
    while (k < s.size() && s[k] != ')' && !isSpace(s[k])) ++k;
    // An empty target, white space before the closing bracket, or the end of the text all mean
    // this is not a link.
    if (k == from || k >= s.size() || s[k] != ')') return std::string_view::npos;
    return k;
}

std::string emptyLinks(std::string_view s) {
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        const size_t open = s.find("[](", i);
        if (open == std::string_view::npos) break;
        const size_t start = open + 3;
        size_t capture = start;
        size_t end = std::string_view::npos;
        if (s.substr(start).starts_with("file://")) {
            end = targetEnd(s, start + 7);
            if (end != std::string_view::npos) capture = start + 7;
        }
        if (end == std::string_view::npos) end = targetEnd(s, start);
        if (end == std::string_view::npos) {
            // Not a link after all: the opening characters are copied as text and the search goes
            // on behind them, so the loop always advances.
            out.append(s.substr(i, start - i));
            i = start;
            continue;
        }
        std::string_view target = s.substr(capture, end - capture);
        // The fragment or query is cut before decoding, so an encoded "%23" in a file name stays
        // part of the name.
        target = target.substr(0, target.find_first_of("#?"));
        const std::string decoded = PercentEncoding::decode(target).value_or(std::string(target));
        out.append(s.substr(i, open - i));
        out += '`';
        out += PathParts::lastComponent(decoded);
        out += '`';
        i = end + 1;
    }
    out.append(s.substr(i));
    return out;
}

// Replaces a link by its text. Two positions are kept: i is where the search continues and copied
// is where output resumes, so a bracket that starts no link stays in the pending text. In "[x]
// [y](z)" the first bracket only moves i, then "[x] " and "y" are written, giving "[x] y".
std::string textLinks(std::string_view s) {
    std::string out;
    size_t i = 0;
    size_t copied = 0;
    while (i < s.size()) {
        const size_t open = s.find('[', i);
        if (open == std::string_view::npos) break;
        const size_t close = s.find(']', open + 1);
        if (close == std::string_view::npos) break;
        size_t end = std::string_view::npos;
        // Links with empty text are left as they are; emptyLinks deals with those.
        if (close > open + 1 && close + 1 < s.size() && s[close + 1] == '(') end = targetEnd(s, close + 2);
        if (end == std::string_view::npos) {
            i = open + 1;
            continue;
        }
        out.append(s.substr(copied, open - copied));
        out.append(s.substr(open + 1, close - open - 1));
        copied = i = end + 1;
    }
    out.append(s.substr(copied));
    return out;
}

// Collects the strings of a nested tool result in document order. Depths 0 to 11 are visited and
// at most 400 pieces are kept, which bounds recursion and output; what lies beyond is silently
// left out. The pieces are views into the value, so it must outlive them.
void flatten(const JSONValue& v, int depth, std::vector<std::string_view>& pieces) {
    if (depth > 11 || pieces.size() >= 400) return;
    if (const std::string* s = v.string()) {
        pieces.push_back(*s);
    } else if (const JSONArray* a = v.array()) {
        for (const JSONValue& e : *a) flatten(e, depth + 1, pieces);
    } else if (const JSONObject* o = v.object()) {
        // A string "text" stands for the whole object, and its other members are not searched, so
        // the same content is not collected twice.
        if (const JSONValue* t = o->find("text"); t && t->isString()) {
            pieces.push_back(*t->string());
            return;
        }
        for (std::string_view key : {"value", "content", "node", "children"})
            if (const JSONValue* m = o->find(key)) flatten(*m, depth + 1, pieces);
    }
}

// Tries the part's own name, then the name inside the reference, then the last component of its
// path. The reference may be the URI itself or an object holding one under "uri". None means the
// caller writes nothing.
std::optional<std::string> referenceName(const JSONObject& part) {
    if (auto name = part.str("name")) return name;
    const JSONValue* ref = part.find("inlineReference");
    if (const JSONObject* o = ref ? ref->object() : nullptr) {
        if (auto name = o->str("name")) return name;
        if (const JSONValue* uri = o->find("uri")) ref = uri;
    }
    if (auto p = CopilotSupport::pathFromURI(ref)) return std::string(PathParts::lastComponent(*p));
    return std::nullopt;
}

}  // namespace

void Replay::ingest(JSONObject& line) { replayLine(*this, line); }

// Replaying moves values out of the line, so a caller's const line is copied first.
void Replay::ingest(const JSONObject& line) {
    JSONObject copy = line;
    replayLine(*this, copy);
}

// Leaves the state untouched, so more lines can be ingested and a newer transcript rendered later.
// Before any snapshot it renders an empty document.
Transcript Replay::transcript() const {
    static const JSONObject none;
    return render(root ? *root : none);
}

// A document that cannot be read or parsed throws, while valid JSON that is not an object gives an
// empty one. A log is replayed from byte 0, and its undecodable lines are passed over, so it
// yields an empty object when no snapshot was found.
JSONObject loadFullState(const std::string& path) {
    if (!path.ends_with(".jsonl")) {
        std::string bytes;
        if (std::error_code ec = FS::readWhole(path, bytes, FS::readJSONCap)) throw std::system_error(ec, FS::couldNotRead(path, ec));
        // Pruned whatever its size, unlike log lines, which are pruned only above pruneAbove.
        auto doc = JSONText::parse(CopilotJSONPrune::prune(bytes, transcriptPrune()));
        if (!doc) throw std::runtime_error("The chat session " + FS::displayPath(path) + " is not valid JSON.");
        if (JSONObject* o = doc->object()) return std::move(*o);
        return {};
    }
    Replay replay;
    const JSONL::ReadResult read = JSONL::forEachLine(path, 0, [&](std::string_view line) {
        if (auto o = decodeLine(line)) replay.ingest(*o);
        return true;
    });
    // The reader hands trailing text back separately from the lines it passed to the callback. It
    // is replayed last, to keep file order, and ignored when it does not parse.
    if (read.trailing)
        if (auto o = decodeLine(*read.trailing)) replay.ingest(*o);
    return replay.root ? std::move(*replay.root) : JSONObject{};
}

std::pair<Transcript, std::optional<TranscriptCursor>> transcript(const SessionSummary& session,
                                                                  const std::optional<TranscriptCursor>& resuming) {
    const std::string& path = session.storage.path;
    // A whole document can be rewritten anywhere, so there is no position to resume from:
    // `resuming` is ignored and no cursor is returned.
    if (!path.ends_with(".jsonl")) return {render(loadFullState(path)), std::nullopt};
    ResumableJSONL::Read read = ResumableJSONL::transcript(path, resuming, &decodeLine, [] { return Replay{}; });
    return {std::move(read.transcript), std::move(read.cursor)};
}

// Gathers file changes from two places for each request: first the tool calls of its rounds, then
// the edit groups of its reply. The order matters, because the second step asks `files` what the
// first has already recorded.
ArtifactReport artifacts(const SessionSummary& session) {
    const JSONObject doc = loadFullState(session.storage.path);
    std::optional<std::string> cwd;
    if (session.cwd) cwd = std::string(*session.cwd);
    ArtifactCollector files;
    static const JSONObject none;
    for (const JSONObject* request : doc.dicts("requests")) {
        const std::optional<double> at = timeOf(*request);
        const JSONObject* result = request->dict("result");
        const JSONObject* metadata = result ? result->dict("metadata") : nullptr;
        const std::vector<const JSONObject*> rounds = (metadata ? *metadata : none).dicts("toolCallRounds");
        for (const JSONObject* round : rounds) {
            const std::optional<double> roundAt = timeOf(*round) ? timeOf(*round) : at;
            for (const JSONObject* call : round->dicts("toolCalls")) {
                const std::optional<JSONValue> args = argumentsOf(*call);
                CopilotTools::apply(call->str("name").value_or(""), args ? &*args : nullptr, roundAt, cwd, files);
            }
        }
        // The edit groups of the reply: the request's edits where it has no tool-call rounds (they
        // repeat the rounds' changes otherwise), and the edits of a file the editor says the request
        // changed that no round names.
        std::set<std::string> edited;
        for (const JSONObject* event : request->dicts("editedFileEvents"))
            if (const auto path = CopilotSupport::pathFromURI(event->find("uri")); path && !files.artifact(*path))
                edited.insert(*path);
        for (const JSONObject* part : request->dicts("response")) {
            if (part->strView("kind") != std::optional<std::string_view>("textEditGroup")) continue;
            const auto path = CopilotSupport::pathFromURI(part->find("uri"));
            if (!path || (!rounds.empty() && !edited.count(*path))) continue;
            std::vector<EditPair> hunks;
            if (const JSONArray* edits = part->arr("edits"))
                for (const JSONValue& e : *edits) {
                    // "edits" may list edits directly or in nested lists, and both forms go
                    // through this helper. Only the new text is read, so the first half of each
                    // pair stays empty; entries that are not objects add nothing.
                    auto add = [&](const JSONValue& x) {
                        if (const JSONObject* o = x.object()) hunks.emplace_back(std::string(), o->str("text").value_or(""));
                    };
                    if (const JSONArray* inner = e.array())
                        for (const JSONValue& x : *inner) add(x);
                    else
                        add(e);
                }
            files.edit(*path, hunks, at);
        }
        // An edited file no edit group describes still counts, without its changes.
        for (const std::string& path : edited)
            if (!files.artifact(path)) files.edit(path, {}, at);
    }
    return files.build(true);
}

std::optional<std::string> markdownText(const JSONValue* value) {
    if (!value) return std::nullopt;
    if (const std::string* s = value->string()) return *s;
    if (const JSONObject* o = value->object()) return o->str("value");
    return std::nullopt;
}

std::string plainMessage(std::string_view text) { return textLinks(emptyLinks(text)); }

// The pieces are joined without separators, so any line breaks must come from the strings
// themselves.
std::string flattenToolResult(const JSONValue& value) {
    std::vector<std::string_view> pieces;
    flatten(value, 0, pieces);
    std::string out;
    for (std::string_view p : pieces) out += p;
    return out;
}

// Emits each visible request in reading order: prompt, model output, then an error or
// cancellation. Output comes from the tool-call rounds when there are any, and otherwise from the
// parts of "response"; using both could show one reply twice.
Transcript render(const JSONObject& document) {
    TranscriptBuilder b;
    static const JSONObject none;
    for (const JSONObject* request : document.dicts("requests")) {
        if (request->bool_("hiddenFromTranscript").value_or(false)) continue;
        const std::optional<double> at = timeOf(*request);
        const JSONObject* result = request->dict("result");
        const JSONObject& metadata = result && result->dict("metadata") ? *result->dict("metadata") : none;
        // The model that was resolved for the reply takes precedence over the one named in the
        // request.
        std::optional<std::string> model;
        if (auto m = metadata.strView("resolvedModel")) model = CopilotCLIBuilder::normalizeModel(*m);
        else if (auto m2 = request->strView("modelId")) model = CopilotCLIBuilder::normalizeModel(*m2);

        const JSONObject* message = request->dict("message");
        const std::string prompt = trimmed(message ? message->strView("text") : std::nullopt);
        if (!prompt.empty())
            b.add(request->bool_("isSystemInitiated").value_or(false) ? Kind::system : Kind::user, prompt, {.at = at});

        // Remembers the first item the model produced, which will carry the turn's token counts.
        // Prompts, tool results and system items are not noted.
        std::optional<int64_t> first;
        auto note = [&](int64_t id) {
            if (!first) first = id;
        };
        const std::vector<const JSONObject*> rounds = metadata.dicts("toolCallRounds");
        if (!rounds.empty()) {
            const JSONObject& results = metadata.dict("toolCallResults") ? *metadata.dict("toolCallResults") : none;
            for (const JSONObject* round : rounds) {
                const std::optional<double> roundAt = timeOf(*round) ? timeOf(*round) : at;
                const JSONObject* thinking = round->dict("thinking");
                if (std::string t = trimmed(thinking ? thinking->strView("text") : std::nullopt); !t.empty())
                    note(b.add(Kind::thinking, t, {.at = roundAt, .model = model}));
                if (std::string t = trimmed(round->strView("response")); !t.empty())
                    note(b.add(Kind::assistant, t, {.at = roundAt, .model = model}));
                for (const JSONObject* call : round->dicts("toolCalls")) {
                    const std::string name = call->str("name").value_or("tool");
                    const std::optional<JSONValue> args = argumentsOf(*call);
                    const std::optional<std::string> id = call->str("id");
                    note(b.add(Kind::toolCall, "",
                               {.at = roundAt, .model = model, .toolName = name, .toolCallID = id,
                                .toolInput = JSONText::pretty(args), .toolSummary = ToolSummary::describe(name, args)}));
                    // A result is matched to its call by id alone, so a call without an id, or one
                    // with no stored result, appears without one.
                    if (id)
                        if (const JSONValue* r = results.find(*id))
                            b.add(Kind::toolResult, flattenToolResult(*r), {.at = roundAt, .toolCallID = id});
                }
            }
        } else if (const JSONArray* parts = request->arr("response")) {
            // Text arrives in fragments that belong to one message. They gather here until
            // thinking, a tool call or a notice interrupts them; flushing before that item keeps
            // the order of the reply. Kinds not handled below do not flush, so text on both sides
            // of them joins up.
            std::string buffer;
            auto flush = [&] {
                if (std::string_view t = TextClean::trim(buffer); !t.empty())
                    note(b.add(Kind::assistant, t, {.at = at, .model = model}));
                buffer.clear();
            };
            for (const JSONValue& part : *parts) {
                if (const std::string* s = part.string()) {
                    buffer += *s;
                    continue;
                }
                const JSONObject* o = part.object();
                if (!o) continue;
                const std::optional<std::string_view> kind = o->strView("kind");
                if (!kind || *kind == "markdownContent") {
                    if (auto v = o->strView("value")) buffer += *v;
                    else if (const JSONObject* c = o->dict("content"))
                        if (auto cv = c->strView("value")) buffer += *cv;
                } else if (*kind == "inlineReference") {
                    // Goes into the buffer rather than an item of its own, so a file named
                    // mid-sentence stays in the sentence.
                    if (auto name = referenceName(*o)) buffer += "`" + *name + "`";
                } else if (*kind == "thinking") {
                    flush();
                    if (std::string t = trimmed(markdownText(o->find("value"))); !t.empty())
                        note(b.add(Kind::thinking, t, {.at = at, .model = model}));
                } else if (*kind == "toolInvocationSerialized" || *kind == "toolInvocation") {
                    flush();
                    const std::string tool = o->str("toolId").value_or("tool");
                    // The wording for a finished call is preferred, with the invocation wording as
                    // fallback. If neither exists the item's text is empty and its summary is the
                    // tool id.
                    std::optional<std::string> msg = markdownText(o->find("pastTenseMessage"));
                    if (!msg) msg = markdownText(o->find("invocationMessage"));
                    const std::string text = plainMessage(msg.value_or(""));
                    note(b.add(Kind::toolCall, text,
                               {.at = at, .model = model, .toolName = tool, .toolCallID = o->str("toolCallId"),
                                .toolSummary = TextClean::oneLine(text.empty() ? tool : text, 90)}));
                } else if (*kind == "warning" || *kind == "confirmation" || *kind == "elicitation" ||
                           *kind == "elicitationSerialized") {
                    flush();
                    std::optional<std::string> t = markdownText(o->find("content"));
                    if (!t) t = markdownText(o->find("message"));
                    if (t) b.add(Kind::system, *t, {.at = at});
                }
            }
            flush();
        }

        const JSONObject* details = result ? result->dict("errorDetails") : nullptr;
        if (std::string error = trimmed(details ? details->strView("message") : std::nullopt); !error.empty()) {
            // An error takes the place of the cancellation notice, so a request gets at most one
            // of the two.
            b.add(Kind::system, error, {.at = at, .isError = true});
        } else {
            const JSONObject* state = request->dict("modelState");
            if ((state && state->int_("value") == std::optional<int64_t>(2)) || request->bool_("isCanceled").value_or(false))
                b.add(Kind::system, "Cancelled", {.at = at});
        }
        // A request that produced no model item has nothing to hang tokens on, and its usage is
        // left out of the transcript.
        if (first) {
            TokenUsage sum;
            const std::vector<VSCodeRequest::Use> uses = VSCodeRequest::from(*request).usage();
            for (const VSCodeRequest::Use& u : uses) {
                sum.input += u.tokens.input;
                sum.output += u.tokens.output;
                sum.cacheRead += u.tokens.cacheRead;
                sum.cacheWrite += u.tokens.cacheWrite;
                sum.reasoning += u.tokens.reasoning;
            }
            // Without recorded usage nothing is attached, which keeps unknown usage distinct from
            // a count of zero.
            if (!uses.empty()) b.attachTokens(sum, *first);
        }
    }
    Transcript out = std::move(b).build();
    for (const JSONObject* request : document.dicts("requests")) {
        const VSCodeRequest r = VSCodeRequest::from(*request);
        // Applies when a turn has no usable totals, yet has a prompt size and more than one round.
        // With three rounds and one recorded prompt size, the input of the other calls is not
        // counted. One such turn is enough for the note, so the loop stops there.
        if ((!r.totals || r.totals->empty()) && r.result && (r.result->promptTokens || r.promptTokens) && r.result->rounds > 1) {
            out.notes.push_back("VS Code records only the final model call's prompt size per turn, so input tokens are a lower bound.");
            break;
        }
    }
    return out;
}

}  // namespace ludrel::CopilotVSCode

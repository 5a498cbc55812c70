/*
 * Reduces a chat session to the fields of each request that a summary needs, and builds that
 * summary. The state comes from a whole document or from change-log lines; the lines address
 * requests by position, so they must be applied in log order to the state the earlier ones left.
 * Both ways read values through the same templates, over a parsed tree or a view. Building the
 * summary leaves the state as it is: it goes through the visible requests, gathering prompts,
 * times, tools, files and usage, and then settles what concerns the session as a whole.
 */
#include "Ludrel/Providers/Copilot/VSCodeChatState.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <set>

#include "Ludrel/Model/Activity.h"
#include "Ludrel/Model/Artifact.h"
#include "Ludrel/Providers/Copilot/CopilotCLIBuilder.h"
#include "Ludrel/Providers/Copilot/CopilotSupport.h"
#include "Ludrel/Providers/Copilot/CopilotTools.h"
#include "Ludrel/Providers/Kit/SearchCorpus.h"
#include "Ludrel/Providers/Kit/SessionTally.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/PathParts.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace {

// Counts, over the whole process, the request paths and pushes that VSCodeRequest does not follow.
// Relaxed order is enough, since no other data depends on the count.
std::atomic<int64_t> deepPaths{0};

// The reading is written once over both forms of a parsed value: a `const JSONValue*` of a tree
// (null for a missing one) or a JSONView (absent for a missing one); objects are a JSONObject or a
// JSONView. These few helpers are where the two differ.
const JSONValue* present(const JSONValue* v) { return v && !v->isNull() ? v : nullptr; }
// A JSON null and a missing value become the same thing here, so a set to null clears a field just
// as a removal does.
JSONView present(const JSONView& v) { return v && !v.isNull() ? v : JSONView(); }

const JSONObject* objectIn(const JSONValue* v) { return v ? v->object() : nullptr; }
JSONView objectIn(const JSONView& v) { return v.isObject() ? v : JSONView(); }

// A missing object read as one without members.
const JSONObject& orNone(const JSONObject* o) {
    // Static, because a reference to it is returned and has to stay valid after the call.
    static const JSONObject none;
    return o ? *o : none;
}
JSONView orNone(const JSONView& o) { return o; }

// The returned view points into the tree's own string and is good only while that tree lives.
std::optional<std::string_view> textIn(const JSONValue* v) {
    if (const std::string* s = v ? v->string() : nullptr) return *s;
    return std::nullopt;
}
std::optional<std::string_view> textIn(const JSONView& v) { return v.strView(); }

bool isNumber(const JSONValue* v) { return v && v->isNumber(); }
bool isNumber(const JSONView& v) { return v.isNumber(); }
bool isBool(const JSONValue* v) { return v && v->isBool(); }
// A view tells its kinds but a flag's: a present value of none of the others is one.
bool isBool(const JSONView& v) { return v && !v.isNumber() && !v.isString() && !v.isNull() && !v.isObject() && !v.isArray(); }
bool isString(const JSONValue* v) { return v && v->isString(); }
bool isString(const JSONView& v) { return v.isString(); }

// f(element) for each element of an array value; nothing for any other value.
template <class F>
void eachIn(const JSONValue* v, F&& f) {
    if (const JSONArray* a = v ? v->array() : nullptr)
        for (const JSONValue& e : *a) f(&e);
}
template <class F>
void eachIn(const JSONView& v, F&& f) {
    v.eachElement([&](const JSONView& e) { f(e); });
}

// The loose integer of the editor's figures: a number's integer part or a decimal text.
template <class Value>
std::optional<int64_t> looseInt(const Value& v) {
    // The kind test also guards the next line: it fails for a missing value, so a null pointer is
    // never followed.
    if (!(isNumber(v) || isString(v))) return std::nullopt;
    return v->int_();
}

std::optional<std::string> cutText(std::string_view text) {
    return std::string(TextClean::prefixCharacters(text, VSCodeRequest::textChars));
}

// Strict readers of a set's value: only the field's own JSON type counts.
template <class Value>
std::optional<double> strictNumber(const Value& v) {
    if (!isNumber(v)) return std::nullopt;
    return v->double_();
}
template <class Value>
std::optional<int64_t> strictInt(const Value& v) {
    if (!isNumber(v)) return std::nullopt;
    return v->int_();
}
template <class Value>
std::optional<bool> strictBool(const Value& v) {
    if (!isBool(v)) return std::nullopt;
    return v->bool_();
}
template <class Value>
std::optional<std::string> strictText(const Value& v) {
    if (auto s = textIn(v)) return std::string(*s);
    return std::nullopt;
}

// An event without a usable path gives the empty text instead of being left out. It so keeps its
// place in the list, and a later push's cut position still counts events; classifyInto passes over
// the empty ones.
template <class Value>
std::string editedFile(const Value& event) {
    if (const auto o = objectIn(event))
        if (auto p = CopilotSupport::pathFromURI(o->find("uri"))) return *p;
    return {};
}

// A plain string in the response becomes a part with no kind, so it keeps its position and still
// counts as reply content. The tool or the file is filled in only for the kinds that carry one,
// and toolUses goes by those two fields, not by the kind.
template <class Value>
std::optional<VSCodePart> partFrom(const Value& element) {
    if (isString(element)) return VSCodePart{};
    const auto o = objectIn(element);
    if (!o) return std::nullopt;
    VSCodePart part;
    if (auto kind = o->strView("kind")) part.kind.assign(*kind);
    if (part.kind == "toolInvocationSerialized" || part.kind == "toolInvocation") {
        part.tool = o->str("toolId");
        part.done = o->bool_("isComplete");
    } else if (part.kind == "textEditGroup" || part.kind == "notebookEditGroup") {
        part.file = CopilotSupport::pathFromURI(o->find("uri"));
    }
    return part;
}

template <class Value>
std::vector<VSCodePart> partsFrom(const Value& value) {
    std::vector<VSCodePart> out;
    eachIn(value, [&](const auto& e) {
        if (auto p = partFrom(e)) out.push_back(std::move(*p));
    });
    return out;
}

template <class Value>
std::optional<std::string> trimmedTitle(const Value& v) {
    if (auto s = textIn(v)) return trimmedNonEmpty(*s);
    return std::nullopt;
}

// Only ever shortens the list. With five elements and a position of 3, elements 0 to 2 stay and
// the pushed ones follow from index 3. A missing or negative position, or one at or past the end,
// cuts nothing.
void truncateAt(auto& list, std::optional<int64_t> at) {
    if (at && *at >= 0 && size_t(*at) < list.size()) list.resize(size_t(*at));
}

// The files a call writes, from its arguments (an object, or the JSON text of one).
std::vector<std::string> writtenBy(std::string_view name, const JSONValue* raw) {
    // Only the file tools write anything: the arguments of the others (most calls) are not parsed.
    if (!CopilotTools::writeTools().count(std::string(name))) return {};
    // Declared outside the if because the call below gets a pointer into it. When the text does
    // not parse, the raw string is passed on instead.
    std::optional<JSONValue> parsed;
    if (raw && raw->isString()) parsed = JSONText::parse(*raw->string());
    return CopilotTools::writtenFiles(name, parsed ? &*parsed : raw, std::nullopt);
}
std::vector<std::string> writtenBy(std::string_view name, const JSONView& raw) {
    // Tested here as well as in the other overload, so that no tree is built from the view for a
    // tool that writes nothing.
    if (!CopilotTools::writeTools().count(std::string(name))) return {};
    const std::optional<JSONValue> tree = raw.loose();
    return writtenBy(name, tree ? &*tree : nullptr);
}

// Token figures are looked for under "metadata" first and under "usage" only when they are missing
// there; the output figure has a different name in each.
template <class Object>
VSCodeResult resultFrom(const Object& result) {
    const auto& metadata = orNone(result.dict("metadata"));
    const auto& usage = orNone(result.dict("usage"));
    VSCodeResult r;
    if (const auto timings = result.dict("timings")) r.elapsed = timings->double_("totalElapsed");
    r.promptTokens = looseInt(metadata.find("promptTokens"));
    if (!r.promptTokens) r.promptTokens = looseInt(usage.find("promptTokens"));
    r.outputTokens = looseInt(metadata.find("outputTokens"));
    if (!r.outputTokens) r.outputTokens = looseInt(usage.find("completionTokens"));
    r.resolvedModel = metadata.nonEmpty("resolvedModel");
    forEachDict(metadata, "toolCallRounds", [&](const auto& round) {
        // Counts a round even if it called no tool. The number matters beyond the tools: usage
        // takes it as the number of model requests, and toolUses takes a count above zero as proof
        // that the tool list can be used.
        ++r.rounds;
        forEachDict(round, "toolCalls", [&](const auto& call) {
            VSCodeToolUse use;
            use.name = call.str("name").value_or("tool");
            // Only paths from the root are kept: "/a/b.txt" stays, "b.txt" is dropped.
            for (std::string& f : writtenBy(use.name, call.find("arguments")))
                if (f.starts_with('/')) use.files.push_back(std::move(f));
            r.tools.push_back(std::move(use));
        });
    });
    if (const auto details = result.dict("errorDetails")) r.error = details->nonEmpty("message");
    return r;
}

// Entries without a model name, or whose name does not normalise, are left out, and missing
// figures count as 0. If no entry is left the result is none, not an empty list, so usage falls
// back to the request's own figures.
template <class Value>
std::optional<std::vector<VSCodeModelTotal>> totalsIn(const Value& value) {
    std::optional<std::vector<VSCodeModelTotal>> none;
    std::vector<VSCodeModelTotal> out;
    eachIn(value, [&](const auto& e) {
        const auto o = objectIn(e);
        if (!o) return;
        auto name = o->strView("model");
        if (!name) return;
        auto model = CopilotCLIBuilder::normalizeModel(*name);
        if (!model) return;
        out.push_back({std::move(*model), looseInt(o->find("inputTokens")).value_or(0), looseInt(o->find("cachedTokens")).value_or(0),
                       looseInt(o->find("outputTokens")).value_or(0)});
    });
    if (out.empty()) return none;
    return out;
}

// Builds a request from its whole object, for a loaded document as well as for a log line that
// sets or pushes one. Integer figures given as text are accepted here, while a set of one such
// field takes a JSON number only.
template <class Object>
VSCodeRequest requestFrom(const Object& o) {
    VSCodeRequest r;
    r.requestID = o.nonEmpty("requestId");
    r.timestamp = o.double_("timestamp");
    if (const auto m = o.dict("message"))
        if (auto t = m->strView("text")) r.text = cutText(*t);
    r.modelID = o.nonEmpty("modelId");
    r.systemInitiated = o.bool_("isSystemInitiated");
    r.hidden = o.bool_("hiddenFromTranscript");
    if (const auto ms = o.dict("modelState")) {
        r.state = looseInt(ms->find("value"));
        r.completedAt = ms->double_("completedAt");
    }
    r.canceled = o.bool_("isCanceled");
    r.completionTokens = looseInt(o.find("completionTokens"));
    r.promptTokens = looseInt(o.find("promptTokens"));
    r.credits = o.double_("copilotCredits");
    r.sessionCredits = o.double_("sessionCopilotCredits");
    r.totals = totalsIn(present(o.find("modelTotals")));
    r.elapsedMs = o.double_("elapsedMs");
    forEachDict(o, "editedFileEvents", [&](const auto& event) {
        r.editedFiles.push_back(CopilotSupport::pathFromURI(event.find("uri")).value_or(""));
    });
    r.parts = partsFrom(o.find("response"));
    if (const auto result = o.dict("result")) r.result = resultFrom(*result);
    return r;
}

template <class Value>
std::optional<size_t> positionOf(const Value& element) {
    auto n = looseInt(element);
    // A negative number must be refused before the cast, which would turn it into a huge index.
    if (!n || *n < 0) return std::nullopt;
    return size_t(*n);
}

// The line's "k" when it is an array; an empty path for anything else.
template <class Value>
VSCodeKeyPath keyPathOf(const Value& k) {
    VSCodeKeyPath path;
    eachIn(k, [&](const auto& e) {
        // Only the first elements are stored, but the size counts them all, so the checks on the
        // path's length still see its true depth. The names are views into the line and must not
        // outlive it.
        if (path.size < VSCodeKeyPath::kept) {
            path.names[path.size] = textIn(e);
            path.positions[path.size] = positionOf(e);
        }
        ++path.size;
    });
    return path;
}

}  // namespace


// A member reaches the archive only through this list, so a new one has to be added here too; the
// same holds for the other types below.
void VSCodeModelTotal::fields(Archive& ar) {
    ar("model", model);
    ar("input", input);
    ar("cached", cached);
    ar("output", output);
}

void VSCodeToolUse::fields(Archive& ar) {
    ar("name", name);
    ar("files", files);
}

void VSCodePart::fields(Archive& ar) {
    ar("kind", kind);
    ar("tool", tool);
    ar("file", file);
    ar("done", done);
}

std::optional<VSCodePart> VSCodePart::from(const JSONValue& element) { return partFrom(&element); }

void VSCodeResult::fields(Archive& ar) {
    ar("elapsed", elapsed);
    ar("promptTokens", promptTokens);
    ar("outputTokens", outputTokens);
    ar("resolvedModel", resolvedModel);
    ar("rounds", rounds);
    ar("tools", tools);
    ar("error", error);
}

VSCodeResult VSCodeResult::from(const JSONObject& result) { return resultFrom(result); }

void VSCodeRequest::fields(Archive& ar) {
    ar("requestID", requestID);
    ar("timestamp", timestamp);
    ar("text", text);
    ar("modelID", modelID);
    ar("systemInitiated", systemInitiated);
    ar("hidden", hidden);
    ar("state", state);
    ar("completedAt", completedAt);
    ar("canceled", canceled);
    ar("completionTokens", completionTokens);
    ar("promptTokens", promptTokens);
    ar("credits", credits);
    ar("sessionCredits", sessionCredits);
    ar("totals", totals);
    ar("elapsedMs", elapsedMs);
    ar("editedFiles", editedFiles);
    ar("parts", parts);
    ar("result", result);
}

std::optional<std::vector<VSCodeModelTotal>> VSCodeRequest::totalsFrom(const JSONValue* value) { return totalsIn(value); }

VSCodeRequest VSCodeRequest::from(const JSONObject& o) { return requestFrom(o); }

// Gives one entry per model when the request has totals per model, else one entry from the
// request's and the result's single figures, or none when tokens and credits are all unknown.
std::vector<VSCodeRequest::Use> VSCodeRequest::usage() const {
    const int64_t n = result && result->rounds >= 2 ? result->rounds : 1;
    std::vector<Use> out;
    if (totals && !totals->empty()) {
        int64_t sum = 0;
        for (const VSCodeModelTotal& t : *totals) sum += t.input + t.output;
        for (size_t i = 0; i < totals->size(); ++i) {
            const VSCodeModelTotal& t = (*totals)[i];
            // Credits are known only for the whole request and are split by tokens. With 800
            // tokens for one model, 200 for another and 5 credits, they get 4 and 1. If no tokens
            // are recorded, the first model gets all.
            const double share = sum > 0 ? double(t.input + t.output) / double(sum) : (i == 0 ? 1.0 : 0.0);
            Use use;
            use.model = t.model;
            // The input figure includes the cached tokens: 1000 input with 800 cached gives 200
            // fresh and 800 read from the cache. The floor keeps a cached figure above the input
            // from going negative.
            use.tokens.input = std::max<int64_t>(0, t.input - t.cached);
            use.tokens.output = t.output;
            use.tokens.cacheRead = t.cached;
            // The requests are not known per model, so the first entry carries them all; spreading
            // a copy to each would count them several times.
            use.requests = i == 0 ? n : 0;
            if (credits) use.credits = *credits * share;
            out.push_back(std::move(use));
        }
        return out;
    }
    // The two figures have opposite preferences: for input the result comes before the request,
    // for output the request comes before the result.
    std::optional<int64_t> input = result ? result->promptTokens : std::nullopt;
    if (!input) input = promptTokens;
    std::optional<int64_t> output = completionTokens;
    if (!output && result) output = result->outputTokens;
    if (!input && !output && !credits) return out;
    Use use;
    std::optional<std::string> model;
    // The model that answered goes before the one that was chosen; the latter is used only when
    // the result names none.
    if (result && result->resolvedModel) model = CopilotCLIBuilder::normalizeModel(*result->resolvedModel);
    else if (modelID) model = CopilotCLIBuilder::normalizeModel(*modelID);
    use.model = model.value_or("unknown");
    use.tokens.input = input.value_or(0);
    use.tokens.output = output.value_or(0);
    use.requests = n;
    use.credits = credits;
    out.push_back(std::move(use));
    return out;
}

// Takes the calls from the result's rounds if there are any, and from the response parts only
// otherwise; using both would count a call twice.
std::vector<VSCodeToolUse> VSCodeRequest::toolUses() const {
    if (result && result->rounds > 0) return result->tools;
    std::vector<VSCodeToolUse> out;
    std::set<std::string> edited;
    for (const VSCodePart& p : parts) {
        if (p.tool) out.push_back({*p.tool, {}});
        if (p.file) edited.insert(*p.file);
    }
    // All edit groups together make one call, with each file once. Two parts of one tool and three
    // edit groups on the files x, x and y give three uses, the last with x and y.
    if (!edited.empty()) out.push_back({"textEditGroup", {edited.begin(), edited.end()}});
    return out;
}

// Sets one field, or a member inside it when the path goes on at restFrom. A missing or null value
// clears the field.
template <class Value>
void VSCodeRequest::set(std::string_view key, const VSCodeKeyPath& path, size_t restFrom, const Value& given) {
    const auto value = present(given);
    if (restFrom < path.size) {
        const std::optional<std::string_view> sub = path.name(restFrom);
        if (sub && key == "message" && *sub == "text") {
            auto t = textIn(value);
            text = t ? cutText(*t) : std::nullopt;
        } else if (sub && key == "modelState" && *sub == "value") {
            state = strictInt(value);
        } else if (sub && key == "modelState" && *sub == "completedAt") {
            completedAt = strictNumber(value);
        } else {
            // A change deeper inside another field, such as one property of a response part,
            // leaves that field as it was and is only counted.
            deepPaths.fetch_add(1, std::memory_order_relaxed);
        }
        return;
    }
    // From here on the value replaces the whole field. A key that is not listed changes nothing
    // and is not counted.
    if (key == "requestId") requestID = strictText(value);
    else if (key == "timestamp") timestamp = strictNumber(value);
    else if (key == "message") {
        // Cleared first, because a new message without text must not leave the old prompt
        // standing.
        text.reset();
        if (const auto m = objectIn(value))
            if (auto t = m->strView("text")) text = cutText(*t);
    } else if (key == "modelId") modelID = strictText(value);
    else if (key == "isSystemInitiated") systemInitiated = strictBool(value);
    else if (key == "hiddenFromTranscript") hidden = strictBool(value);
    else if (key == "modelState") {
        // Both members come from the same object, so both are dropped before the new one is read.
        state.reset();
        completedAt.reset();
        if (const auto ms = objectIn(value)) {
            state = looseInt(ms->find("value"));
            completedAt = ms->double_("completedAt");
        }
    } else if (key == "isCanceled") canceled = strictBool(value);
    else if (key == "completionTokens") completionTokens = strictInt(value);
    else if (key == "promptTokens") promptTokens = strictInt(value);
    else if (key == "copilotCredits") credits = strictNumber(value);
    else if (key == "sessionCopilotCredits") sessionCredits = strictNumber(value);
    else if (key == "modelTotals") totals = totalsIn(value);
    else if (key == "elapsedMs") elapsedMs = strictNumber(value);
    else if (key == "editedFileEvents") {
        editedFiles.clear();
        eachIn(value, [&](const auto& e) { editedFiles.push_back(editedFile(e)); });
    } else if (key == "response") parts = partsFrom(value);
    else if (key == "result") {
        const auto o = objectIn(value);
        result = o ? std::optional<VSCodeResult>(resultFrom(*o)) : std::nullopt;
    }
}

template <class Value>
void VSCodeRequest::push(std::string_view key, const Value& values, std::optional<int64_t> at) {
    // The cut has to come before the appending, since the position refers to the list as it was
    // before this line.
    if (key == "response") {
        truncateAt(parts, at);
        eachIn(values, [&](const auto& e) {
            if (auto p = partFrom(e)) parts.push_back(std::move(*p));
        });
    } else if (key == "editedFileEvents") {
        truncateAt(editedFiles, at);
        eachIn(values, [&](const auto& e) { editedFiles.push_back(editedFile(e)); });
    } else {
        deepPaths.fetch_add(1, std::memory_order_relaxed);
    }
}

void VSCodeChatState::fields(Archive& ar) {
    ar("sessionID", sessionID);
    ar("creationDate", creationDate);
    ar("lastMessageDate", lastMessageDate);
    ar("customTitle", customTitle);
    ar("location", location);
    ar("workingDirectory", workingDirectory);
    ar("requests", requests);
}

int64_t VSCodeChatState::deepPathsIgnored() { return deepPaths.load(std::memory_order_relaxed); }

std::optional<size_t> VSCodeChatState::index(const JSONValue& element) { return positionOf(&element); }

template <class Object>
void VSCodeChatState::loadFrom(const Object& doc) {
    *this = VSCodeChatState{};
    sessionID = doc.nonEmpty("sessionId");
    creationDate = doc.double_("creationDate");
    lastMessageDate = doc.double_("lastMessageDate");
    customTitle = doc.nonEmpty("customTitle");
    // The computed title stands in only when the document has no custom one.
    if (!customTitle) customTitle = doc.nonEmpty("computedTitle");
    location = doc.nonEmpty("initialLocation");
    workingDirectory = CopilotSupport::pathFromURI(present(doc.find("workingDirectory")));
    forEachDict(doc, "requests", [&](const auto& r) { requests.push_back(requestFrom(r)); });
}

template <class Object>
void VSCodeChatState::applyFrom(const Object& line) {
    const auto kind = looseInt(line.find("kind"));
    if (!kind) return;
    const VSCodeKeyPath path = keyPathOf(line.find("k"));
    switch (*kind) {
    case 0:
        // Loading starts from an empty state, so nothing from earlier lines survives it. Without
        // an object in "v" the line is ignored and the state stays.
        if (const auto v = line.dict("v")) loadFrom(*v);
        return;
    case 1: set(path, line.find("v")); return;
    // A removal is a set with a value-initialised, and so missing, value; the setters need no
    // separate case for it.
    case 3: set(path, decltype(line.find("v")){}); return;
    case 2: push(path, line.find("v"), looseInt(line.find("i"))); return;
    default: return;
    }
}

template <class Value>
void VSCodeChatState::set(const VSCodeKeyPath& path, const Value& given) {
    const auto value = present(given);
    const std::optional<std::string_view> name = path.name(0);
    if (path.size == 0 || !name) return;
    if (*name == "requests") {
        if (path.size == 1) {
            requests.clear();
            eachIn(value, [&](const auto& e) {
                if (const auto o = objectIn(e)) requests.push_back(requestFrom(*o));
            });
            return;
        }
        const auto n = path.position(1);
        if (!n) return;
        if (path.size == 2) {
            if (const auto o = objectIn(value)) {
                // With three requests, position 2 replaces the last one, 3 appends, and 5 is
                // ignored, as it would leave a gap.
                if (*n < requests.size()) requests[*n] = requestFrom(*o);
                else if (*n == requests.size()) requests.push_back(requestFrom(*o));
            } else if (*n < requests.size()) {
                // Removing a request moves the later ones down by one, and the positions in the
                // following lines refer to the new order.
                requests.erase(requests.begin() + std::ptrdiff_t(*n));
            }
            return;
        }
        const std::optional<std::string_view> member = path.name(2);
        if (*n >= requests.size() || !member) return;
        // The 3 is the path index just after the member's name. For "requests", 0, "modelState",
        // "value" the rest starts at "value"; for "requests", 0, "modelId" there is no rest and
        // the whole field is set.
        requests[*n].set(*member, path, 3, value);
        return;
    }
    // Paths that go deeper into the other members are ignored and do not enter the count of deep
    // paths.
    if (path.size != 1) return;
    if (*name == "customTitle" || *name == "computedTitle") customTitle = trimmedTitle(value);
    else if (*name == "creationDate") creationDate = strictNumber(value);
    else if (*name == "lastMessageDate") lastMessageDate = strictNumber(value);
    else if (*name == "sessionId") sessionID = strictText(value);
    else if (*name == "initialLocation") location = strictText(value);
    else if (*name == "workingDirectory") workingDirectory = CopilotSupport::pathFromURI(value);
}

template <class Value>
void VSCodeChatState::push(const VSCodeKeyPath& path, const Value& values, std::optional<int64_t> at) {
    // A path whose first element is not text has no name there, compares unequal and is refused as
    // well.
    if (path.size == 0 || path.name(0) != "requests") return;
    if (path.size == 1) {
        truncateAt(requests, at);
        eachIn(values, [&](const auto& e) {
            if (const auto o = objectIn(e)) requests.push_back(requestFrom(*o));
        });
        return;
    }
    // The other accepted form is "requests", a position and a list's name; deeper pushes change
    // nothing.
    if (path.size != 3) return;
    const auto n = path.position(1);
    const std::optional<std::string_view> member = path.name(2);
    if (!n || *n >= requests.size() || !member) return;
    requests[*n].push(*member, values, at);
}

// The templates behind these overloads are defined in this source file only, so callers come in
// here, and the four calls instantiate them for both forms of a parsed value.
void VSCodeChatState::load(const JSONObject& doc) { loadFrom(doc); }
void VSCodeChatState::load(const JSONView& doc) { loadFrom(doc); }
void VSCodeChatState::apply(const JSONObject& line) { applyFrom(line); }
void VSCodeChatState::apply(const JSONView& line) { applyFrom(line); }


namespace {

std::optional<double> epochOf(std::optional<double> ms) {
    if (!ms) return std::nullopt;
    return DateParse::epoch(*ms);
}

void noteTime(std::optional<double>& first, std::optional<double>& last, std::optional<double> t) {
    if (!t) return;
    if (!first || *t < *first) first = t;
    if (!last || *t > *last) last = t;
}

// The sets count a file once, however many requests touch it. Memory and config files go to a set
// of their own; kinds not named here are not counted.
void classifyInto(std::string_view path, std::set<std::string>& work, std::set<std::string>& own) {
    if (path.empty()) return;
    switch (ArtifactClassifier::classify(path)) {
    case ArtifactKind::work: work.emplace(path); break;
    case ArtifactKind::memory:
    case ArtifactKind::config: own.emplace(path); break;
    default: break;
    }
}

}  // namespace

std::optional<SessionSummary> VSCodeChatState::summary(const std::string& path, std::string_view source,
                                                       const std::optional<std::string>& cwdHint, int64_t fileSize,
                                                       std::optional<double> fileMtime) const {
    // Hidden requests are left out of everything below, including times and usage. The pointers
    // stay valid because this method does not change the requests.
    std::vector<const VSCodeRequest*> visible;
    for (const VSCodeRequest& r : requests)
        if (!r.hidden.value_or(false)) visible.push_back(&r);
    if (visible.empty()) return std::nullopt;

    std::string nativeID = sessionID ? *sessionID : std::string(PathParts::stem(path));
    SessionSummary s(AgentID::copilot, std::move(nativeID), StorageRef::file(path));
    s.source = Interned(source);
    if (workingDirectory) s.cwd = Interned(*workingDirectory);
    else if (cwdHint) s.cwd = Interned(*cwdHint);
    s.generatedTitle = customTitle;

    UsageAccumulator usage;
    ActivityAccumulator activity;
    SearchCorpus corpus(SessionTally::corpusCap);
    std::map<std::string, int64_t> toolCounts;
    std::set<std::string> work, own;
    std::optional<double> first, last;
    double creditSum = 0, sessionCreditMax = 0;
    bool lowerBound = false;

    for (const VSCodeRequest* r : visible) {
        const std::optional<double> start = epochOf(r->timestamp);
        noteTime(first, last, start);
        if (r->text) {
            const std::string_view trimmed = TextClean::trim(*r->text);
            // A blank or system-initiated text is not a prompt, but the request still counts for
            // times, tools and usage.
            if (!trimmed.empty() && !r->systemInitiated.value_or(false)) {
                ++s.promptCount;
                activity.addPrompt(start);
                if (!s.firstPrompt) s.firstPrompt = std::string(TextClean::prefixCharacters(trimmed, SessionTally::firstPromptChars));
                s.lastPrompt = std::string(TextClean::prefixCharacters(trimmed, SessionTally::lastPromptChars));
                corpus.add(trimmed);
            }
        }
        if (!r->parts.empty() || r->result) ++s.messageCount;
        std::optional<double> end = epochOf(r->completedAt);
        // Without a completion time the end is worked out from the start: a timestamp of 1000 and
        // 500 elapsed give 1500. The sum is made before the conversion, while both are in the same
        // unit. An elapsed time of zero gives no end.
        if (!end && r->timestamp) {
            double elapsed = 0;
            if (r->result && r->result->elapsed) elapsed = *r->result->elapsed;
            else if (r->elapsedMs) elapsed = *r->elapsedMs;
            if (elapsed > 0) end = epochOf(*r->timestamp + elapsed);
        }
        noteTime(first, last, end);
        if (start && end && *end > *start) activity.addSpan(*start, *end);
        const std::vector<VSCodeToolUse> uses = r->toolUses();
        s.toolCallCount += int64_t(uses.size());
        for (const VSCodeToolUse& use : uses) {
            ++toolCounts[use.name];
            for (const std::string& f : use.files) classifyInto(f, work, own);
        }
        for (const std::string& f : r->editedFiles) classifyInto(f, work, own);
        const std::optional<double> at = start ? start : end;
        const std::vector<VSCodeRequest::Use> uses2 = r->usage();
        for (const VSCodeRequest::Use& u : uses2) {
            std::optional<double> cost;
            // One hundred credits make one unit of cost, so 250 credits give 2.5.
            if (u.credits) cost = *u.credits / 100;
            usage.add(u.tokens, u.model, at, cost, u.requests > 0);
            // The call above counted one request along with the tokens; the rest are added empty.
            // Three requests thus mean one call with tokens and two without, and the tokens are
            // counted once.
            for (int64_t i = 1; i < u.requests; ++i) usage.add(TokenUsage{}, u.model, at, std::nullopt, true);
        }
        if (uses2.empty()) {
            std::optional<std::string> model;
            if (r->result && r->result->resolvedModel) model = CopilotCLIBuilder::normalizeModel(*r->result->resolvedModel);
            else if (r->modelID) model = CopilotCLIBuilder::normalizeModel(*r->modelID);
            // A request without any figures still makes its model known to the summary.
            if (model && !model->empty()) usage.noteModel(model);
        }
        // Several rounds with a single prompt figure and no totals per model leave the earlier
        // rounds' tokens unknown, which the summary then says.
        if ((!r->totals || r->totals->empty()) && r->result && r->result->rounds >= 2 && (r->result->promptTokens || r->promptTokens))
            lowerBound = true;
        creditSum += r->credits.value_or(0);
        sessionCreditMax = std::max(sessionCreditMax, r->sessionCredits.value_or(0));
    }

    const VSCodeRequest& lastRequest = *visible.back();
    // The session figure is taken as a running total, so its maximum counts. If the requests carry
    // 30 and 20 credits and the session figure reaches 60, the 10 left over are added as a cost of
    // 0.10 with no tokens or request. The small threshold keeps rounding in the sum from adding an
    // entry.
    if (sessionCreditMax - creditSum > 0.0001) {
        std::optional<std::string> model;
        if (lastRequest.result && lastRequest.result->resolvedModel) model = CopilotCLIBuilder::normalizeModel(*lastRequest.result->resolvedModel);
        else if (lastRequest.modelID) model = CopilotCLIBuilder::normalizeModel(*lastRequest.modelID);
        usage.add(TokenUsage{}, model, last, (sessionCreditMax - creditSum) / 100, false);
    }

    const std::optional<double> created = epochOf(creationDate);
    // The stored dates can only widen the range found in the requests: the earlier start and the
    // later end win. The file's time is used only if neither source gives an end.
    s.createdAt = created && first ? std::min(*created, *first) : (created ? created : first);
    const std::optional<double> lastMessage = epochOf(lastMessageDate);
    s.updatedAt = lastMessage && last ? std::max(*lastMessage, *last) : (lastMessage ? lastMessage : last);
    if (!s.updatedAt) s.updatedAt = fileMtime;

    for (const auto& [name, count] : toolCounts) s.toolCounts[Interned(name)] = count;
    s.artifactCount = int64_t(work.size());
    s.agentOwnFileCount = int64_t(own.size());
    auto countOf = [&](const char* name) {
        auto it = toolCounts.find(name);
        return it == toolCounts.end() ? int64_t(0) : it->second;
    };
    s.webFetches = countOf("fetch_webpage") + countOf("copilot_fetchWebPage");
    SessionTally::applyUsage(s, usage);
    s.activity = activity.slots();
    s.activeMs = activity.totalActiveMs(s.spanMs());
    s.sizeBytes = fileSize;

    // The last visible request alone decides how the session ended. Without a state, having a
    // result is the sign of a finished reply; with one, values other than 0, 1 and 4 set neither
    // flag.
    if (!lastRequest.state) {
        s.pendingToolCall = false;
        s.endedOnAssistant = lastRequest.result.has_value();
    } else {
        s.pendingToolCall = *lastRequest.state == 0 || *lastRequest.state == 4;
        s.endedOnAssistant = *lastRequest.state == 1;
    }
    if (location && *location != "panel") s.extras[Interned("Location")] = *location;
    if (creditSum > 0 || sessionCreditMax > 0) {
        char text[64];
        // Shows the larger of the two figures, so 50 from the requests and 60 from the session
        // give "60.0".
        std::snprintf(text, sizeof text, "%.1f", std::max(creditSum, sessionCreditMax));
        s.extras[Interned("Copilot credits")] = text;
    }
    if (lowerBound) s.extras[Interned("Token data")] = "Final model call per turn (lower bound)";
    // These have to be added before the text is taken from the corpus below.
    corpus.add(customTitle);
    corpus.add(s.cwd);
    corpus.add(s.nativeID());
    s.searchText = corpus.text();
    s.resolveTitle();
    return s;
}

}  // namespace ludrel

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

std::atomic<int64_t> deepPaths{0};

const JSONValue* present(const JSONValue* v) { return v && !v->isNull() ? v : nullptr; }

// The loose integer of the editor's figures: a number's integer part or a decimal text.
std::optional<int64_t> looseInt(const JSONValue* v) {
    if (!v || !(v->isNumber() || v->isString())) return std::nullopt;
    return v->int_();
}
std::optional<int64_t> looseInt(const JSONObject& o, std::string_view key) { return looseInt(o.find(key)); }

std::optional<std::string> cutText(std::string_view text) {
    return std::string(TextClean::prefixCharacters(text, VSCodeRequest::textChars));
}

// Strict readers of a set's value: only the field's own JSON type counts.
std::optional<double> strictNumber(const JSONValue* v) {
    if (!v || !v->isNumber()) return std::nullopt;
    return v->double_();
}
std::optional<int64_t> strictInt(const JSONValue* v) {
    if (!v || !v->isNumber()) return std::nullopt;
    return v->int_();
}
std::optional<bool> strictBool(const JSONValue* v) {
    if (!v || !v->isBool()) return std::nullopt;
    return v->bool_();
}
std::optional<std::string> strictText(const JSONValue* v) {
    if (!v || !v->isString()) return std::nullopt;
    return *v->string();
}

std::string editedFile(const JSONValue& event) {
    if (const JSONObject* o = event.object())
        if (auto p = CopilotSupport::pathFromURI(o->find("uri"))) return *p;
    return {};
}

std::vector<VSCodePart> partsFrom(const JSONValue* value) {
    std::vector<VSCodePart> out;
    if (const JSONArray* a = value ? value->array() : nullptr)
        for (const JSONValue& e : *a)
            if (auto p = VSCodePart::from(e)) out.push_back(std::move(*p));
    return out;
}

std::optional<std::string> trimmedTitle(const JSONValue* v) {
    if (!v || !v->isString()) return std::nullopt;
    return trimmedNonEmpty(*v->string());
}

void truncateAt(auto& list, std::optional<int64_t> at) {
    if (at && *at >= 0 && size_t(*at) < list.size()) list.resize(size_t(*at));
}

}  // namespace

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

std::optional<VSCodePart> VSCodePart::from(const JSONValue& element) {
    if (element.isString()) return VSCodePart{};
    const JSONObject* o = element.object();
    if (!o) return std::nullopt;
    VSCodePart part;
    if (auto kind = o->str("kind")) part.kind = std::move(*kind);
    if (part.kind == "toolInvocationSerialized" || part.kind == "toolInvocation") {
        part.tool = o->str("toolId");
        part.done = o->bool_("isComplete");
    } else if (part.kind == "textEditGroup" || part.kind == "notebookEditGroup") {
        part.file = CopilotSupport::pathFromURI(o->find("uri"));
    }
    return part;
}

void VSCodeResult::fields(Archive& ar) {
    ar("elapsed", elapsed);
    ar("promptTokens", promptTokens);
    ar("outputTokens", outputTokens);
    ar("resolvedModel", resolvedModel);
    ar("rounds", rounds);
    ar("tools", tools);
    ar("error", error);
}

VSCodeResult VSCodeResult::from(const JSONObject& result) {
    static const JSONObject none;
    const JSONObject* m = result.dict("metadata");
    const JSONObject& metadata = m ? *m : none;
    const JSONObject* u = result.dict("usage");
    const JSONObject& usage = u ? *u : none;
    VSCodeResult r;
    if (const JSONObject* timings = result.dict("timings")) r.elapsed = timings->double_("totalElapsed");
    r.promptTokens = looseInt(metadata, "promptTokens");
    if (!r.promptTokens) r.promptTokens = looseInt(usage, "promptTokens");
    r.outputTokens = looseInt(metadata, "outputTokens");
    if (!r.outputTokens) r.outputTokens = looseInt(usage, "completionTokens");
    r.resolvedModel = metadata.nonEmpty("resolvedModel");
    const std::vector<const JSONObject*> rounds = metadata.dicts("toolCallRounds");
    r.rounds = int64_t(rounds.size());
    for (const JSONObject* round : rounds)
        for (const JSONObject* call : round->dicts("toolCalls")) {
            VSCodeToolUse use;
            use.name = call->str("name").value_or("tool");
            const JSONValue* raw = call->find("arguments");
            std::optional<JSONValue> parsed;
            if (raw && raw->isString()) parsed = JSONText::parse(*raw->string());
            for (std::string& f : CopilotTools::writtenFiles(use.name, parsed ? &*parsed : raw, std::nullopt))
                if (f.starts_with('/')) use.files.push_back(std::move(f));
            r.tools.push_back(std::move(use));
        }
    if (const JSONObject* details = result.dict("errorDetails")) r.error = details->nonEmpty("message");
    return r;
}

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

std::optional<std::vector<VSCodeModelTotal>> VSCodeRequest::totalsFrom(const JSONValue* value) {
    const JSONArray* a = value ? value->array() : nullptr;
    if (!a) return std::nullopt;
    std::vector<VSCodeModelTotal> out;
    for (const JSONValue& e : *a) {
        const JSONObject* o = e.object();
        if (!o) continue;
        auto name = o->strView("model");
        if (!name) continue;
        auto model = CopilotCLIBuilder::normalizeModel(*name);
        if (!model) continue;
        out.push_back({std::move(*model), looseInt(*o, "inputTokens").value_or(0), looseInt(*o, "cachedTokens").value_or(0),
                       looseInt(*o, "outputTokens").value_or(0)});
    }
    if (out.empty()) return std::nullopt;
    return out;
}

VSCodeRequest VSCodeRequest::from(const JSONObject& o) {
    VSCodeRequest r;
    r.requestID = o.nonEmpty("requestId");
    r.timestamp = o.double_("timestamp");
    if (const JSONObject* m = o.dict("message"))
        if (auto t = m->strView("text")) r.text = cutText(*t);
    r.modelID = o.nonEmpty("modelId");
    r.systemInitiated = o.bool_("isSystemInitiated");
    r.hidden = o.bool_("hiddenFromTranscript");
    if (const JSONObject* ms = o.dict("modelState")) {
        r.state = looseInt(*ms, "value");
        r.completedAt = ms->double_("completedAt");
    }
    r.canceled = o.bool_("isCanceled");
    r.completionTokens = looseInt(o, "completionTokens");
    r.promptTokens = looseInt(o, "promptTokens");
    r.credits = o.double_("copilotCredits");
    r.sessionCredits = o.double_("sessionCopilotCredits");
    r.totals = totalsFrom(present(o.find("modelTotals")));
    r.elapsedMs = o.double_("elapsedMs");
    for (const JSONObject* event : o.dicts("editedFileEvents")) {
        auto p = CopilotSupport::pathFromURI(event->find("uri"));
        r.editedFiles.push_back(p.value_or(""));
    }
    r.parts = partsFrom(o.find("response"));
    if (const JSONObject* result = o.dict("result")) r.result = VSCodeResult::from(*result);
    return r;
}

std::vector<VSCodeRequest::Use> VSCodeRequest::usage() const {
    const int64_t n = result && result->rounds >= 2 ? result->rounds : 1;
    std::vector<Use> out;
    if (totals && !totals->empty()) {
        int64_t sum = 0;
        for (const VSCodeModelTotal& t : *totals) sum += t.input + t.output;
        for (size_t i = 0; i < totals->size(); ++i) {
            const VSCodeModelTotal& t = (*totals)[i];
            const double share = sum > 0 ? double(t.input + t.output) / double(sum) : (i == 0 ? 1.0 : 0.0);
            Use use;
            use.model = t.model;
            use.tokens.input = std::max<int64_t>(0, t.input - t.cached);
            use.tokens.output = t.output;
            use.tokens.cacheRead = t.cached;
            use.requests = i == 0 ? n : 0;
            if (credits) use.credits = *credits * share;
            out.push_back(std::move(use));
        }
        return out;
    }
    std::optional<int64_t> input = result ? result->promptTokens : std::nullopt;
    if (!input) input = promptTokens;
    std::optional<int64_t> output = completionTokens;
    if (!output && result) output = result->outputTokens;
    if (!input && !output && !credits) return out;
    Use use;
    std::optional<std::string> model;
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

std::vector<VSCodeToolUse> VSCodeRequest::toolUses() const {
    if (result && result->rounds > 0) return result->tools;
    std::vector<VSCodeToolUse> out;
    std::set<std::string> edited;
    for (const VSCodePart& p : parts) {
        if (p.tool) out.push_back({*p.tool, {}});
        if (p.file) edited.insert(*p.file);
    }
    if (!edited.empty()) out.push_back({"textEditGroup", {edited.begin(), edited.end()}});
    return out;
}

void VSCodeRequest::set(std::string_view key, const JSONArray& path, size_t restFrom, const JSONValue* value) {
    value = present(value);
    if (restFrom < path.size()) {
        const std::string* sub = path[restFrom].string();
        if (sub && key == "message" && *sub == "text") {
            auto t = strictText(value);
            text = t ? cutText(*t) : std::nullopt;
        } else if (sub && key == "modelState" && *sub == "value") {
            state = strictInt(value);
        } else if (sub && key == "modelState" && *sub == "completedAt") {
            completedAt = strictNumber(value);
        } else {
            deepPaths.fetch_add(1, std::memory_order_relaxed);
        }
        return;
    }
    if (key == "requestId") requestID = strictText(value);
    else if (key == "timestamp") timestamp = strictNumber(value);
    else if (key == "message") {
        text.reset();
        if (const JSONObject* m = value ? value->object() : nullptr)
            if (auto t = m->strView("text")) text = cutText(*t);
    } else if (key == "modelId") modelID = strictText(value);
    else if (key == "isSystemInitiated") systemInitiated = strictBool(value);
    else if (key == "hiddenFromTranscript") hidden = strictBool(value);
    else if (key == "modelState") {
        state.reset();
        completedAt.reset();
        if (const JSONObject* ms = value ? value->object() : nullptr) {
            state = looseInt(*ms, "value");
            completedAt = ms->double_("completedAt");
        }
    } else if (key == "isCanceled") canceled = strictBool(value);
    else if (key == "completionTokens") completionTokens = strictInt(value);
    else if (key == "promptTokens") promptTokens = strictInt(value);
    else if (key == "copilotCredits") credits = strictNumber(value);
    else if (key == "sessionCopilotCredits") sessionCredits = strictNumber(value);
    else if (key == "modelTotals") totals = totalsFrom(value);
    else if (key == "elapsedMs") elapsedMs = strictNumber(value);
    else if (key == "editedFileEvents") {
        editedFiles.clear();
        if (const JSONArray* a = value ? value->array() : nullptr)
            for (const JSONValue& e : *a) editedFiles.push_back(editedFile(e));
    } else if (key == "response") parts = partsFrom(value);
    else if (key == "result") {
        const JSONObject* o = value ? value->object() : nullptr;
        result = o ? std::optional<VSCodeResult>(VSCodeResult::from(*o)) : std::nullopt;
    }
}

void VSCodeRequest::push(std::string_view key, const JSONArray& values, std::optional<int64_t> at) {
    if (key == "response") {
        truncateAt(parts, at);
        for (const JSONValue& e : values)
            if (auto p = VSCodePart::from(e)) parts.push_back(std::move(*p));
    } else if (key == "editedFileEvents") {
        truncateAt(editedFiles, at);
        for (const JSONValue& e : values) editedFiles.push_back(editedFile(e));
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

std::optional<size_t> VSCodeChatState::index(const JSONValue& element) {
    auto n = looseInt(&element);
    if (!n || *n < 0) return std::nullopt;
    return size_t(*n);
}

void VSCodeChatState::load(const JSONObject& doc) {
    *this = VSCodeChatState{};
    sessionID = doc.nonEmpty("sessionId");
    creationDate = doc.double_("creationDate");
    lastMessageDate = doc.double_("lastMessageDate");
    customTitle = doc.nonEmpty("customTitle");
    if (!customTitle) customTitle = doc.nonEmpty("computedTitle");
    location = doc.nonEmpty("initialLocation");
    workingDirectory = CopilotSupport::pathFromURI(present(doc.find("workingDirectory")));
    for (const JSONObject* r : doc.dicts("requests")) requests.push_back(VSCodeRequest::from(*r));
}

void VSCodeChatState::apply(const JSONObject& line) {
    const auto kind = looseInt(line, "kind");
    if (!kind) return;
    static const JSONArray empty;
    const JSONArray* k = line.arr("k");
    const JSONArray& path = k ? *k : empty;
    switch (*kind) {
    case 0:
        if (const JSONObject* v = line.dict("v")) load(*v);
        return;
    case 1: set(path, line.find("v")); return;
    case 3: set(path, nullptr); return;
    case 2: {
        const JSONArray* v = line.arr("v");
        push(path, v ? *v : empty, looseInt(line, "i"));
        return;
    }
    default: return;
    }
}

void VSCodeChatState::set(const JSONArray& path, const JSONValue* value) {
    value = present(value);
    if (path.empty() || !path[0].isString()) return;
    const std::string& name = *path[0].string();
    if (name == "requests") {
        if (path.size() == 1) {
            requests.clear();
            if (const JSONArray* a = value ? value->array() : nullptr)
                for (const JSONValue& e : *a)
                    if (const JSONObject* o = e.object()) requests.push_back(VSCodeRequest::from(*o));
            return;
        }
        const auto n = index(path[1]);
        if (!n) return;
        if (path.size() == 2) {
            if (const JSONObject* o = value ? value->object() : nullptr) {
                if (*n < requests.size()) requests[*n] = VSCodeRequest::from(*o);
                else if (*n == requests.size()) requests.push_back(VSCodeRequest::from(*o));
            } else if (*n < requests.size()) {
                requests.erase(requests.begin() + std::ptrdiff_t(*n));
            }
            return;
        }
        if (*n >= requests.size() || !path[2].isString()) return;
        requests[*n].set(*path[2].string(), path, 3, value);
        return;
    }
    if (path.size() != 1) return;
    if (name == "customTitle" || name == "computedTitle") customTitle = trimmedTitle(value);
    else if (name == "creationDate") creationDate = strictNumber(value);
    else if (name == "lastMessageDate") lastMessageDate = strictNumber(value);
    else if (name == "sessionId") sessionID = strictText(value);
    else if (name == "initialLocation") location = strictText(value);
    else if (name == "workingDirectory") workingDirectory = CopilotSupport::pathFromURI(value);
}

void VSCodeChatState::push(const JSONArray& path, const JSONArray& values, std::optional<int64_t> at) {
    if (path.empty() || !path[0].isString() || *path[0].string() != "requests") return;
    if (path.size() == 1) {
        truncateAt(requests, at);
        for (const JSONValue& e : values)
            if (const JSONObject* o = e.object()) requests.push_back(VSCodeRequest::from(*o));
        return;
    }
    if (path.size() != 3) return;
    const auto n = index(path[1]);
    if (!n || *n >= requests.size() || !path[2].isString()) return;
    requests[*n].push(*path[2].string(), values, at);
}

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
            if (u.credits) cost = *u.credits / 100;
            usage.add(u.tokens, u.model, at, cost, u.requests > 0);
            for (int64_t i = 1; i < u.requests; ++i) usage.add(TokenUsage{}, u.model, at, std::nullopt, true);
        }
        if (uses2.empty()) {
            std::optional<std::string> model;
            if (r->result && r->result->resolvedModel) model = CopilotCLIBuilder::normalizeModel(*r->result->resolvedModel);
            else if (r->modelID) model = CopilotCLIBuilder::normalizeModel(*r->modelID);
            if (model && !model->empty()) usage.noteModel(model);
        }
        if ((!r->totals || r->totals->empty()) && r->result && r->result->rounds >= 2 && (r->result->promptTokens || r->promptTokens))
            lowerBound = true;
        creditSum += r->credits.value_or(0);
        sessionCreditMax = std::max(sessionCreditMax, r->sessionCredits.value_or(0));
    }

    const VSCodeRequest& lastRequest = *visible.back();
    if (sessionCreditMax - creditSum > 0.0001) {
        std::optional<std::string> model;
        if (lastRequest.result && lastRequest.result->resolvedModel) model = CopilotCLIBuilder::normalizeModel(*lastRequest.result->resolvedModel);
        else if (lastRequest.modelID) model = CopilotCLIBuilder::normalizeModel(*lastRequest.modelID);
        usage.add(TokenUsage{}, model, last, (sessionCreditMax - creditSum) / 100, false);
    }

    const std::optional<double> created = epochOf(creationDate);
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
        std::snprintf(text, sizeof text, "%.1f", std::max(creditSum, sessionCreditMax));
        s.extras[Interned("Copilot credits")] = text;
    }
    if (lowerBound) s.extras[Interned("Token data")] = "Final model call per turn (lower bound)";
    corpus.add(customTitle);
    corpus.add(s.cwd);
    corpus.add(s.nativeID());
    s.searchText = corpus.text();
    s.resolveTitle();
    return s;
}

}  // namespace ludrel

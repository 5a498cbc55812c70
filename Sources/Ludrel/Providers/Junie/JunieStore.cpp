#include "Ludrel/Providers/Junie/JunieStore.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>

#include "Ludrel/Index/ProcessProbe.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSONDates.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::JunieStore {

namespace {

constexpr std::string_view answerMarker = "<!-- ANSWER -->";

TesselEvent event(TesselEvent::Kind kind, std::string text, std::optional<double> at) {
    TesselEvent e;
    e.kind = kind;
    e.text = std::move(text);
    e.at = at;
    return e;
}

std::string trimmed(std::string_view text) { return std::string(TextClean::trim(text)); }

std::vector<std::string_view> stringElements(const JSONObject& o, std::string_view key) {
    std::vector<std::string_view> out;
    if (const JSONArray* a = o.arr(key))
        for (const JSONValue& v : *a)
            if (const std::string* s = v.string()) out.push_back(*s);
    return out;
}

int64_t positive(std::optional<int64_t> v) { return v && *v > 0 ? *v : 0; }

}  // namespace

// ---------------------------------------------------------------- the event log

void Fold::put(std::optional<std::string> key, std::unordered_map<std::string, size_t>& map, TesselEvent e,
               bool active) {
    if (key) {
        auto [it, added] = map.try_emplace(std::move(*key), slots_.size());
        if (!added) {
            slots_[it->second] = {std::move(e), active};
            return;
        }
    }
    slots_.push_back({std::move(e), active});
}

void Fold::ingest(const JSONObject& line) {
    using K = TesselEvent::Kind;
    const std::optional<double> t = DateParse::epoch(DateParse::value(line.find("timestampMs")));
    if (t) {
        if (!p_.firstTs || *t < *p_.firstTs) p_.firstTs = t;
        if (!p_.lastTs || *t > *p_.lastTs) p_.lastTs = t;
    }
    const std::optional<std::string_view> kind = line.strView("kind");
    if (!kind) return;

    if (*kind == "UserPromptEvent") {
        std::optional<std::string> text = line.nonEmpty("presentablePrompt");
        if (!text) text = line.str("prompt");
        std::string prompt = trimmed(text.value_or(""));
        const bool active = line.strView("delivery") != "Failed" && !prompt.empty();
        put(line.nonEmpty("requestId"), byRequest_, event(K::user, std::move(prompt), t), active);
    } else if (*kind == "UserResponseEvent") {
        std::string text = trimmed(line.str("prompt").value_or(""));
        if (!text.empty()) slots_.push_back({event(K::user, std::move(text), t), true});
    } else if (*kind == "UserAsyncResponseEvent") {
        std::string joined;
        bool firstEntry = true;
        for (const JSONObject* entry : line.dicts("entries")) {
            std::string text;
            bool any = false;
            for (const char* key : {"question", "answer"})
                if (std::optional<std::string> s = entry->str(key)) {
                    if (any) text += '\n';
                    text += *s;
                    any = true;
                }
            if (!firstEntry) joined += "\n\n";
            joined += text;
            firstEntry = false;
        }
        std::string text = trimmed(joined);
        if (!text.empty()) slots_.push_back({event(K::user, std::move(text), t), true});
    } else if (*kind == "UserMessagesCommittedToHistory" || *kind == "UserMessagesDroppedFromHistory" ||
               *kind == "UserMessagesFailedInHistory") {
        const bool committed = *kind == "UserMessagesCommittedToHistory";
        for (std::string_view id : stringElements(line, "userMessageIds")) {
            auto it = byRequest_.find(std::string(id));
            if (it == byRequest_.end()) continue;
            Slot& slot = slots_[it->second];
            slot.active = committed && !slot.event.text.empty();
        }
    } else if (*kind == "SessionTitleSetEvent") {
        if (std::optional<std::string> name = line.nonEmpty("name")) p_.title = std::move(name);
    } else if (*kind == "SystemMessageEvent") {
        std::string text = trimmed(line.str("text").value_or(""));
        const std::string details = trimmed(line.str("details").value_or(""));
        if (!details.empty() && details != text) text = text.empty() ? details : text + "\n\n" + details;
        if (!text.empty()) slots_.push_back({event(K::system, std::move(text), t), true});
    } else if (*kind == "AgentTaskFailedEvent") {
        p_.failures = saturatingAdd<int64_t>(p_.failures, 1);
        slots_.push_back({event(K::system, "Agent task failed", t), true});
    } else if (*kind == "SessionA2uxEvent") {
        const JSONObject* outer = line.dict("event");
        const JSONObject* agent = outer ? outer->dict("agentEvent") : nullptr;
        if (!agent) return;
        const std::optional<std::string_view> agentKind = agent->strView("kind");
        if (agentKind == "LlmResponseMetadataEvent") {
            for (const JSONObject* u : agent->dicts("modelUsage")) {
                TokenUsage tokens;
                tokens.input = positive(u->int_("inputTokens"));
                tokens.output = positive(u->int_("outputTokens"));
                tokens.cacheRead = positive(u->int_("cacheInputTokens"));
                tokens.cacheWrite = positive(u->int_("cacheCreateTokens"));
                std::optional<double> cost = u->double_("cost");
                if (cost && (!std::isfinite(*cost) || *cost < 0)) cost.reset();
                if (tokens.isZero() && !cost) continue;
                p_.usage.add(tokens, u->nonEmpty("model"), t, cost && *cost > 0 ? cost : std::nullopt, true);
            }
        } else if (agentKind == "MarkdownBlockUpdatedEvent" || agentKind == "ResultBlockUpdatedEvent") {
            std::string_view s = agent->strView(agentKind == "ResultBlockUpdatedEvent" ? "result" : "text").value_or("");
            if (s.starts_with(answerMarker)) s.remove_prefix(answerMarker.size());
            std::string text = trimmed(s);
            const bool active = !text.empty();
            put(agent->nonEmpty("stepId"), byStep_, event(K::assistant, std::move(text), t), active);
        }
    }
}

size_t Fold::activeCount() const {
    return static_cast<size_t>(std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.active; }));
}

std::vector<TesselEvent> Fold::events() const {
    std::vector<TesselEvent> out;
    out.reserve(activeCount());
    for (const Slot& s : slots_)
        if (s.active) out.push_back(s.event);
    return out;
}

Parsed Fold::finish() const& {
    Parsed p = p_;
    p.events = events();
    return p;
}

Parsed Fold::finish() && {
    Parsed p = std::move(p_);
    p.events.clear();
    p.events.reserve(activeCount());
    for (Slot& s : slots_)
        if (s.active) p.events.push_back(std::move(s.event));
    return p;
}

Parsed parse(const std::string& path) {
    Fold fold;
    JSONL::objects(path, [&](JSONObject&& o) { fold.ingest(o); });
    return std::move(fold).finish();
}

// ---------------------------------------------------------------- index and instances

std::string stamp(const IndexRow& row) {
    auto time = [](const std::optional<double>& t) { return t ? std::to_string(*t) : std::string("-"); };
    std::string out = time(row.created) + "|" + time(row.updated);
    for (const std::optional<std::string>* text : {&row.projectDir, &row.taskName, &row.status}) {
        out += '|';
        if (*text) {
            out += std::to_string(text->value().size());
            out += ':';
            out += **text;
        } else {
            out += '-';
        }
    }
    return out;
}

std::map<std::string, IndexRow> index(const std::string& path) {
    std::map<std::string, IndexRow> out;
    try {
        JSONL::objects(path, [&](JSONObject&& o) {
            std::optional<std::string> id = o.nonEmpty("sessionId");
            if (!id) return;
            IndexRow row;
            row.created = DateParse::epoch(DateParse::value(o.find("createdAt")));
            row.updated = DateParse::epoch(DateParse::value(o.find("updatedAt")));
            row.projectDir = o.nonEmpty("projectDir");
            row.taskName = o.nonEmpty("taskName");
            row.status = o.nonEmpty("status");
            out[*id] = std::move(row);
        });
    } catch (const std::system_error&) {
        // What was read before the failure stands.
    }
    return out;
}

std::map<std::string, Instance> instances(const std::string& folder) {
    std::map<std::string, Instance> out;
    for (const std::string& name : FS::children(folder)) {
        if (!name.ends_with(".json")) continue;
        const std::string path = folder + "/" + name;
        std::optional<JSONObject> o = FS::readJSONObject(path, 1 << 20);
        if (!o) continue;
        std::optional<std::string> project = o->nonEmpty("project_path");
        std::optional<int64_t> pid = o->int_("pid");
        if (!project || !pid || *pid < 1 || *pid > std::numeric_limits<int32_t>::max()) continue;
        const std::optional<FileFingerprint> fp = FileFingerprint::of(path);
        out[ProcessProbe::normalize(*project)] = Instance{static_cast<int32_t>(*pid), fp ? fp->mtime() : 0};
    }
    return out;
}

}  // namespace ludrel::JunieStore

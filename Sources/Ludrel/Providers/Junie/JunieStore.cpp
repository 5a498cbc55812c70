/*
 * Turns Junie's command-line log, its session index and its instance files into plain records. For
 * a log, parse feeds the lines one after another to a Fold, which appends or rewrites slots and
 * adds up times, usage, title and failures; finish then copies or moves out the slots still
 * active. The order of lines matters, because later lines replace earlier blocks and switch
 * prompts on or off. The index and instance readers skip entries they cannot use, so one bad entry
 * does not cost the others.
 */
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
#include "Ludrel/Providers/Kit/TokenCount.h"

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

// A string element, in the tree and in a view.
std::optional<std::string_view> textOf(const JSONValue& v) {
    if (const std::string* s = v.string()) return *s;
    return std::nullopt;
}
std::optional<std::string_view> textOf(const JSONView& v) { return v.strView(); }

// The member's string when it has at least one byte (JSONObject::nonEmpty, without the copy).
template <class Object>
std::optional<std::string_view> nonEmptyView(const Object& o, std::string_view key) {
    // The result points into the object's own text and has to be copied if it is to outlive the
    // line.
    std::optional<std::string_view> s = o.strView(key);
    if (s && s->empty()) s.reset();
    return s;
}


}  // namespace

// ---------------------------------------------------------------- the event log

void Fold::put(std::optional<std::string_view> key, SlotMap& map, TesselEvent::Kind kind, std::string_view text,
               std::optional<double> at, bool active) {
    // An event without a key is always appended. With a key, the first one appends and later ones
    // rewrite that slot: if step "s1" sits in slot 3 with "Hel" and is logged again with "Hello",
    // slot 3 then reads "Hello" and keeps its place in the conversation. The rewrite also takes
    // over the new active flag, so a blank update hides the block.
    if (key) {
        if (auto it = map.find(*key); it != map.end()) {
            // Every keyed slot holds an event of a kind, a text and a time only, so setting those three
            // is the replacement, and the text reuses the room of the one it replaces.
            Slot& slot = slots_[it->second];
            slot.event.kind = kind;
            slot.event.text.assign(text);
            slot.event.at = at;
            slot.active = active;
            return;
        }
        // The size before the push is the index the new slot is about to get, so the entry must be
        // made before the slot is added.
        map.emplace(std::string(*key), slots_.size());
    }
    slots_.push_back({event(kind, std::string(text), at), active});
}

// Both forms of a line go through one template, so a log folds to the same result whether it was
// read as a tree or as views.
void Fold::ingest(const JSONObject& line) { take(line); }
void Fold::ingest(const JSONView& line) { take(line); }

template <class Object>
void Fold::take(const Object& line) {
    using K = TesselEvent::Kind;
    const std::optional<double> t = DateParse::epoch(DateParse::value(line.find("timestampMs")));
    if (t) {
        // The times are widened to the smallest and largest seen instead of taken from the first
        // and last line, so lines out of order do no harm. This comes before the kind is examined,
        // so lines of kinds ignored below count too.
        if (!p_.firstTs || *t < *p_.firstTs) p_.firstTs = t;
        if (!p_.lastTs || *t > *p_.lastTs) p_.lastTs = t;
    }
    const std::optional<std::string_view> kind = line.strView("kind");
    if (!kind) return;

    if (*kind == "UserPromptEvent") {
        std::optional<std::string_view> text = nonEmptyView(line, "presentablePrompt");
        if (!text) text = line.strView("prompt");
        const std::string_view prompt = TextClean::trim(text.value_or(""));
        // A blank or failed prompt is still put into a slot, only inactive. It holds its place and
        // its request id, so a later line can fill it or, if it has text, switch it on. An absent
        // "delivery" counts as not failed.
        const bool active = line.strView("delivery") != "Failed" && !prompt.empty();
        put(nonEmptyView(line, "requestId"), byRequest_, K::user, prompt, t, active);
    } else if (*kind == "UserResponseEvent") {
        std::string text = trimmed(line.strView("prompt").value_or(""));
        // Answers carry no key here, so they are appended for good: no later line can replace them
        // or switch them off.
        if (!text.empty()) slots_.push_back({event(K::user, std::move(text), t), true});
    } else if (*kind == "UserAsyncResponseEvent") {
        // Question and answer are joined by a line break and entries by a blank line: "A?" with
        // "Yes", followed by "B?" alone, gives "A?\nYes\n\nB?". The final trim removes the
        // separators that empty entries leave at the ends.
        std::string joined;
        bool firstEntry = true;
        forEachDict(line, "entries", [&](const auto& entry) {
            if (!firstEntry) joined += "\n\n";
            bool any = false;
            for (const char* key : {"question", "answer"})
                if (std::optional<std::string_view> s = entry.strView(key)) {
                    if (any) joined += '\n';
                    joined += *s;
                    any = true;
                }
            firstEntry = false;
        });
        std::string text = trimmed(joined);
        if (!text.empty()) slots_.push_back({event(K::user, std::move(text), t), true});
    } else if (*kind == "UserMessagesCommittedToHistory" || *kind == "UserMessagesDroppedFromHistory" ||
               *kind == "UserMessagesFailedInHistory") {
        const bool committed = *kind == "UserMessagesCommittedToHistory";
        forEachElement(line, "userMessageIds", [&](const auto& v) {
            const std::optional<std::string_view> id = textOf(v);
            if (!id) return;
            auto it = byRequest_.find(*id);
            // An id not seen yet is ignored, so an update affects only prompts logged before it.
            if (it == byRequest_.end()) return;
            Slot& slot = slots_[it->second];
            // Committing shows a prompt only when it has text; the dropped and failed kinds hide
            // it. A prompt can go either way repeatedly, and the last update decides.
            slot.active = committed && !slot.event.text.empty();
        });
    } else if (*kind == "SessionTitleSetEvent") {
        if (std::optional<std::string> name = line.nonEmpty("name")) p_.title = std::move(name);
    } else if (*kind == "SystemMessageEvent") {
        std::string text = trimmed(line.strView("text").value_or(""));
        const std::string_view details = TextClean::trim(line.strView("details").value_or(""));
        // Details that merely repeat the text are left out, so the message does not appear twice.
        if (!details.empty() && details != text) {
            if (text.empty()) {
                text = details;
            } else {
                text += "\n\n";
                text += details;
            }
        }
        if (!text.empty()) slots_.push_back({event(K::system, std::move(text), t), true});
    } else if (*kind == "AgentTaskFailedEvent") {
        // The count stops at its maximum instead of overflowing.
        p_.failures = saturatingAdd<int64_t>(p_.failures, 1);
        slots_.push_back({event(K::system, "Agent task failed", t), true});
    } else if (*kind == "SessionA2uxEvent") {
        const auto outer = line.dict("event");
        if (!outer) return;
        const auto agent = outer->dict("agentEvent");
        if (!agent) return;
        const std::optional<std::string_view> agentKind = agent->strView("kind");
        if (agentKind == "LlmResponseMetadataEvent") {
            forEachDict(*agent, "modelUsage", [&](const auto& u) {
                TokenUsage tokens;
                tokens.input = TokenCount::looseMember(u, "inputTokens").value_or(0);
                tokens.output = TokenCount::looseMember(u, "outputTokens").value_or(0);
                tokens.cacheRead = TokenCount::looseMember(u, "cacheInputTokens").value_or(0);
                tokens.cacheWrite = TokenCount::looseMember(u, "cacheCreateTokens").value_or(0);
                std::optional<double> cost = u.double_("cost");
                // A negative or non-finite cost is treated as not recorded, so it cannot spoil the
                // sums.
                if (cost && (!std::isfinite(*cost) || *cost < 0)) cost.reset();
                // An entry is dropped only when it has neither tokens nor a cost. A recorded cost
                // of 0 passes this test but is handed on as no cost.
                if (tokens.isZero() && !cost) return;
                p_.usage.add(tokens, u.nonEmpty("model"), t, cost && *cost > 0 ? cost : std::nullopt, true);
            });
        } else if (agentKind == "MarkdownBlockUpdatedEvent" || agentKind == "ResultBlockUpdatedEvent") {
            std::string_view s = agent->strView(agentKind == "ResultBlockUpdatedEvent" ? "result" : "text").value_or("");
            // The marker is removed before trimming, so it is recognised only as the very first
            // bytes of the block.
            if (s.starts_with(answerMarker)) s.remove_prefix(answerMarker.size());
            const std::string_view text = TextClean::trim(s);
            // Markdown and result blocks share one map, so a result with the step id of an earlier
            // markdown block takes over that block's slot.
            put(nonEmptyView(*agent, "stepId"), byStep_, K::assistant, text, t, !text.empty());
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
    // Works on a copy and leaves the fold as it was, so more lines can be ingested afterwards and
    // finish called again.
    Parsed p = p_;
    p.events = events();
    return p;
}

Parsed Fold::finish() && {
    // Moves the state and the texts out, so the fold must not be used after this.
    Parsed p = std::move(p_);
    p.events.clear();
    p.events.reserve(activeCount());
    for (Slot& s : slots_)
        if (s.active) p.events.push_back(std::move(s.event));
    return p;
}

Parsed parse(const std::string& path) {
    Fold fold;
    // Each line is read through a view of its parse: the fold copies out only the texts it keeps.
    const JSONL::ReadResult read = JSONL::forEachLineOfWhole(path, [&](std::string_view line) {
        if (std::optional<JSONView> o = JSONLine::parse(line, true)) fold.ingest(*o);
        return true;
    });
    // Text after the last line break may be a line still being written. It counts only if it
    // already parses as an object.
    if (read.trailing)
        if (std::optional<JSONView> o = JSONLine::parse(*read.trailing, false)) fold.ingest(*o);
    // The move selects the finish that hands its texts over instead of copying them.
    return std::move(fold).finish();
}

// ---------------------------------------------------------------- index and instances

std::string stamp(const IndexRow& row) {
    auto time = [](const std::optional<double>& t) { return t ? std::to_string(*t) : std::string("-"); };
    std::string out = time(row.created) + "|" + time(row.updated);
    // Each text is preceded by its length, so a "|" inside a name cannot be taken for a separator,
    // and an absent text "-" differs from the text "-", which is written "1:-". A row created at
    // 5, never updated, with project "/a" and status "done" gives "5.000000|-|2:/a|-|4:done".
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
            // A later row replaces the earlier one whole: a field it lacks is then absent, not
            // carried over.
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
        // The range is checked before the cast below, which would otherwise cut a larger number
        // down to some other process's pid.
        if (!project || !pid || *pid < 1 || *pid > std::numeric_limits<int32_t>::max()) continue;
        const std::optional<FileFingerprint> fp = FileFingerprint::of(path);
        // When the file's time cannot be read it is stored as 0. JunieProvider::liveStates then
        // finds a process with a known start time to be far younger than the file, and does not
        // count the instance as live.
        out[ProcessProbe::normalize(*project)] = Instance{static_cast<int32_t>(*pid), fp ? fp->mtime() : 0};
    }
    return out;
}

}  // namespace ludrel::JunieStore

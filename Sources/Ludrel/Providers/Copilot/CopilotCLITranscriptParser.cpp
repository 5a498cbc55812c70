/*
 * Turns the events of one Copilot CLI log into transcript items and puts token counts on them.
 * ingest picks a branch by event type, and the branches add items to the shared builder b while
 * keeping maps from call ids to items. Events have to come in log order, since the current model,
 * the image assets and the tool calls already shown are carried from earlier lines to later ones.
 * Per-call usage records are paired with their messages during parsing. Without such records,
 * finished fills in the tokens at the end, from the usage database or else from the messages' own
 * output counts.
 */
#include "Ludrel/Providers/Copilot/CopilotCLITranscriptParser.h"

#include <algorithm>
#include <cstdio>

#include "Ludrel/Providers/Copilot/CopilotCLIBuilder.h"
#include "Ludrel/Providers/Copilot/CopilotStore.h"
#include "Ludrel/Providers/Kit/PromptFilter.h"
#include "Ludrel/Providers/Kit/ToolSummary.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

using Kind = TranscriptItem::Kind;

namespace {

std::string trimmed(const JSONObject& o, std::string_view key) { return std::string(TextClean::trim(o.strView(key).value_or(""))); }

std::optional<std::string> normalized(const JSONObject& o, std::string_view key) {
    return CopilotCLIBuilder::normalizeModel(o.strView(key).value_or(""));
}

// Puts a comma before each digit that has a multiple of three digits from itself to the end: in
// 1234567 that is at i = 1 (six left) and i = 4 (three left), giving "1,234,567". The sign is set
// aside first so that it is not counted as a digit.
std::string grouped(int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

}  // namespace

CopilotCLITranscriptParser::CopilotCLITranscriptParser(std::string p, std::string id) : path(std::move(p)), nativeID(std::move(id)) {}

// None of these types has a branch in ingest, so a line dropped on this answer would have added no
// item. A type that gains a branch there has to leave this list.
bool CopilotCLITranscriptParser::skips(std::string_view type) {
    static const std::set<std::string_view> types = {
        "hook.start",          "hook.end",           "permission.requested",     "permission.completed",
        "system.message",      "session.usage_checkpoint", "session.workspace_file_changed", "assistant.turn_start",
        "assistant.turn_end",  "session.permissions_changed", "session.plan_changed", "subagent.deselected",
        "session.compaction_start"};
    return types.count(type) > 0 || type.starts_with("model.");
}

void CopilotCLITranscriptParser::ingest(const JSONObject& r) {
    const auto type = r.strView("type");
    if (!type) return;
    // Stands in for a missing "data", so the branches can read keys without testing for null; each
    // key then simply reads as absent.
    static const JSONObject none;
    const JSONObject* d = r.dict("data");
    const JSONObject& data = d ? *d : none;
    const std::optional<double> at = DateParse::iso(r.str("timestamp"));
    // An event belongs to a subagent if the record names an agent or its data names a parent tool
    // call; an empty parent id does not count.
    const bool sub = r.find("agentId") != nullptr || !data.strView("parentToolCallId").value_or("").empty();
    const std::string_view T = *type;

    if (T == "session.start") {
        // hadModel stays false when the start names no model, which keeps the first model change
        // from being shown as a switch.
        if (auto n = normalized(data, "selectedModel")) model = n, hadModel = true;
    } else if (T == "session.binary_asset") {
        auto id = data.str("assetId");
        auto bytes = data.str("data");
        // Kept by id because a user message only refers to its images; the asset has to come
        // before the message that uses it.
        if (id && bytes) assets[*id] = {data.str("mimeType").value_or("image/png"), *bytes};
    } else if (T == "session.model_change") {
        auto n = normalized(data, "newModel");
        // Shown only for a real switch: after a start without a model, a change to A is silent, a
        // second change to A too, and a change to B then adds a line.
        if (hadModel && n && model != n) b.add(Kind::system, "Model \u2192 " + *n, {.at = at});
        if (n) model = n;
        hadModel = true;
    } else if (T == "session.mode_changed") {
        if (auto m = data.nonEmpty("newMode")) b.add(Kind::system, "Mode \u2192 " + *m, {.at = at});
    } else if (T == "user.message") {
        user(r, data, at);
    } else if (T == "assistant.message") {
        // A subagent's message gets no item of its own. Its anchor keeps the parent tool call
        // instead, so its tokens can go to the call that launched the subagent.
        if (!sub) assistant(data, at);
        else anchors.push_back({at, std::nullopt, data.nonEmpty("parentToolCallId"), data.int_("outputTokens")});
    } else if (T == "session.usage_record") {
        usage(data);
    } else if (T == "tool.execution_start") {
        auto id = data.str("toolCallId");
        // Most calls already have an item from the message that requested them; only a start whose
        // id was not seen there adds one, else the call would show twice.
        if (sub || !id || requested.count(*id)) return;
        const std::string name = data.str("toolName").value_or("tool");
        const JSONValue* args = data.find("arguments");
        callItem[*id] = b.add(Kind::toolCall, "",
                              {.at = at, .toolName = name, .toolCallID = id, .toolInput = args ? JSONText::pretty(*args) : std::string(),
                               .toolSummary = ToolSummary::describe(name, args)});
        requested.insert(*id);
    } else if (T == "tool.execution_complete") {
        if (sub) return;
        std::string text;
        if (const JSONObject* result = data.dict("result")) {
            text = result->str("content").value_or("");
            if (text.empty()) text = result->str("detailedContent").value_or("");
        }
        // The error is read only when the result gave no text, its message before its code.
        if (const JSONObject* error = data.dict("error"); text.empty() && error) {
            text = error->str("message").value_or("");
            if (text.empty()) text = error->str("code").value_or("");
        }
        // Only an explicit false marks an error; a result without "success" is shown as a normal
        // one.
        b.add(Kind::toolResult, text,
              {.at = at, .toolCallID = data.str("toolCallId"), .isError = data.bool_("success") == std::optional<bool>(false)});
    } else if (T == "subagent.started" || T == "subagent.completed" || T == "subagent.failed") {
        subagent(T, data, at);
    } else if (T == "session.compaction_complete") {
        const std::string summary = trimmed(data, "summaryContent");
        // The index is taken before the item is added, so it points at that item. finished hands
        // the database's compaction rows to these in order.
        compactionItems.push_back(b.items().size());
        b.add(Kind::system, summary.empty() ? std::string("Context compacted")
                                            : "Context compacted \u2014 " + std::string(TranscriptBuilder::compactionMarker) + summary,
              {.at = at});
    } else if (T == "session.truncation") {
        if (auto n = data.int_("messagesRemovedDuringTruncation"))
            b.add(Kind::system, "Context truncated (" + std::to_string(*n) + " messages dropped)", {.at = at});
    } else if (T == "session.error") {
        std::string what = data.str("message").value_or(data.str("errorType").value_or("unknown"));
        b.add(Kind::system, "Error: " + what, {.at = at, .isError = true});
    } else if (T == "session.warning" || T == "session.info" || T == "system.notification") {
        const std::string text = trimmed(data, T == "system.notification" ? "content" : "message");
        if (!text.empty()) b.add(Kind::system, text, {.at = at});
    } else if (T == "abort") {
        std::string text = "Interrupted";
        if (auto reason = data.str("reason")) {
            // A reason such as "user_abort" is shown as "user abort".
            std::replace(reason->begin(), reason->end(), '_', ' ');
            text += " (" + *reason + ")";
        }
        b.add(Kind::system, text, {.at = at});
    } else if (T == "skill.invoked") {
        if (auto n = data.nonEmpty("name")) b.add(Kind::system, "Skill: " + *n, {.at = at});
    } else if (T == "session.resume") {
        b.add(Kind::system, "Session resumed", {.at = at});
    } else if (T == "session.snapshot_rewind") {
        b.add(Kind::system, "Rewound " + std::to_string(data.int_("eventsRemoved").value_or(0)) + " events", {.at = at});
    } else if (T == "session.shutdown") {
        std::string text = "Session closed";
        const JSONObject* snapshot = data.dict("accountingSnapshot");
        // A snapshot, when present, is the only source: if it lacks the total, the count is 0 and
        // the outer data is not asked.
        const double premium = (snapshot ? *snapshot : data).double_("totalPremiumRequests").value_or(0);
        if (premium > 0) text += " \u00b7 " + CopilotCLIBuilder::format(premium) + " premium requests";
        b.add(Kind::system, text, {.at = at});
    }
}

void CopilotCLITranscriptParser::user(const JSONObject& r, const JSONObject& data, std::optional<double> at) {
    if (r.find("agentId")) return;
    const std::string content = data.str("content").value_or("");
    const std::string_view source = data.strView("source").value_or("");
    if (source == "system") {
        if (auto t = trimmedNonEmpty(content)) b.add(Kind::system, *t, {.at = at});
        return;
    }
    if (source.starts_with("skill-") || content.starts_with("<skill-context")) return;
    std::vector<TranscriptImage> images;
    // Image ids join the number of items so far and the attachment's position: with 4 items, the
    // second attachment is "4-1". Attachments without an asset still advance the position.
    const std::string n = std::to_string(b.items().size());
    size_t j = 0;
    for (const JSONObject* a : data.dicts("attachments")) {
        if (auto asset = a->str("assetId")) {
            TranscriptImage image{n + "-" + std::to_string(j), "image/png", {}, {}, {}};
            if (auto it = assets.find(*asset); it != assets.end()) {
                image.mediaType = it->second.first;
                image.base64 = it->second.second;
            } else {
                // An image whose asset was not seen is kept without data, under its display name,
                // so the message still shows that something was attached.
                image.note = a->str("displayName").value_or("image");
            }
            images.push_back(std::move(image));
        }
        ++j;
    }
    // Text that is no real prompt drops the message only if it brought no images either.
    if (!PromptFilter::isReal(content) && images.empty()) return;
    b.add(Kind::user, TextClean::trim(content), {.at = at, .images = std::move(images)});
}

void CopilotCLITranscriptParser::assistant(const JSONObject& data, std::optional<double> at) {
    std::optional<std::string> m = normalized(data, "model");
    if (!m) m = model;
    // The first item the message adds, be it reasoning, text or a tool call, carries the tokens of
    // the whole call, so they are attached once.
    std::optional<int64_t> first;
    auto add = [&](Kind kind, std::string_view text, TranscriptBuilder::Details details) {
        const int64_t id = b.add(kind, text, std::move(details));
        if (!first) first = id;
    };
    if (auto t = trimmedNonEmpty(data.strView("reasoningText").value_or(""))) add(Kind::thinking, *t, {.at = at, .model = m});
    if (auto t = trimmedNonEmpty(data.strView("content").value_or(""))) add(Kind::assistant, *t, {.at = at, .model = m});
    for (const JSONObject* req : data.dicts("toolRequests")) {
        const std::string name = req->str("name").value_or("tool");
        const JSONValue* args = req->find("arguments");
        auto id = req->str("toolCallId");
        // The lambda returns nothing, so the index the new item will take is read beforehand.
        const int64_t item = b.items().size();
        add(Kind::toolCall, req->str("intentionSummary").value_or(""),
            {.at = at, .model = m, .toolName = name, .toolCallID = id, .toolInput = args ? JSONText::pretty(*args) : std::string(),
             .toolSummary = ToolSummary::describe(name, args)});
        if (id) requested.insert(*id), callItem[*id] = item;
    }
    if (requested.size() > callCap) requested.clear();
    // Added even when the message made no item: in finished the anchor then uses up its own
    // database row, which would otherwise fall to a later message.
    anchors.push_back({at, first, std::nullopt, data.int_("outputTokens")});
    if (!first) return;
    if (auto call = data.str("apiCallId")) {
        // The usage record may come before or after its message. Whichever is first waits in a map
        // under the call id, and the second attaches the tokens and removes the entry.
        if (auto it = usageByCall.find(*call); it != usageByCall.end()) {
            b.attachTokens(it->second, *first);
            usageByCall.erase(it);
            return;
        }
        if (itemByCall.size() >= callCap) itemByCall.clear();
        itemByCall[*call] = *first;
    }
}

void CopilotCLITranscriptParser::usage(const JSONObject& data) {
    const JSONObject* u = data.dict("usage");
    if (!u) return;
    // Set before the call id is looked at, because a record that cannot be paired still turns off
    // both fallbacks in finished.
    sawUsage = true;
    const TokenUsage t = CopilotCLIBuilder::tokens(*u);
    auto call = u->str("apiCallId");
    if (!call) return;
    if (auto it = itemByCall.find(*call); it != itemByCall.end()) {
        b.attachTokens(t, it->second);
        itemByCall.erase(it);
        return;
    }
    if (usageByCall.size() >= callCap) usageByCall.clear();
    usageByCall[*call] = t;
}

void CopilotCLITranscriptParser::subagent(std::string_view type, const JSONObject& data, std::optional<double> at) {
    std::string label = data.nonEmpty("agentDisplayName").value_or(data.nonEmpty("agentName").value_or("Subagent"));
    if (type == "subagent.started") {
        if (auto d = trimmedNonEmpty(data.strView("agentDescription").value_or(""))) label += " \u2014 " + *d;
        b.add(Kind::subagent, label,
              {.at = at, .model = normalized(data, "model"), .toolName = data.str("agentName"), .toolCallID = data.str("toolCallId")});
        return;
    }
    const bool failed = type == "subagent.failed";
    std::string text = label + (failed ? " failed" : " finished");
    // Only the figures present are listed: 12 calls, 34567 tokens and 41600 ms give "Explore
    // finished · 12 tool calls · 34,567 tokens · 42s".
    std::vector<std::string> figures;
    if (auto n = data.int_("totalToolCalls")) figures.push_back(std::to_string(*n) + " tool calls");
    if (auto n = data.int_("totalTokens")) figures.push_back(grouped(*n) + " tokens");
    if (auto ms = data.double_("durationMs")) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "%.0fs", *ms / 1000.0);
        figures.push_back(buf);
    }
    for (const std::string& f : figures) text += " \u00b7 " + f;
    if (failed)
        if (auto e = trimmedNonEmpty(data.strView("error").value_or(""))) text += "\n\n" + *e;
    b.add(Kind::subagent, text, {.at = at, .toolName = data.str("agentName"), .toolCallID = data.str("toolCallId"), .isError = failed});
}

// Looked up only at the end, when the map of calls is complete. None means the message made no
// item and its parent call is not shown, and its tokens are then left out.
std::optional<int64_t> CopilotCLITranscriptParser::target(const Anchor& a) const {
    if (a.item) return a.item;
    if (a.parentCall)
        if (auto it = callItem.find(*a.parentCall); it != callItem.end()) return it->second;
    return std::nullopt;
}

// Works on a copy of the builder, so parsing can go on and a later call starts without the tokens
// attached here.
Transcript CopilotCLITranscriptParser::transcript() const& { return finished(b); }

// Gives the builder away, so the parser is spent afterwards; finished itself does not read b.
Transcript CopilotCLITranscriptParser::transcript() && { return finished(std::move(b)); }

Transcript CopilotCLITranscriptParser::finished(TranscriptBuilder shown) const {
    if (sawUsage) return std::move(shown).build();
    const std::vector<CopilotUsageRow> rows = path.empty() ? std::vector<CopilotUsageRow>{} : CopilotStore::rowsOf(path, nativeID);
    if (!rows.empty()) {
        // j walks the anchors and k the compaction items. Both only move forward, so the matching
        // relies on rows and anchors being in time order.
        size_t j = 0, k = 0;
        for (const CopilotUsageRow& row : rows) {
            if (row.initiator == "compaction") {
                // Compaction rows are matched by order alone, not by time, and take no anchor.
                if (k < compactionItems.size()) shown.attachTokens(row.tokens(), compactionItems[k++]);
                continue;
            }
            if (!row.at) continue;
            while (j < anchors.size() && anchors[j].at && *anchors[j].at < *row.at - 2) ++j;
            if (j == anchors.size()) break;
            // A row at second 1000 passes over anchors before 998 and takes the next one up to
            // 1120. One at 1121 is too late: the row goes unused and the anchor waits for the next
            // row. An anchor without a time takes whichever row reaches it.
            if (anchors[j].at && *anchors[j].at > *row.at + 120) continue;
            if (auto item = target(anchors[j])) shown.attachTokens(row.tokens(), *item);
            // The anchor is used up even if it led to no item, as each one stands for a single
            // call.
            ++j;
        }
        return std::move(shown).build();
    }
    if (anchors.empty()) return std::move(shown).build();
    for (const Anchor& a : anchors) {
        // A missing, zero or negative count attaches nothing.
        if (a.output.value_or(0) < 1) continue;
        TokenUsage t;
        t.output = *a.output;
        if (auto item = target(a)) shown.attachTokens(t, *item);
    }
    // Added whenever there were anchors, even if none of them had a count to attach.
    shown.notes.emplace_back(outputOnlyNote);
    return std::move(shown).build();
}

}  // namespace ludrel

/*
 * Folds the events of one Copilot CLI log into running state and turns that state into a session
 * summary. Each line enters through `ingest` or `ingestPadded` and is handed by its type to a step
 * that updates the prompts, tool calls, turns or usage. Usage is gathered in three forms: live
 * counts from messages, segments closed by shutdown records, and per-call records; `usage` chooses
 * among them so that no call counts twice. Lines have to come in log order, since shutdown totals
 * are compared with the ones before and idle time is judged by the last event seen. `summary`
 * works on a copy, so ingesting can go on afterwards, and `fields` stores the state for a later
 * resume.
 */
#include "Ludrel/Providers/Copilot/CopilotCLIBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Ludrel/Providers/Copilot/CopilotStore.h"
#include "Ludrel/Providers/Copilot/CopilotTools.h"
#include "Ludrel/Providers/Copilot/CopilotYAML.h"
#include "Ludrel/Providers/Kit/PromptFilter.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/ISOTimes.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/AppendMark.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/Peek.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace {

// Event types that change nothing here, dropped before they are parsed (besides "model.*").
bool skipped(std::string_view type) {
    // A type listed here is dropped before `record` runs, so its timestamp does not move the
    // session's last activity either. A type that is neither listed nor handled is still parsed
    // and does move it.
    static const std::set<std::string_view> types = {
        "hook.start",          "hook.end",         "permission.requested",           "permission.completed",
        "system.message",      "session.binary_asset", "skill.invoked",              "session.workspace_file_changed",
        "session.plan_changed", "session.info",     "system.notification",            "session.permissions_changed",
        "session.usage_checkpoint"};
    return types.count(type) > 0 || type.starts_with("model.");
}

// None for a missing, unreadable or non-finite time. Callers floor times into integer slots, and
// converting an infinity to an integer is undefined.
std::optional<double> eventTime(const JSONView& v) {
    auto t = v.strView() ? ISOTimes::ofRecord(*v.strView()) : std::nullopt;
    if (t && !std::isfinite(*t)) t.reset();
    return t;
}

// A missing, unreadable or negative count becomes 0, so one bad value cannot lower a sum.
int64_t countAtLeastZero(const JSONView& o, std::string_view key) { return std::max<int64_t>(o.int_(key).value_or(0), 0); }

// The growth from `b` to `a`, or 0 when the counter fell: 8 and 5 give 3, 5 and 8 give 0.
int64_t minus(int64_t a, int64_t b) { return std::max<int64_t>(a - b, 0); }

// Whether `now` goes on counting from `old`, which `shutdown` needs to know before it subtracts.
// One total that fell, or one model that is gone, means the counters began again and `now` has to
// be taken whole.
bool continues(const CopilotShutdownTotals& old, const CopilotShutdownTotals& now) {
    if (old.premium > now.premium || old.nanoAiu > now.nanoAiu) return false;
    for (const auto& [name, o] : old.models) {
        auto it = now.models.find(name);
        if (it == now.models.end()) return false;
        // Input is compared together with its cached parts, because tokens may move between them.
        // Going from 100 plain to 80 plain and 50 cache-read is still growth, 100 to 130, though
        // the plain count fell.
        const CopilotModelUsage& n = it->second;
        if (n.requests < o.requests || n.tokens.output < o.tokens.output ||
            n.tokens.input + n.tokens.cacheRead + n.tokens.cacheWrite < o.tokens.input + o.tokens.cacheRead + o.tokens.cacheWrite)
            return false;
    }
    return true;
}

// Notes a file under its absolute path, resolved against `cwd`; a path that resolves to nothing is
// left out.
void addFile(SessionTally& tally, std::string_view raw, const std::optional<std::string>& cwd) {
    const std::string p = TesselRender::absolute(raw, cwd);
    if (!p.empty()) tally.noteFile(p);
}

}  // namespace

// The strings are the stored keys and the same function serves reading and writing, so renaming
// one cuts off what was stored under it.
void CopilotModelUsage::fields(Archive& ar) {
    ar("input", tokens.input);
    ar("output", tokens.output);
    ar("cacheRead", tokens.cacheRead);
    ar("cacheWrite", tokens.cacheWrite);
    ar("reasoning", tokens.reasoning);
    ar("requests", requests);
    ar("nanoAiu", nanoAiu);
}

// `slot` is a time in seconds divided by 900 and floored; `weight` is the number of assistant
// messages that fell into it.
void CopilotSlotWeight::fields(Archive& ar) {
    ar("slot", slot);
    ar("weight", weight);
}

// The reasoning tokens are not stored, which loses nothing: `compaction` sets them to 0.
void CopilotCompaction::fields(Archive& ar) {
    ar("model", model);
    ar("input", usage.input);
    ar("output", usage.output);
    ar("cacheRead", usage.cacheRead);
    ar("cacheWrite", usage.cacheWrite);
    ar.date("at", at);
}

// The usage between two shutdowns: `shutdown` fills it with differences, not with the running
// totals.
void CopilotSegment::fields(Archive& ar) {
    ar.date("endedAt", endedAt);
    ar("models", models);
    ar("weights", weights);
    ar("premium", premium);
    ar("compactions", compactions);
}

// Splits a total into whole parts in proportion to the weights, with the parts adding up to the
// total again. Ten over the weights 1 and 2 floors to 3 and 6, and the one left over goes to the
// heavier: 3 and 7. No weights give no parts.
std::vector<int64_t> CopilotCLIBuilder::split(int64_t total, const std::vector<double>& weights) {
    std::vector<int64_t> parts(weights.size(), 0);
    if (weights.empty()) return parts;
    double sum = 0;
    for (double w : weights) sum += w;
    // With no positive sum there is no proportion to follow, so the last part takes it all.
    // Written as a negation, the test also catches a sum that is not a number.
    if (!(sum > 0) || total <= 0) {
        parts.back() = total;
        return parts;
    }
    int64_t given = 0;
    for (size_t i = 0; i < weights.size(); ++i) {
        parts[i] = int64_t(std::floor(weights[i] * double(total) / sum));
        given += parts[i];
    }
    std::vector<size_t> order(weights.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // A stable sort gives ties to the earlier part, so the same input yields the same split: 5
    // over two equal weights is 3 and 2.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return weights[a] > weights[b]; });
    // The remainder goes out one by one from the heaviest part down; the modulo keeps the index in
    // range should it exceed the number of parts.
    for (int64_t j = 0; j < total - given; ++j) ++parts[order[size_t(j) % order.size()]];
    return parts;
}

// Books a segment's usage: each model over the slots its messages fell into, then the compactions.
// `fallback` is the time for what has neither a slot nor a segment end; without `priced` no entry
// carries a cost.
void CopilotCLIBuilder::add(const CopilotSegment& seg, UsageAccumulator& into, bool priced, std::optional<double> fallback) {
    // A model's requests beyond its first are counted without tokens at the same time.
    auto book = [&](const TokenUsage& tokens, int64_t requests, const std::string& name, std::optional<double> at,
                    std::optional<double> cost) {
        // The cost goes with the tokens on the first entry alone, so three requests costing 0.30
        // together still sum to 0.30. With 0 requests the tokens are added but no request is
        // counted.
        into.add(tokens, name, at, cost, requests > 0);
        for (int64_t extra = 1; extra < requests; ++extra) into.add(TokenUsage{}, name, at, std::nullopt, true);
    };
    for (const auto& [name, u] : seg.models) {
        // A model that did nothing since the previous shutdown is all zeros after the subtraction
        // and would otherwise leave an empty entry.
        if (u.tokens == TokenUsage{} && u.requests == 0 && u.nanoAiu.value_or(0) == 0) continue;
        std::optional<double> cost;
        // 25,000,000,000 becomes 0.25. The same divisor is used in `usageRecord` and `usage`, and
        // the three have to agree for costs to add up across sources.
        if (priced && u.nanoAiu) cost = *u.nanoAiu / 100000000000.0;
        const auto w = seg.weights.find(name);
        // With fewer than two slots there is nothing to spread: the usage is booked at the single
        // slot, else at the segment's end, else at the fallback.
        if (w == seg.weights.end() || w->second.size() < 2) {
            std::optional<double> at = seg.endedAt ? seg.endedAt : fallback;
            // One second into the slot, so that the time falls back into it: slot 2 gives 1801,
            // and 1801 / 900 floors to 2.
            if (w != seg.weights.end() && w->second.size() == 1) at = double(w->second.front().slot) * 900 + 1;
            book(u.tokens, u.requests, name, at, cost);
            continue;
        }
        // Sorted on a copy, since messages with times out of order leave slots out of order.
        // Sorting also makes the last part, which takes everything when the weights sum to
        // nothing, the latest in time.
        std::vector<CopilotSlotWeight> slots = w->second;
        std::sort(slots.begin(), slots.end(), [](const CopilotSlotWeight& a, const CopilotSlotWeight& b) { return a.slot < b.slot; });
        std::vector<double> ws;
        double sum = 0;
        for (const CopilotSlotWeight& s : slots) {
            ws.push_back(s.weight);
            sum += s.weight;
        }
        // Each count is split by itself, so each keeps its exact total; the remainders of all of
        // them lean to the heaviest slot.
        const auto input = split(u.tokens.input, ws), output = split(u.tokens.output, ws), cacheRead = split(u.tokens.cacheRead, ws),
                   cacheWrite = split(u.tokens.cacheWrite, ws), reasoning = split(u.tokens.reasoning, ws), requests = split(u.requests, ws);
        for (size_t i = 0; i < slots.size(); ++i) {
            std::optional<double> part;
            // The cost is a fraction and needs no rounding. Without a positive sum it goes whole
            // to the last slot, where `split` puts the tokens.
            if (cost) part = sum > 0 ? *cost * ws[i] / sum : (i + 1 == slots.size() ? *cost : 0);
            book(TokenUsage{input[i], output[i], cacheRead[i], cacheWrite[i], reasoning[i]}, requests[i], name,
                 double(slots[i].slot) * 900 + 1, part);
        }
    }
    // A compaction counts as one request at its own time, else at the segment's end, else at the
    // fallback. Its cost is a known zero when priced and absent when not.
    for (const CopilotCompaction& c : seg.compactions) {
        std::optional<double> cost;
        if (priced) cost = 0.0;
        into.add(c.usage, c.model, c.at ? c.at : (seg.endedAt ? seg.endedAt : fallback), cost, true);
    }
}

// Kept with the stored state because the next shutdown, perhaps read only after a resume, is
// subtracted from these totals.
void CopilotShutdownTotals::fields(Archive& ar) {
    ar("models", models);
    ar("premium", premium);
    ar("nanoAiu", nanoAiu);
    ar("linesAdded", linesAdded);
    ar("linesRemoved", linesRemoved);
    ar("apiMs", apiMs);
}

// The incoming `input` includes the cached tokens, which are taken out here so that they are not
// counted twice: 1000 with 700 read and 100 written leaves 200. It stops at 0 when the cached
// parts exceed it.
TokenUsage CopilotCLIBuilder::uncached(int64_t input, int64_t output, int64_t cacheRead, int64_t cacheWrite, int64_t reasoning) {
    TokenUsage t;
    t.input = std::max<int64_t>(input - cacheRead - cacheWrite, 0);
    t.output = output;
    t.cacheRead = cacheRead;
    t.cacheWrite = cacheWrite;
    t.reasoning = reasoning;
    return t;
}

// The id is taken from the member `path`, as `p` has been moved from by then. Members are
// initialized in the order of their declaration, so `path` has to be declared before `sessionID`.
CopilotCLIBuilder::CopilotCLIBuilder(std::string p) : path(std::move(p)), sessionID(sessionIDFromPath(path)) {}

// The folder names the session for "<id>/events.jsonl", the file name without its extension for
// "<id>.jsonl". A bare "events.jsonl" gives an empty id.
std::string CopilotCLIBuilder::sessionIDFromPath(std::string_view p) {
    std::string_view name = p.substr(p.rfind('/') == std::string_view::npos ? 0 : p.rfind('/') + 1);
    if (name == "events.jsonl") {
        std::string_view folder = p.substr(0, p.size() - name.size());
        if (!folder.empty()) folder.remove_suffix(1);
        return std::string(folder.substr(folder.rfind('/') == std::string_view::npos ? 0 : folder.rfind('/') + 1));
    }
    // Only the last extension goes, so "a.b.jsonl" gives "a.b"; a name whose only dot comes first
    // is kept whole.
    if (size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    return std::string(name);
}

// Brings the spellings of a model to one key: "copilot/claude-x-4.5" becomes "claude-x-4-5", while
// other families keep their dots. The slot weights and the shutdown metrics are matched by this
// key, so both have to pass through here. None when no name is left.
std::optional<std::string> CopilotCLIBuilder::normalizeModel(std::string_view name) {
    std::string n(TextClean::trim(name));
    if (n.starts_with("copilot/")) n.erase(0, 8);
    if (n.empty()) return std::nullopt;
    std::string lower = n;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.starts_with("claude-")) std::replace(n.begin(), n.end(), '.', '-');
    return n;
}

// Whether a name is merely the start of the first prompt and so says nothing new as a title. An
// empty name counts as derived; without a prompt nothing does.
bool CopilotCLIBuilder::derivedFromPrompt(std::string_view name, const std::optional<std::string>& prompt) {
    if (!prompt) return false;
    std::string a = TextClean::oneLine(name, 600);
    // Trims blanks, dots and ellipses from both ends until a pass changes nothing, as removing one
    // can bare another: "Fix it. …" loses the ellipsis, then the blank, then the dot.
    auto cut = [](std::string& s) {
        static constexpr std::string_view ellipsis = "\xE2\x80\xA6";
        for (bool changed = true; changed;) {
            changed = false;
            const std::string_view t = TextClean::trim(s);
            // `t` is a view into `s`, so it is copied out before `s` is assigned.
            if (t.size() != s.size()) s = std::string(t), changed = true;
            for (std::string_view mark : {std::string_view("."), ellipsis}) {
                if (s.starts_with(mark)) s.erase(0, mark.size()), changed = true;
                if (s.ends_with(mark)) s.erase(s.size() - mark.size()), changed = true;
            }
        }
    };
    cut(a);
    const std::string p = TextClean::oneLine(*prompt, 2000);
    if (a.empty() || p.starts_with(a) || a.starts_with(p)) return true;
    size_t common = 0;
    while (common < a.size() && common < p.size() && a[common] == p[common]) ++common;
    // A name reworded near its end still counts when its first 20 bytes match: "Refactor the
    // session parser and tests" shares 28 with "Refactor the session parser quickly".
    return common >= std::min<size_t>(20, a.size());
}

// The origin "vscode" wins over whatever client is named; no client at all counts as the CLI, and
// an unknown one is shown as written.
std::string CopilotCLIBuilder::sourceLabel(std::string_view client, const std::optional<std::string>& origin) {
    if (origin == "vscode") return "VS Code";
    if (client.empty() || client == "github/cli" || client == "cli") return "CLI";
    if (client == "vscode") return "VS Code";
    if (client == "copilot-intellij" || client == "intellij" || client == "jetbrains") return "JetBrains";
    return std::string(client);
}

// Whole numbers are written without decimals, others with one: 3 gives "3", 2.5 gives "2.5".
std::string CopilotCLIBuilder::format(double value) {
    char buf[64];
    // The finite test and the bound keep the cast to `long long` in range; a value beyond them
    // takes the other branch.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value));
    else
        std::snprintf(buf, sizeof buf, "%.1f", value);
    return buf;
}

// ---------------------------------------------------------------- ingest

void CopilotCLIBuilder::ingest(std::string_view line) {
    // Only the type is looked at first, which spares parsing the skipped records. A line whose
    // type cannot be found this way is still parsed.
    if (auto type = Peek::recordType(line); type && skipped(*type)) return;
    if (auto r = JSONLine::parse(line, false)) record(*r);
}

// Differs from `ingest` only in the flag given to the parser. Both have to drop the same types, or
// one log would give different results by the way it was read.
void CopilotCLIBuilder::ingestPadded(std::string_view line) {
    if (auto type = Peek::recordType(line); type && skipped(*type)) return;
    if (auto r = JSONLine::parse(line, true)) record(*r);
}

// Applies one event. A record that is not an object or has no type is ignored, its timestamp
// included; a type not named below still counts as activity.
void CopilotCLIBuilder::record(JSONView r) {
    if (!r.isObject()) return;
    auto [typeV, dataV, timestamp, agentId] = r.members({"type", "data", "timestamp", "agentId"});
    const auto type = typeV.strView();
    if (!type) return;
    // Anything but an object becomes an empty view, in which the lookups below find nothing.
    const JSONView data = dataV.isObject() ? dataV : JSONView();
    const std::optional<double> at = eventTime(timestamp);
    // Taken before `touch` moves it: a turn left open ended at the last event before this one, not
    // at this one, which may come hours later.
    const std::optional<double> previousLast = lastTs;
    touch(at);
    const std::string agent(agentId.strView().value_or("main"));
    // Either mark is enough: an `agentId` of whatever kind, or a parent tool call. The usage of
    // such events counts for the session, but they are not its messages.
    const bool subagent = static_cast<bool>(agentId) || !data.strView("parentToolCallId").value_or("").empty();
    const std::string_view T = *type;

    if (T == "session.start" || T == "session.resume") {
        if (T == "session.start") {
            if (auto id = data.nonEmpty("sessionId")) sessionID = std::move(*id);
            if (auto v = data.nonEmpty("copilotVersion"); v && *v != "unknown") version = std::move(v);
            if (auto s = data.strView("startTime")) startTime = DateParse::iso(*s);
        }
        // A missing or empty value leaves the former one standing, so a resume record may be
        // sparse.
        if (auto m = normalizeModel(data.strView("selectedModel").value_or(""))) model = std::move(m);
        if (auto e = data.nonEmpty("reasoningEffort")) reasoningEffort = std::move(e);
        if (JSONView c = data.dict("context"); c.isObject()) context(c);
        // Activity after a shutdown reopens the session, so that tool calls open from here on can
        // count as pending again.
        closed = false;
    } else if (T == "session.context_changed") {
        // While the git details are still pending, the earlier context is kept.
        if (!data.bool_("pendingGitContext").value_or(false)) context(data);
    } else if (T == "session.model_change") {
        if (auto m = normalizeModel(data.strView("newModel").value_or(""))) model = std::move(m);
        if (auto e = data.nonEmpty("reasoningEffort")) reasoningEffort = std::move(e);
    } else if (T == "session.title_changed") {
        if (auto t = data.nonEmpty("title")) aiTitle = std::move(t);
    } else if (T == "user.message") {
        prompt(r, data, at);
    } else if (T == "assistant.turn_start") {
        turnStart(agent, at, previousLast);
    } else if (T == "assistant.turn_end") {
        turnEnd(agent, at);
    } else if (T == "assistant.message") {
        assistant(data, subagent, at);
    } else if (T == "tool.execution_start") {
        toolStart(data, subagent);
    } else if (T == "tool.execution_complete") {
        toolComplete(data);
    } else if (T == "subagent.started") {
        subagents = saturatingAdd<int64_t>(subagents, 1);
    } else if (T == "session.compaction_complete") {
        compactionCount = saturatingAdd<int64_t>(compactionCount, 1);
        compaction(data, at);
    } else if (T == "session.usage_record") {
        // A record seen before is dropped by the hash of its id, so a repeated one is not billed
        // twice. One without an id is counted each time.
        if (auto id = r.strView("id"); id && !recordedEvents.insert(AppendMark::fnv(*id)).second) return;
        usageRecord(data, at);
    } else if (T == "session.shutdown") {
        // A turn open since 60 with its last event at 100 and the shutdown at 4000 ends at 100, so
        // the idle time is not counted as active. The shutdown's own time serves only when no
        // earlier event had one.
        closeTurns(previousLast ? previousLast : at);
        shutdown(data, at);
        closed = true;
        // Calls left open end with the session, and what they would have written is not counted.
        pending.clear();
        requested.clear();
        pendingWrites.clear();
    }
    // Calls that never complete would make these sets grow with the log, so a set over the cap is
    // emptied as a whole.
    if (pending.size() > openCallCap) pending.clear();
    if (requested.size() > openCallCap) requested.clear();
}

// Only non-empty values replace the former ones. "HEAD" is what git reports for a detached
// checkout and names no branch, so the last known branch stays.
void CopilotCLIBuilder::context(JSONView c) {
    if (auto v = c.nonEmpty("cwd")) cwd = std::move(v);
    if (auto v = c.nonEmpty("gitRoot")) gitRoot = std::move(v);
    if (auto v = c.nonEmpty("branch"); v && *v != "HEAD") branch = std::move(v);
    if (auto v = c.nonEmpty("repository")) repository = std::move(v);
}

// Counts what the user typed: messages of subagents and text put in by the system or a skill are
// left out.
void CopilotCLIBuilder::prompt(JSONView r, JSONView data, std::optional<double> at) {
    if (r.contains("agentId")) return;
    const std::string_view source = data.strView("source").value_or("");
    const std::string_view content = data.strView("content").value_or("");
    if (source == "system" || source.starts_with("skill-") || content.starts_with("<skill-context")) return;
    int64_t images = 0;
    data.arr("attachments").eachObject([&](const JSONView& a) {
        if (a.strView("assetId") || a.strView("mimeType").value_or("").starts_with("image/")) ++images;
    });
    // A message with an image is a prompt even when its text alone would not pass the filter.
    if (images == 0 && !PromptFilter::isReal(content)) return;
    notePrompt(content, at);
    endedOnAssistant = false;
}

// Compactions wait here until the next shutdown takes them into its segment; one without tokens is
// not kept.
void CopilotCLIBuilder::compaction(JSONView data, std::optional<double> at) {
    const JSONView c = data.dict("compactionTokensUsed");
    if (!c.isObject()) return;
    const TokenUsage usage = uncached(countAtLeastZero(c, "inputTokens"), countAtLeastZero(c, "outputTokens"), countAtLeastZero(c, "cacheReadTokens"),
                                      countAtLeastZero(c, "cacheWriteTokens"), 0);
    if (usage.input + usage.output + usage.cacheRead + usage.cacheWrite == 0) return;
    if (compactions.size() >= openCallCap) return;
    compactions.push_back({normalizeModel(c.strView("model").value_or("")), usage, at});
}

// Each message counts as one call of its model, else of the session's current model, else of
// "unknown". Subagent messages count in the usage, which is why the return for them comes after
// it.
void CopilotCLIBuilder::assistant(JSONView data, bool subagent, std::optional<double> at) {
    auto m = normalizeModel(data.strView("model").value_or(""));
    const std::string name = m ? *m : model.value_or("unknown");
    liveCalls[name] = saturatingAdd<int64_t>(liveCalls[name], 1);
    if (at) {
        // Messages are counted per 900 s: times 1800 to 2699 share slot 2. Only the newest entry
        // is compared, as times mostly rise; a slot returned to later gets a second entry. Past
        // the cap new slots are dropped, which changes how usage is spread but not its totals.
        const int64_t slot = int64_t(std::floor(*at / 900));
        std::vector<CopilotSlotWeight>& slots = weights[name];
        if (!slots.empty() && slots.back().slot == slot) slots.back().weight += 1;
        else if (slots.size() < openCallCap) slots.push_back({slot, 1});
    }
    if (auto out = data.int_("outputTokens")) liveOutput[name] = saturatingAdd<int64_t>(liveOutput[name], std::max<int64_t>(*out, 0));
    bool anyRequest = false;
    data.arr("toolRequests").eachObject([&](const JSONView& req) {
        anyRequest = true;
        auto id = req.str("toolCallId");
        if (!id) return;
        // Marks the call as counted, so that `toolStart` does not count it again when it runs.
        requested.insert(*id);
        toolCall(*id, std::string(req.strView("name").value_or("tool")), req.find("arguments"));
    });
    if (subagent) return;
    noteMessage();
    // The turn is the user's again only when the message has text, asks for no tool and no earlier
    // call is still open.
    endedOnAssistant = !TextClean::trim(data.strView("content").value_or("")).empty() && !anyRequest && pending.empty();
}

// Counts a call and opens it. Its files are worked out now, while the arguments are at hand, but
// noted only by `toolComplete`, once the call has succeeded.
void CopilotCLIBuilder::toolCall(const std::string& id, const std::string& name, const JSONView& args) {
    noteTool(name);
    pending.insert(id);
    if (name == "web_search") noteWebSearches();
    if (name == "web_fetch" || name == "fetch_webpage") noteWebFetches();
    // Left here before the arguments are converted, which only the writing tools need.
    if (!CopilotTools::writeTools().count(name)) return;
    const std::optional<JSONValue> raw = args.loose();
    auto files = CopilotTools::writtenFiles(name, raw ? &*raw : nullptr, cwd);
    if (!files.empty()) pendingWrites[id] = std::move(files);
}

void CopilotCLIBuilder::toolStart(JSONView data, bool subagent) {
    auto id = data.str("toolCallId");
    if (!id) return;
    // The message had announced this call, so it is counted already; only files its arguments did
    // not yield are looked for again in the arguments it runs with.
    if (requested.erase(*id)) {
        if (!pendingWrites.count(*id)) {
            const std::string name(data.strView("toolName").value_or(""));
            const std::optional<JSONValue> raw = data.find("arguments").loose();
            auto files = CopilotTools::writtenFiles(name, raw ? &*raw : nullptr, cwd);
            if (!files.empty()) pendingWrites[*id] = std::move(files);
        }
    } else {
        // A call that no message announced is counted here instead.
        toolCall(*id, std::string(data.strView("toolName").value_or("tool")), data.find("arguments"));
    }
    if (!subagent) endedOnAssistant = false;
}

// Closes the call. Its files are taken out whatever the outcome, so that a failed call leaves none
// behind.
void CopilotCLIBuilder::toolComplete(JSONView data) {
    auto id = data.str("toolCallId");
    if (!id) return;
    pending.erase(*id);
    requested.erase(*id);
    std::vector<std::string> files;
    if (auto it = pendingWrites.find(*id); it != pendingWrites.end()) {
        files = std::move(it->second);
        pendingWrites.erase(it);
    }
    // Only an explicit false is a failure; a completion without the field counts as a success.
    if (data.bool_("success") == std::optional<bool>(false)) {
        noteToolError();
        return;
    }
    for (const std::string& f : files) addFile(*this, f, cwd);
}

// A turn the same agent left open is closed at the last event before this one, so the pause
// between the two is not active time.
void CopilotCLIBuilder::turnStart(const std::string& agent, std::optional<double> at, std::optional<double> previousLast) {
    auto it = openTurns.find(agent);
    if (it != openTurns.end() && previousLast) activity.addSpan(it->second, *previousLast);
    if (at) openTurns[agent] = *at;
}

// An end without a start is ignored; one without a time drops the turn and adds no span.
void CopilotCLIBuilder::turnEnd(const std::string& agent, std::optional<double> at) {
    auto it = openTurns.find(agent);
    if (it == openTurns.end()) return;
    if (at) activity.addSpan(it->second, *at);
    openTurns.erase(it);
}

// Ends the open turns of all agents at one time; without a time they are dropped uncounted.
void CopilotCLIBuilder::closeTurns(std::optional<double> at) {
    if (at)
        for (const auto& [agent, start] : openTurns) activity.addSpan(start, *at);
    openTurns.clear();
}

// Turns the totals of a shutdown into a segment holding only what was used since the previous one,
// then empties the live counts that the segment now covers.
void CopilotCLIBuilder::shutdown(JSONView data, std::optional<double> at) {
    // Version 1.0 also keeps the totals in "accountingSnapshot"; a key missing from "data" is read there.
    const JSONView snapshot = data.dict("accountingSnapshot");
    auto pick = [&](std::string_view key) {
        JSONView v = data.find(key);
        return v ? v : snapshot.find(key);
    };
    CopilotShutdownTotals now;
    pick("modelMetrics").eachMember([&](std::string_view key, JSONView m) {
        if (!m.isObject()) return;
        auto name = normalizeModel(key);
        if (!name) return;
        // Two spellings of one model meet under the same key, so their counts are added rather
        // than replaced.
        CopilotModelUsage& into = now.models[*name];
        into.tokens += tokens(m.dict("usage"));
        into.requests = saturatingAdd(into.requests, countAtLeastZero(m.dict("requests"), "count"));
        // Stays empty unless a metric reports it: the step further down tells "not reported" from
        // zero.
        if (auto n = m.double_("totalNanoAiu")) into.nanoAiu = into.nanoAiu.value_or(0) + *n;
    });
    now.premium = std::max(0.0, pick("totalPremiumRequests").double_().value_or(0));
    now.nanoAiu = std::max(0.0, pick("totalNanoAiu").double_().value_or(0));
    const JSONView changes = pick("codeChanges");
    now.linesAdded = countAtLeastZero(changes, "linesAdded");
    now.linesRemoved = countAtLeastZero(changes, "linesRemoved");
    now.apiMs = std::max<int64_t>(pick("totalApiDurationMs").int_().value_or(0), 0);
    changes.arr("filesModified").eachElement([&](const JSONView& f) {
        if (auto s = f.strView()) addFile(*this, *s, cwd);
    });

    CopilotSegment seg;
    seg.endedAt = at;
    int64_t added = now.linesAdded, removed = now.linesRemoved, ms = now.apiMs;
    seg.premium = now.premium;
    seg.models = now.models;
    // With 500 output tokens at the first shutdown and 800 at the second, the second segment holds
    // 300. With 200 at the second, the counters began again and all 200 count.
    const bool continued = lastShutdown && continues(*lastShutdown, now);
    if (continued) {
        const CopilotShutdownTotals& old = *lastShutdown;
        added = minus(now.linesAdded, old.linesAdded);
        removed = minus(now.linesRemoved, old.linesRemoved);
        ms = minus(now.apiMs, old.apiMs);
        seg.premium = std::max(0.0, now.premium - old.premium);
        for (auto& [name, u] : seg.models) {
            auto it = old.models.find(name);
            // A model first seen since the last shutdown keeps its whole count.
            if (it == old.models.end()) continue;
            const CopilotModelUsage& o = it->second;
            u.tokens = TokenUsage{minus(u.tokens.input, o.tokens.input), minus(u.tokens.output, o.tokens.output),
                                  minus(u.tokens.cacheRead, o.tokens.cacheRead), minus(u.tokens.cacheWrite, o.tokens.cacheWrite),
                                  minus(u.tokens.reasoning, o.tokens.reasoning)};
            u.requests = minus(u.requests, o.requests);
            if (u.nanoAiu) {
                const double d = *u.nanoAiu - o.nanoAiu.value_or(0);
                u.nanoAiu = std::isfinite(d) && d > 0 ? d : 0;
            }
        }
    }
    const double segmentAiu = continued ? std::max(0.0, now.nanoAiu - lastShutdown->nanoAiu) : now.nanoAiu;
    bool anyAiu = false;
    for (const auto& [name, u] : seg.models) anyAiu = anyAiu || u.nanoAiu.has_value();
    // When only the overall amount is known, it is given to the model with the most requests in
    // this segment, the first in map order on a tie, so that the cost is not lost.
    if (segmentAiu > 0 && !anyAiu && !seg.models.empty()) {
        auto top = seg.models.begin();
        for (auto it = seg.models.begin(); it != seg.models.end(); ++it)
            if (it->second.requests > top->second.requests) top = it;
        top->second.nanoAiu = segmentAiu;
    }
    // Has to come after the last use of the old totals, which this replaces.
    lastShutdown = std::move(now);
    linesAdded = saturatingAdd(linesAdded, added);
    linesRemoved = saturatingAdd(linesRemoved, removed);
    apiMs = saturatingAdd(apiMs, ms);
    // A container that was moved from has unspecified content, hence the `clear` calls below
    // before new messages are counted.
    seg.weights = std::move(weights);
    seg.compactions = std::move(compactions);
    segments.push_back(std::move(seg));
    liveOutput.clear();
    liveCalls.clear();
    weights.clear();
    compactions.clear();
}

// Books one call as one request, under the session's current model when the record names none. Its
// cost is kept only from `creditBillingStart` on, so a record without a time has none.
void CopilotCLIBuilder::usageRecord(JSONView data, std::optional<double> at) {
    const JSONView u = data.dict("usage");
    if (!u.isObject()) return;
    const std::optional<std::string> name = normalizeModel(u.strView("model").value_or(""));
    std::optional<double> cost;
    if (at && *at >= creditBillingStart)
        if (auto aiu = u.double_("totalNanoAiu")) cost = *aiu / 100000000000.0;
    const TokenUsage used = tokens(u);
    const std::optional<std::string>& counted = name ? name : model;
    recorded.add(used, counted, at, cost, true);
    const JSONView accounting = u.dict("accounting");
    const std::string_view id = accounting.strView("usageId").value_or(u.strView("apiCallId").value_or(""));
    const std::string_view source = accounting.strView("sourceSessionId").value_or("");
    // A request the user made bills its model's multiplier (one premium request without it).
    const double premium = u.strView("initiator") == std::optional<std::string_view>("user")
                               ? std::max(0.0, u.double_("cost").value_or(1.0))
                               : 0;
    // An empty id is entered as key 0. The flag marks a call whose source session is named and is
    // not this one.
    calls.add(id.empty() ? 0 : CallLedger::keyOf(id), at, counted.value_or(""), used, cost,
              !source.empty() && source != sessionID, premium);
    // The earliest time rather than the first read, as records may come out of order; `usage`
    // compares segment ends with it.
    if (at && (!recordedFrom || *at < *recordedFrom)) recordedFrom = at;
    recordedPremium += premium;
}

// ---------------------------------------------------------------- summary

double CopilotCLIBuilder::usage(SessionSummary& s, const std::vector<CopilotUsageRow>& rows) const {
    // The per-call records of the log, else the rows of the usage database, stand for every call
    // from the first of them on; shutdown segments cover what came before them, and without either
    // the messages' output tokens cover what no shutdown has reported yet.
    const bool fromRecords = recorded.requests() > 0;
    // The rows are used only when the log has no per-call records, since both describe the same
    // calls.
    const bool fromRows = !fromRecords && !rows.empty();
    UsageAccumulator acc = fromRecords ? recorded : UsageAccumulator();
    double premium = fromRecords ? recordedPremium : 0;
    // Segments are priced by the session's start, rows by their own time. The caller has to have
    // set `createdAt` and `updatedAt` before this; without a start nothing is priced by it.
    const bool priced = s.createdAt.value_or(-INFINITY) >= creditBillingStart;
    std::optional<double> from = fromRecords ? recordedFrom : std::nullopt;
    if (fromRows) {
        for (const CopilotUsageRow& row : rows)
            if (row.at && (!from || *row.at < *from)) from = row.at;
        for (const CopilotUsageRow& row : rows) {
            std::optional<double> cost;
            if (row.at.value_or(s.createdAt.value_or(-INFINITY)) >= creditBillingStart && row.nanoAiu)
                cost = *row.nanoAiu / 100000000000.0;
            // A row without a time is booked at the session's last update.
            acc.add(row.tokens(), normalizeModel(row.model.value_or("")), row.at ? row.at : s.updatedAt, cost, true);
            if (row.initiator == "user") premium += row.multiplier.value_or(1.0);
        }
    }
    auto add = [&](const CopilotSegment& seg, bool withCost) {
        CopilotCLIBuilder::add(seg, acc, withCost, s.updatedAt);
        premium += seg.premium;
    };
    const bool perCall = fromRecords || fromRows;
    // With segments ending at 100 and 500 and the first recorded call at 300, only the first is
    // added: the second reaches into the time the calls cover. A segment without an end is left
    // out too, as it cannot be placed.
    for (const CopilotSegment& seg : segments)
        if (!perCall || (seg.endedAt && from && *seg.endedAt < *from)) add(seg, priced);
    // What came after the last shutdown is known only by its messages, so this segment has output
    // tokens and requests but no cost. The state is copied, not moved, as later lines go on from
    // it.
    if (!perCall && !liveCalls.empty()) {
        CopilotSegment live;
        live.endedAt = lastTs;
        live.weights = weights;
        live.compactions = compactions;
        for (const auto& [name, calls] : liveCalls) {
            CopilotModelUsage u;
            auto out = liveOutput.find(name);
            u.tokens.output = out == liveOutput.end() ? 0 : out->second;
            u.requests = calls;
            live.models[name] = u;
        }
        add(live, false);
    }
    SessionTally::applyUsage(s, acc);
    if (acc.hasRecordedCost()) s.recordedCost = acc.recordedCost();
    // Present, if empty, on every summary read with the ledger: a stored one without it is read again.
    s.calls = fromRecords ? calls : CallLedger();
    // The part of the premium count that the ledger does not hold: 5 in all with 3 in the ledger
    // stores 2.
    s.calls->setPremiumBesides(premium - s.calls->premium());
    return premium;
}

// The threshold hides rounding dust, and the erase removes an earlier value when the summary is
// shown again with none.
void CopilotCLIBuilder::showPremium(SessionSummary& s, double premium) {
    if (premium > 1e-9) s.extras["Premium requests"] = format(premium);
    else s.extras.erase("Premium requests");
}

// Gathers what lies outside the log, then summarizes. Only the folder form has side files; one
// that cannot be read leaves its values empty and the log's own are used.
std::optional<SessionSummary> CopilotCLIBuilder::summary(int64_t fileSize, std::optional<double> fileMtime) const {
    std::map<std::string, std::string> workspace;
    std::optional<std::string> origin;
    if (path.ends_with("/events.jsonl")) {
        // 13 is the length of "/events.jsonl".
        const std::string folder = path.substr(0, path.size() - 13);
        if (std::string text; !FS::readWhole(folder + "/workspace.yaml", text, workspaceCap)) workspace = CopilotYAML::parse(JSONL::repairUTF8(text));
        if (auto meta = FS::readJSON(folder + "/vscode.metadata.json"); meta && meta->object())
            origin = meta->object()->str("origin");
    }
    std::vector<CopilotUsageRow> rows;
    // Looked up only when the log lacks per-call records, and by the id in the path, as a start
    // event may have replaced `sessionID`.
    if (recorded.requests() == 0) rows = CopilotStore::rowsOf(path, sessionIDFromPath(path));
    return summary(workspace, origin, rows, fileSize, fileMtime);
}

std::optional<SessionSummary> CopilotCLIBuilder::summary(const std::map<std::string, std::string>& workspace,
                                                         const std::optional<std::string>& origin,
                                                         const std::vector<CopilotUsageRow>& rows, int64_t fileSize,
                                                         std::optional<double> fileMtime) const {
    // A log of shutdown records alone still carries the session's usage in their totals.
    const bool shutdownUsage = std::any_of(segments.begin(), segments.end(), [](const CopilotSegment& seg) {
        return std::any_of(seg.models.begin(), seg.models.end(),
                           [](const auto& m) { return !m.second.tokens.isZero() || m.second.requests > 0; });
    });
    // A log in which nothing happened gives no summary.
    if (promptCount == 0 && messageCount == 0 && toolCalls == 0 && recorded.requests() == 0 && rows.empty() && !shutdownUsage)
        return std::nullopt;
    auto value = [&](const char* key) -> std::optional<std::string> {
        auto it = workspace.find(key);
        return it == workspace.end() ? std::nullopt : trimmedNonEmpty(it->second);
    };
    // Open turns are closed on a copy, up to the last event, so that the active time is complete
    // here while the builder can still extend them.
    CopilotCLIBuilder b = *this;
    b.closeTurns(b.lastTs);

    // What the workspace file says goes before what the log says, for the id and for the fields
    // below.
    SessionSummary s(AgentID::copilot, value("id").value_or(sessionID), StorageRef::file(path));
    s.cwd = value("cwd") ? value("cwd") : cwd;
    // "HEAD" in the workspace file means no branch at all, and the log's branch does not stand in
    // for it.
    if (auto br = value("branch")) s.gitBranch = *br == "HEAD" ? std::nullopt : br;
    else s.gitBranch = branch;
    s.gitRepo = value("repository") ? value("repository") : repository;
    const std::optional<std::string> name = value("name");
    // A name the user gave comes first, then the title from the log, then the workspace name
    // unless it only repeats the prompt.
    if (name && workspace.count("user_named") && workspace.at("user_named") == "true") {
        s.customTitle = name;
    } else if (aiTitle) {
        s.generatedTitle = aiTitle;
    } else if (name && !derivedFromPrompt(*name, firstPrompt)) {
        s.generatedTitle = TextClean::oneLine(*name, 200);
    }
    const std::string client = value("client_name").value_or("");
    s.source = sourceLabel(client, origin);
    s.agentVersion = version;
    // The start is taken from the start event, else the workspace file, else the first event, else
    // the file's time.
    s.createdAt = startTime ? startTime : DateParse::iso(value("created_at"));
    if (!s.createdAt) s.createdAt = firstTs ? firstTs : fileMtime;
    s.updatedAt = lastTs ? lastTs : DateParse::iso(value("updated_at"));
    if (!s.updatedAt) s.updatedAt = fileMtime;
    // Times from different sources can disagree; the start is held to the end so that the span
    // does not turn negative.
    if (s.createdAt && s.updatedAt && *s.createdAt > *s.updatedAt) s.createdAt = s.updatedAt;

    // The chosen times are put back after `apply`, so they stand whatever it sets. The active time
    // and the usage below read them, so both have to follow.
    const std::optional<double> created = s.createdAt, updated = s.updatedAt;
    b.apply(s);
    s.createdAt = created;
    s.updatedAt = updated;
    s.activeMs = b.activity.totalActiveMs(s.spanMs());
    const double premium = b.usage(s, rows);
    s.sizeBytes = fileSize;
    // After a shutdown no call is still waiting, whatever is left in the set.
    s.pendingToolCall = !closed && !pending.empty();
    s.endedOnAssistant = endedOnAssistant;

    if (version) s.extras["Copilot CLI"] = *version;
    showPremium(s, premium);
    if (!client.empty() && client != "github/cli") s.extras["Client"] = client;
    if (reasoningEffort) s.extras["Reasoning effort"] = *reasoningEffort;
    if (subagents > 0) s.extras["Subagents"] = std::to_string(subagents);
    if (compactionCount > 0) s.extras["Compactions"] = std::to_string(compactionCount);
    if (linesAdded + linesRemoved > 0)
        s.extras["Lines changed"] = "+" + std::to_string(linesAdded) + " / \u2212" + std::to_string(linesRemoved);
    // Tells the reader that the figures come from messages alone, without input or cache tokens.
    if (segments.empty() && recorded.requests() == 0 && rows.empty() && !liveCalls.empty())
        s.extras["Token data"] = "Output tokens only (no usage summary recorded)";

    // Added to a copy of the corpus, so that repeated summaries do not pile up the same pieces.
    SearchCorpus search = b.corpus;
    for (const auto& piece : {s.customTitle, s.generatedTitle}) search.add(piece);
    for (const auto& piece : {s.cwd, s.gitBranch, s.gitRepo}) search.add(piece);
    search.add(s.nativeID());
    s.searchText = search.text();
    s.resolveTitle();
    return s;
}

// State that later lines build on has to be listed here, or a log resumed from storage would give
// another result than one read from its start.
void CopilotCLIBuilder::fields(Archive& ar) {
    SessionTally::fields(ar);
    ar("path", path);
    ar("sessionID", sessionID);
    ar("cwd", cwd);
    ar("gitRoot", gitRoot);
    ar("branch", branch);
    ar("repository", repository);
    ar("version", version);
    ar("model", model);
    ar("reasoningEffort", reasoningEffort);
    ar("aiTitle", aiTitle);
    ar.date("startTime", startTime);
    ar("subagents", subagents);
    ar("compactionCount", compactionCount);
    ar("requested", requested);
    ar("pending", pending);
    ar("pendingWrites", pendingWrites);
    ar("endedOnAssistant", endedOnAssistant);
    ar("closed", closed);
    ar("openTurns", openTurns);
    ar("segments", segments);
    ar("lastShutdown", lastShutdown);
    ar("linesAdded", linesAdded);
    ar("linesRemoved", linesRemoved);
    ar("apiMs", apiMs);
    ar("liveOutput", liveOutput);
    ar("liveCalls", liveCalls);
    ar("weights", weights);
    ar("compactions", compactions);
    ar("recorded", recorded);
    ar.date("recordedFrom", recordedFrom);
    ar("recordedPremium", recordedPremium);
    // Passed through an optional, so that a read which leaves it empty ends with an empty set.
    std::optional<std::set<uint64_t>> events;
    if (!ar.reading()) events = recordedEvents;
    ar("recordedEvents", events);
    if (ar.reading()) recordedEvents = events.value_or(std::set<uint64_t>{});
    ar("calls", calls);
}

}  // namespace ludrel

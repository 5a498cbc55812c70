#include "Ludrel/Providers/Warp/WarpStore.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "Ludrel/Providers/Droid/DroidBuilder.h"
#include "Ludrel/Providers/Kit/Credits.h"
#include "Ludrel/Providers/Kit/SearchCorpus.h"
#include "Ludrel/Providers/Kit/SessionTally.h"
#include "Ludrel/Providers/Kit/TokenCount.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::WarpStore {

namespace {

// A number, or a text spelling a decimal number.
std::optional<double> number(const JSONValue* value) {
    if (!value) return std::nullopt;
    if (value->isNumber()) return value->double_();
    if (const std::string* s = value->string()) {
        const std::string_view t = TextClean::trim(*s);
        double v = 0;
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        if (ec == std::errc() && end == t.data() + t.size() && std::isfinite(v)) return v;
    }
    return std::nullopt;
}

std::optional<int64_t> integer(const JSONValue* value) {
    const std::optional<double> v = number(value);
    if (!v || !std::isfinite(*v) || std::fabs(*v) > 9e18) return std::nullopt;
    return static_cast<int64_t>(*v);
}

std::string cut(std::string_view text, size_t characters) { return std::string(TextClean::prefixCharacters(text, characters)); }

bool isAuto(const std::optional<std::string>& model) {
    return !model || *model == "auto" || model->starts_with("auto-");
}

}  // namespace

Usage usage(const std::optional<JSONObject>& data) {
    Usage u;
    const JSONObject* m = data ? data->dict("conversation_usage_metadata") : nullptr;
    if (!m) return u;
    int64_t best = 0;
    std::optional<std::string> candidate;
    for (const JSONObject* entry : m->dicts("token_usage")) {
        // Counts are whole numbers of at least 0: a text or a fraction in their place is none.
        const std::optional<int64_t> warp = TokenCount::of(entry->find("warp_tokens")), byok = TokenCount::of(entry->find("byok_tokens"));
        if (!warp && !byok && (entry->find("warp_tokens") || entry->find("byok_tokens"))) ++u.uncounted;
        int64_t s = saturatingAdd(warp.value_or(0), byok.value_or(0));
        // A sum that reaches the counting bound is a wrapped one, no count either, and so is an
        // entry that would take the conversation's total there: the other entries still count.
        if (s >= TokenCount::kLimit || saturatingAdd(u.tokens, s) >= TokenCount::kLimit) s = 0;
        u.tokens = saturatingAdd(u.tokens, std::max<int64_t>(s, 0));
        if (s > best) {
            best = s;
            candidate = entry->nonEmpty("model_id");
        }
    }
    u.model = modelName(candidate);
    if (std::optional<double> cents = number(m->find("total_provider_cost_in_cents")); cents && *cents > 0) {
        u.cost = *cents / 100;
    } else if (const JSONObject* charged = m->dict("total_charged_usage")) {
        double sum = 0;
        for (const char* key : {"input_cost_in_cents", "output_cost_in_cents", "input_cache_read_cost_in_cents",
                                "input_cache_write_cost_in_cents", "platform_cost_in_cents", "web_search_cost_in_cents"})
            sum += number(charged->find(key)).value_or(0);
        if (sum > 0) u.cost = sum / 100;
    }
    if (std::optional<double> credits = number(m->find("credits_spent")); credits && *credits > 0) u.credits = credits;
    if (const JSONObject* tools = m->dict("tool_usage_metadata"))
        for (const auto& [key, value] : *tools) {
            const JSONObject* stats = value.object();
            const std::optional<int64_t> count = stats ? integer(stats->find("count")) : std::nullopt;
            if (!count || *count < 1) continue;
            std::string name = key;
            if (name.ends_with("_stats")) name.resize(name.size() - 6);
            u.toolCounts[name] = *count;
        }
    return u;
}

std::optional<SessionSummary> summary(const Loaded& c, const std::string& dbPath, const std::string& source) {
    const std::vector<Exchange>& x = c.exchanges;
    if (x.empty()) return std::nullopt;
    SessionSummary s(AgentID::warp, c.id, StorageRef{StorageRef::Kind::sqliteRow, dbPath, {}, c.id});
    s.source = source;
    const Usage u = usage(c.data);

    UsageAccumulator acc;
    const std::vector<int64_t> shares = DroidBuilder::apportion(u.tokens, std::vector<int64_t>(x.size(), 1));
    for (size_t i = 0; i < x.size(); ++i) {
        std::optional<std::string> model = x[i].model;
        if (isAuto(model) && u.model) model = u.model;
        std::optional<double> cost;
        if (u.cost) cost = *u.cost / static_cast<double>(x.size());
        acc.add(TokenUsage{.input = shares[i]}, model, x[i].at, cost, true);
    }

    std::vector<const Exchange*> prompts;
    for (const Exchange& e : x)
        if (e.query) prompts.push_back(&e);
    std::vector<double> times;
    for (const Exchange& e : x)
        if (e.at) times.push_back(*e.at);
    for (const Command& cmd : c.commands) {
        if (cmd.at) times.push_back(*cmd.at);
        if (cmd.end) times.push_back(*cmd.end);
    }
    std::sort(times.begin(), times.end());

    SearchCorpus corpus(24000);
    ActivityAccumulator activity;
    for (size_t k = 0; k < prompts.size(); ++k) {
        const Exchange& p = *prompts[k];
        if (p.at) activity.addPrompt(*p.at);
        corpus.add(*p.query);
        if (!p.at) continue;
        const std::optional<double> next = k + 1 < prompts.size() ? prompts[k + 1]->at : std::nullopt;
        std::optional<double> end;
        for (double t : times)
            if (t > *p.at && (!next || t < *next)) end = t;
        if (end) activity.addSpan(*p.at, std::min(*end, *p.at + 1800));
    }
    s.promptCount = static_cast<int64_t>(prompts.size());
    if (!prompts.empty()) {
        s.firstPrompt = cut(*prompts.front()->query, 2000);
        s.lastPrompt = cut(*prompts.back()->query, 600);
    }
    if (c.data) s.generatedTitle = c.data->nonEmpty("title");
    s.messageCount = static_cast<int64_t>(x.size());

    std::map<std::string, int64_t> tools = u.toolCounts;
    if (tools.empty() && !c.commands.empty()) tools["run_command"] = static_cast<int64_t>(c.commands.size());
    for (const auto& [name, n] : tools) {
        s.toolCounts[Interned(name)] = n;
        s.toolCallCount = saturatingAdd(s.toolCallCount, n);
    }
    for (const Command& cmd : c.commands)
        if (cmd.exitCode && *cmd.exitCode != 0) ++s.toolErrorCount;

    std::optional<std::string> cwd;
    for (const Exchange& e : x)
        if (!cwd && e.cwd) cwd = e.cwd;
    for (const Command& cmd : c.commands)
        if (!cwd && cmd.cwd) cwd = cmd.cwd;
    if (cwd) s.cwd = *cwd;

    for (const Exchange& e : x)
        if (e.at && (!s.createdAt || *e.at < *s.createdAt)) s.createdAt = e.at;
    std::optional<double> updated = c.lastModified;
    if (!times.empty() && (!updated || times.back() > *updated)) updated = times.back();
    s.updatedAt = updated ? updated : s.createdAt;

    SessionTally::applyUsage(s, acc);
    s.recordedCost = u.cost;
    s.activity = activity.slots();
    const int64_t span = s.spanMs();
    s.activeMs = activity.totalActiveMs(span > 0 ? std::optional<int64_t>(span) : std::nullopt);
    s.sizeBytes = c.bytes;

    const std::string& last = x.back().status;
    s.endedOnAssistant = last == "Completed";
    s.pendingToolCall = !last.empty() && last != "Completed" && last != "Cancelled" && last != "Failed";

    if (u.credits) s.extras["Credits"] = formatCredits(*u.credits, "credits");
    if (u.tokens > 0) s.extras["Tokens"] = "Unsplit conversation totals (Warp stores no input/output split)";

    corpus.add(s.generatedTitle);
    corpus.add(cwd);
    corpus.add(c.id);
    s.searchText = corpus.text();
    s.resolveTitle();
    return s;
}

std::vector<TesselEvent> events(const Loaded& c) {
    struct Entry {
        double at;
        size_t seq;
        TesselEvent event;
    };
    std::vector<Entry> entries;
    auto push = [&](TesselEvent e) {
        const double at = e.at ? *e.at : -1e300;
        entries.push_back({at, entries.size(), std::move(e)});
    };
    for (const Exchange& e : c.exchanges) {
        if (e.query) push(TesselEvent{.kind = TesselEvent::Kind::user, .text = *e.query, .at = e.at, .model = e.model});
        if (e.status == "Failed" || e.status == "Cancelled")
            push(TesselEvent{.kind = TesselEvent::Kind::system,
                             .text = e.status == "Failed" ? "Exchange failed" : "Exchange cancelled",
                             .at = e.at});
    }
    for (const Command& cmd : c.commands) {
        TesselEvent e{.kind = TesselEvent::Kind::tool, .at = cmd.at};
        e.toolName = "run_command";
        e.toolArgs.set("command", JSONValue(cmd.command));
        e.toolInput = cmd.command;
        e.toolResult = cmd.output;
        e.toolStatus = cmd.exitCode && *cmd.exitCode != 0 ? TesselEvent::ToolStatus::error : TesselEvent::ToolStatus::done;
        push(std::move(e));
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.at != b.at ? a.at < b.at : a.seq < b.seq;
    });
    std::vector<TesselEvent> out;
    out.reserve(entries.size());
    for (Entry& e : entries) out.push_back(std::move(e.event));
    return out;
}

}  // namespace ludrel::WarpStore

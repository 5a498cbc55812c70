// The session of an OpenHands conversation folder (OpenHandsProvider::summary): the shared builder
// over the folder's events, then what only the folder tells: tokens and costs from the usage metrics
// of "base_state.json", times and size from the event files, the execution status.
#include <cmath>

#include "Ludrel/Providers/Kit/TesselSummaryBuilder.h"
#include "Ludrel/Providers/Kit/WholeFileSession.h"
#include "Ludrel/Providers/OpenHands/OpenHandsProvider.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSONDates.h"
#include "Ludrel/Util/JSONView.h"
#include "Ludrel/Providers/Kit/TokenCount.h"

namespace ludrel {

namespace {

// The metrics' tokens and prices, and the sum of their accumulated costs.
struct Metrics {
    // Filled from two lists: token_usages add requests with their tokens, costs add prices with no
    // tokens.
    UsageAccumulator usage;
    // Summed over the members of usage_to_metrics and kept apart from the single prices in usage,
    // since both describe the same spending.
    double accumulated = 0;
};

// Without a readable state file the result stays empty, and summary() then keeps the figures the
// builder took from the events.
Metrics metricsOf(const std::string& dir, const OpenHandsProvider::Conversation& c) {
    Metrics m;
    const auto state = WholeFileSession::document(dir + "/base_state.json");
    if (!state) return m;
    state->dict("stats").dict("usage_to_metrics").eachMember([&](std::string_view, JSONView metrics) {
        if (!metrics.isObject()) return;
        const double accumulated = metrics.double_("accumulated_cost").value_or(0);
        // One NaN or infinity would spoil the whole sum, so only finite amounts above 0 enter it.
        if (std::isfinite(accumulated) && accumulated > 0) m.accumulated += accumulated;
        const std::optional<std::string> named = metrics.nonEmpty("model_name");
        metrics.arr("token_usages").eachObject([&](JSONView u) {
            auto count = [&](std::string_view key) { return TokenCount::looseMember(u, key).value_or(0); };
            TokenUsage tokens;
            tokens.cacheRead = count("cache_read_tokens");
            tokens.cacheWrite = count("cache_write_tokens");
            // The prompt count is taken to include both cache counts, which come off so that no
            // token counts twice: 1000 prompt tokens with 700 read and 200 written leave 100 as
            // input. Cache counts larger than the prompt give 0, not a negative number.
            tokens.input = std::max<int64_t>(0, saturatingSub(saturatingSub(count("prompt_tokens"), tokens.cacheRead), tokens.cacheWrite));
            tokens.output = count("completion_tokens");
            tokens.reasoning = count("reasoning_tokens");
            // The conversation's last time stands in when a usage names no response, or one that
            // responseTimes does not hold.
            std::optional<double> at = c.lastAt;
            if (auto response = u.nonEmpty("response_id"))
                if (auto found = c.responseTimes.find(*response); found != c.responseTimes.end()) at = found->second;
            std::optional<std::string> model = u.nonEmpty("model");
            // The usage's own model wins, then the model_name of its metrics, then the
            // conversation's model.
            if (!model) model = named ? named : c.model;
            m.usage.add(tokens, model, at, std::nullopt, true);
        });
        metrics.arr("costs").eachObject([&](JSONView priced) {
            const std::optional<double> cost = priced.double_("cost");
            if (!cost || !std::isfinite(*cost) || *cost <= 0) return;
            std::optional<std::string> model = priced.nonEmpty("model");
            if (!model) model = c.model;
            // A price without a readable timestamp is dated by the conversation's last time.
            std::optional<double> at = DateParse::epoch(DateParse::value(priced.find("timestamp")));
            if (!at) at = c.lastAt;
            // A price is no request and names no model of the session's own.
            m.usage.add(TokenUsage::zero, model, at, cost, false);
        });
    });
    return m;
}

std::optional<double> mtimeOf(const std::string& path) {
    const auto fp = FileFingerprint::of(path);
    return fp ? std::optional<double>(fp->mtime()) : std::nullopt;
}

}  // namespace

// A folder that does not load, or holds no user, assistant or tool event, gives no session. The
// builder's results are applied first because the metrics, file dates and status below overwrite
// parts of them.
std::optional<SessionSummary> OpenHandsProvider::summary(const std::string& dir) {
    const std::optional<Conversation> c = load(dir, TesselDetail::summary);
    if (!c) return std::nullopt;
    bool any = false;
    for (const TesselEvent& e : c->events)
        any = any || e.kind == TesselEvent::Kind::user || e.kind == TesselEvent::Kind::assistant || e.kind == TesselEvent::Kind::tool;
    if (!any) return std::nullopt;

    SessionSummary s(AgentID::openhands, c->id, StorageRef{StorageRef::Kind::directory, dir, {}, std::nullopt});
    TesselSummaryBuilder b(c->model);
    for (const TesselEvent& e : c->events) b.ingest(e);
    b.apply(s);

    Metrics metrics = metricsOf(dir, *c);
    // Total, request count and buckets are replaced together, so they describe the same set of
    // calls.
    if (metrics.usage.requests() > 0 || metrics.usage.hasRecordedCost()) {
        // Metrics that name no model leave the models found in the events.
        if (!metrics.usage.models().empty()) s.models = metrics.usage.models();
        s.tokens = metrics.usage.total();
        s.requests = metrics.usage.requests();
        s.usage = metrics.usage.buckets();
    }
    // The per-request prices reach the buckets only; the session's cost is what OpenHands summed.
    s.recordedCost.reset();
    // A sum of 0 leaves the cost unset instead of recording a cost of 0.
    if (metrics.accumulated > 0) s.recordedCost = metrics.accumulated;

    s.source = "CLI";
    s.cwd = c->cwd;
    const std::vector<std::string> names = eventFiles(dir);
    s.sizeBytes = 0;
    // Only event files count towards the size; one that cannot be examined adds nothing.
    for (const std::string& name : names)
        if (const auto fp = FileFingerprint::of(dir + "/events/" + name)) s.sizeBytes = saturatingAdd(s.sizeBytes, fp->size);
    // File dates stand in only where the builder saw no event time: the first listed file for
    // creation, the last for the update.
    if (!b.firstTs) s.createdAt = names.empty() ? std::nullopt : mtimeOf(dir + "/events/" + names.front());
    if (!b.lastTs) s.updatedAt = names.empty() ? std::nullopt : mtimeOf(dir + "/events/" + names.back());
    s.activeMs = b.activity.totalActiveMs(s.spanMs());

    if (c->status) {
        s.extras["Status"] = *c->status;
        // In both states the run is unfinished, so this overrides the builder even when the last
        // event was a reply.
        if (*c->status == "running" || *c->status == "waiting_for_confirmation") {
            s.pendingToolCall = true;
            s.endedOnAssistant = false;
        }
    }
    SearchCorpus corpus = b.corpus;
    corpus.add(c->cwd);
    corpus.add(c->id);
    s.searchText = corpus.text();
    s.resolveTitle();
    return s;
}

}  // namespace ludrel

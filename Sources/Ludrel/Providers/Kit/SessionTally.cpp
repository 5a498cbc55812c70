/*
 * Gathers counts, prompts, times and file paths record by record, then copies them into a session
 * summary. The note functions add to the running state and apply() reads it without changing it,
 * so a summary can be taken and reading can go on. applyActivity() rewrites the activity and
 * active time that apply() also sets, so it has to come after apply() to have effect. Counts grow
 * by saturating addition, so they stop at the limit instead of wrapping.
 */
#include "Ludrel/Providers/Kit/SessionTally.h"

#include <algorithm>
#include <cmath>

#include "Ludrel/Model/Artifact.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

void SessionTally::touch(std::optional<double> at) {
    if (!at || !std::isfinite(*at)) return;
    // Both ends are tested for each record, as times may come out of order; the first time sets
    // both.
    if (!firstTs || *at < *firstTs) firstTs = at;
    if (!lastTs || *at > *lastTs) lastTs = at;
}

void SessionTally::notePrompt(std::string_view text, std::optional<double> at) {
    // Counted before the blank test: a prompt with no text still adds to the count and the
    // activity, but leaves the stored prompts and the search text alone.
    promptCount = saturatingAdd<int64_t>(promptCount, 1);
    activity.addPrompt(at);
    const std::string_view trimmed = TextClean::trim(text);
    if (trimmed.empty()) return;
    if (!firstPrompt) firstPrompt = std::string(TextClean::prefixCharacters(trimmed, firstPromptChars));
    // Into the last prompt's own memory, which nearly always has room.
    const std::string_view last = TextClean::prefixCharacters(trimmed, lastPromptChars);
    if (lastPrompt) lastPrompt->assign(last);
    else lastPrompt.emplace(last);
    corpus.add(trimmed);
}

void SessionTally::noteMessage() { messageCount = saturatingAdd<int64_t>(messageCount, 1); }

namespace {
// The thread's copy of a name being looked up in a map or set of strings: looked up for every
// call and file, nearly always found, and so never allocated for.
const std::string& lookUpCopy(std::string_view name) {
    // One string is reused per thread, so the returned reference holds its name until the next
    // call on that thread.
    thread_local std::string copy;
    copy.assign(name);
    return copy;
}
}  // namespace

void SessionTally::noteTool(std::string_view name) {
    toolCalls = saturatingAdd<int64_t>(toolCalls, 1);
    const std::string& key = lookUpCopy(name);
    auto it = toolCounts.find(key);
    // The map keeps its own copy of the key, which later look-ups do not change.
    if (it == toolCounts.end()) it = toolCounts.emplace(key, 0).first;
    it->second = saturatingAdd<int64_t>(it->second, 1);
}

void SessionTally::noteToolError() { toolErrors = saturatingAdd<int64_t>(toolErrors, 1); }

void SessionTally::noteModelTurn(const std::string& model) {
    int64_t& n = modelTurns[model];
    n = saturatingAdd<int64_t>(n, 1);
}

void SessionTally::noteWebSearches(int64_t count) { webSearches = saturatingAdd<int64_t>(webSearches, count); }

void SessionTally::noteWebFetches(int64_t count) { webFetches = saturatingAdd<int64_t>(webFetches, count); }

void SessionTally::noteFile(std::string_view path) {
    if (path.empty()) return;
    const std::string& p = lookUpCopy(path);
    // A path already in either set is not classified again, and a file written ten times counts
    // once.
    if (workFiles.count(p) || ownFiles.count(p)) return;
    const ArtifactKind kind = ArtifactClassifier::classify(p);
    if (kind == ArtifactKind::work) workFiles.insert(p);
    else if (isAgentOwn(kind)) ownFiles.insert(p);
}

void SessionTally::apply(SessionSummary& s) const {
    // The times are set first, because the active time at the end is worked out within the
    // summary's span.
    if (firstTs) s.createdAt = firstTs;
    if (lastTs) s.updatedAt = lastTs;
    s.firstPrompt = firstPrompt;
    s.lastPrompt = lastPrompt;
    s.promptCount = promptCount;
    s.messageCount = messageCount;
    s.toolCallCount = toolCalls;
    s.toolErrorCount = toolErrors;
    s.toolCounts = toolCounts;
    s.webSearches = webSearches;
    s.webFetches = webFetches;
    s.artifactCount = static_cast<int64_t>(workFiles.size());
    s.agentOwnFileCount = static_cast<int64_t>(ownFiles.size());
    applyUsage(s, usage);
    // Has to follow applyUsage(), which overwrites the models.
    if (s.models.empty()) s.models = modelTurns;
    s.activity = activity.slots();
    s.activeMs = activity.totalActiveMs(s.spanMs());
}

void SessionTally::addTurn(ActivityAccumulator& into, std::optional<double> start, std::optional<double> last, bool capped) {
    // Written as a negated comparison so that a NaN at either end is turned away too.
    if (!start || !last || !(*last > *start)) return;
    // With start 1000 and last 5000, a capped turn ends at 2800 and an uncapped one at 5000.
    into.addSpan(*start, capped ? std::min(*last, *start + turnSpanCap) : *last);
}

void SessionTally::applyActivity(SessionSummary& s, std::optional<double> start, std::optional<double> last, bool capped) const {
    ActivityAccumulator act = activity;
    addTurn(act, start, last, capped);
    s.activity = act.slots();
    s.activeMs = act.totalActiveMs(s.spanMs());
}

void SessionTally::applyUsage(SessionSummary& s, const UsageAccumulator& usage) {
    s.models = usage.models();
    s.tokens = usage.total();
    s.requests = usage.requests();
    s.usage = usage.buckets();
    if (usage.hasRecordedCost()) s.recordedCost = usage.recordedCost();
}

void SessionTally::fields(Archive& ar) {
    ar("firstPrompt", firstPrompt);
    ar("lastPrompt", lastPrompt);
    ar.date("firstTs", firstTs);
    ar.date("lastTs", lastTs);
    ar("promptCount", promptCount);
    ar("messageCount", messageCount);
    ar("toolCalls", toolCalls);
    ar("toolErrors", toolErrors);
    ar("toolCounts", toolCounts);
    ar("webSearches", webSearches);
    ar("webFetches", webFetches);
    ar("usage", usage);
    // Left out when empty.
    if (ar.reading()) {
        // Read as an optional because the key may be absent; that gives an empty map, not the
        // turns held before.
        std::optional<std::map<std::string, int64_t>> turns;
        ar("modelTurns", turns);
        modelTurns = turns.value_or(std::map<std::string, int64_t>{});
    } else if (!modelTurns.empty()) {
        ar("modelTurns", modelTurns);
    }
    ar("activity", activity);
    ar("corpus", corpus);
    ar("workFiles", workFiles);
    ar("ownFiles", ownFiles);
}

}  // namespace ludrel
